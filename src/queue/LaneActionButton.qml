import QtQuick
import Vantaline.Ui

// A lane's action ("Start presenting", "Start resting"): its symbol and text in blue inside a
// blue rounded outline, 190 by 60 points, at 45 % while it cannot be used.
ButtonBase {
    id: control

    property string symbol

    implicitWidth: 190
    implicitHeight: 60

    contentItem: Item {
        opacity: control.enabled ? (control.pressed ? 0.6 : 1) : 0.45

        Row {
            anchors.centerIn: parent
            spacing: 5

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: control.symbol
            color: Theme.blue
            size: 20
        }

        PlainLabel {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            color: Theme.blue
            font: Theme.font(Theme.textSize.body, Font.Medium)
            Accessible.ignored: true
        }
        }
    }

    background: Rectangle {
        radius: 18
        color: "transparent"
        border.width: 2
        border.color: Theme.blue
        opacity: control.enabled ? 1 : 0.45

        FocusRing {
            anchors.fill: parent
            shapeRadius: 18
            visible: control.visualFocus
        }
    }
}
