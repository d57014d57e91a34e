import QtQuick
import Vantaline.Ui

// The end of questionnaire q1 to q3: thanks, the request to hand the tablet back, and "Save
// answers", whose work is the runner's (`save`). The caller gives the settings button.
Rectangle {
    id: view

    property Component settingsButton: null

    signal save

    color: Theme.systemGroupedBackground

    Loader {
        anchors.right: parent.right
        anchors.rightMargin: 24 - (width - 30) / 2
        y: 16 - (height - 30) / 2
        sourceComponent: view.settingsButton
    }

    Column {
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 0

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 64
            name: "checkmark.seal.fill"
            size: 64
            color: Theme.blue
        }

        Item {
            width: 1
            height: 20
        }

        PlainLabel {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("All done, thanks!")
            font: Theme.font(Theme.textSize.title, Font.Bold)
            Accessible.role: Accessible.Heading
        }

        PlainLabel {
            width: parent.width
            topPadding: 6
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Please hand the device back to the researcher.")
            font: Theme.font(Theme.textSize.subheadline)
            color: Theme.secondaryLabel
        }
    }

    TextButton {
        objectName: "saveAnswers"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 30
        width: Math.min(220, parent.width - 48)
        topPadding: 16
        bottomPadding: 16
        style: TextButton.Prominent
        text: qsTr("Save answers")
        onClicked: view.save()
    }
}
