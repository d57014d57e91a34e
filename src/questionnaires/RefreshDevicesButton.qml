import QtQuick
import Vantaline.Ui

// "Refresh devices" with its symbol: plain blue text, or (`prominent`) white on a blue fill.
ButtonBase {
    id: control

    property bool prominent: false

    text: qsTr("Refresh devices")
    horizontalPadding: prominent ? 20 : 8
    topPadding: 8
    bottomPadding: 8

    contentItem: Row {
        spacing: 6
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow.clockwise"
            size: 15
            color: control.prominent ? Theme.white : Theme.blue
            opacity: control.pressed && !control.prominent ? 0.35 : 1
        }
        PlainLabel {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: Theme.font(Theme.textSize.footnote, Font.DemiBold)
            color: control.prominent ? Theme.white : Theme.blue
            opacity: control.pressed && !control.prominent ? 0.35 : 1
            Accessible.ignored: true
        }
    }
    background: Rectangle {
        implicitHeight: Theme.minimumTouchTarget
        radius: Theme.buttonCornerRadius
        visible: control.prominent
        color: control.pressed ? Qt.darker(Theme.blue, 1.25) : Theme.blue
    }
}
