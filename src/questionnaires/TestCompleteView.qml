import QtQuick
import Vantaline.Ui

// What a test run shows after its last page: nothing was saved, and the way out. The settings
// card that started the run gives its settings button (`settingsButton`).
Rectangle {
    id: view

    property Component settingsButton: null

    signal close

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
            objectName: "testCompleteSymbol"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 64
            name: "ladybug.fill"
            size: 64
            color: Theme.orange
        }

        Item {
            width: 1
            height: 20
        }

        PlainLabel {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Test complete")
            font: Theme.font(Theme.textSize.title, Font.Bold)
            Accessible.role: Accessible.Heading
        }

        PlainLabel {
            width: parent.width
            topPadding: 6
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("No answers were saved.")
            font: Theme.font(Theme.textSize.subheadline)
            color: Theme.secondaryLabel
        }
    }

    TextButton {
        objectName: "testCompleteClose"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 30
        width: Math.min(220, parent.width - 48)
        topPadding: 16
        bottomPadding: 16
        style: TextButton.Prominent
        text: qsTr("Close")
        onClicked: view.close()
    }
}
