import QtQuick
import Vantaline.Ui

// The picker's screen when nothing is due for the chosen participant: a seal, the `title`, the
// request to hand the tablet back, and "Back" to the list.
Rectangle {
    id: screen

    property string title

    signal back

    color: Theme.systemGroupedBackground

    Column {
        anchors.centerIn: parent
        width: parent.width
        spacing: 0

        Icon {
            objectName: "completionSeal"
            anchors.horizontalCenter: parent.horizontalCenter
            name: "checkmark.seal.fill"
            color: Theme.blue
            size: 72
        }

        PlainLabel {
            objectName: "completionTitle"
            x: 32
            width: parent.width - 64
            topPadding: 12
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: screen.title
            font: Theme.font(Theme.textSize.title2, Font.Bold)
        }

        PlainLabel {
            x: 32
            width: parent.width - 64
            topPadding: 6
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Please hand the tablet back to the researcher.")
            font: Theme.font(Theme.textSize.subheadline)
            color: Theme.secondaryLabel
        }
    }

    TextButton {
        objectName: "completionBackButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 30
        width: 220
        topPadding: 16
        bottomPadding: 16
        style: TextButton.Prominent
        font: Theme.font(Theme.textSize.body)
        text: qsTr("Back")
        onClicked: screen.back()
    }
}
