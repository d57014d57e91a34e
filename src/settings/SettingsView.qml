import QtQuick
import Vantaline.Ui

// The settings screen inside the card. Its sections are not offered yet: it holds the way out,
// "Done", which calls `dismiss()`.
Item {
    id: view

    // The section shown; the card keeps it while it is open.
    property string selectedSection: "timers"

    signal dismiss

    TextButton {
        objectName: "settingsDoneButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 8
        anchors.rightMargin: 8
        text: qsTr("Done")
        font: Theme.font(Theme.textSize.body, Font.DemiBold)
        onClicked: view.dismiss()
    }
}
