import QtQuick
import Vantaline.Ui

// A button of the picker's bottom bar and of its completion screen: its text, followed by a
// chevron when it has one (`symbol`), in a blue rounded frame at most 220 points wide. Disabled,
// it is gray on a pale fill.
ButtonBase {
    id: control

    property string symbol
    property int fontWeight: Font.DemiBold

    readonly property color foreground: enabled ? Theme.white : Theme.gray

    implicitWidth: 220
    verticalPadding: 16
    font: Theme.font(Theme.textSize.body, fontWeight)

    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        implicitHeight: children[0].implicitHeight

        Row {
            anchors.centerIn: parent
            spacing: 8

            PlainLabel {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.font
                color: control.foreground
                Accessible.ignored: true
            }

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.symbol !== ""
                name: control.symbol
                color: control.foreground
                size: 16
            }
        }
    }

    background: Rectangle {
        radius: 14
        color: control.enabled ? Theme.blue : Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.2)
        opacity: control.pressed ? 0.8 : 1

        FocusRing {
            anchors.fill: parent
            shapeRadius: parent.radius
            visible: control.visualFocus
        }
    }
}
