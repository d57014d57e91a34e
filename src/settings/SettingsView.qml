import QtQuick
import Vantaline.Ui

// The settings screen inside the card. Its sections are not offered yet: it holds the way out,
// "Done", which calls `dismiss()`.
Item {
    id: view

    // The section shown; the card keeps it while it is open.
    property string selectedSection: "timers"

    signal dismiss

    ButtonBase {
        id: doneButton
        objectName: "settingsDoneButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 8
        anchors.rightMargin: 8
        implicitWidth: Math.max(Theme.minimumTouchTarget, doneLabel.implicitWidth + 24)
        implicitHeight: Theme.minimumTouchTarget
        text: qsTr("Done")
        onClicked: view.dismiss()

        PlainLabel {
            id: doneLabel
            anchors.centerIn: parent
            text: doneButton.text
            font: Theme.font(Theme.textSize.body, Font.DemiBold)
            color: Theme.blue
            opacity: doneButton.pressed ? 0.35 : 1
        }
    }
}
