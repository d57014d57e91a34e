import QtQuick
import Vantaline.Ui

// A small pill at the end of a status row: a symbol (a spinner while its action runs) and a
// text, drawn from a look the status sheet's controller works out (colours by name). The Start
// pill fills its whole frame; the others fill the capsule only.
ButtonBase {
    id: control

    // StatusViewController's pill look: text, symbol, showsSpinner, foreground, fill,
    // fillOpacity, outline, outlineOpacity, isEnabled.
    required property var look
    property bool fillsFrame: false

    function colorOf(name, opacity) {
        let base = Theme.secondaryLabel;
        switch (name) {
        case "orange":
            base = Theme.orange;
            break;
        case "blue":
            base = Theme.blue;
            break;
        case "red":
            base = Theme.red;
            break;
        case "gray":
            base = Theme.gray;
            break;
        }
        return opacity === undefined ? base : Qt.rgba(base.r, base.g, base.b, opacity);
    }

    readonly property color foregroundColor: colorOf(look.foreground)

    text: look.text
    enabled: look.isEnabled
    // The pill is small; its touch target is not.
    implicitHeight: Theme.minimumTouchTarget
    implicitWidth: Math.max(Theme.minimumTouchTarget, pill.implicitWidth)

    contentItem: Item {
        Rectangle {
            id: pill
            anchors.centerIn: parent
            implicitWidth: content.implicitWidth + 18
            implicitHeight: content.implicitHeight + 10
            width: implicitWidth
            height: implicitHeight
            radius: control.fillsFrame ? 0 : height / 2
            color: control.colorOf(control.look.fill, control.look.fillOpacity)
            opacity: control.pressed ? 0.6 : 1

            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: "transparent"
                border.width: 1
                border.color: control.colorOf(control.look.outline, control.look.outlineOpacity)
            }

            Row {
                id: content
                anchors.centerIn: parent
                spacing: 5

                BusyIndicator {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: control.look.showsSpinner
                    running: visible
                    size: 13
                    Accessible.ignored: true
                }

                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !control.look.showsSpinner
                    name: control.look.symbol
                    color: control.foregroundColor
                    size: 14
                }

                PlainLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    text: control.look.text
                    color: control.foregroundColor
                    font: Theme.font(Theme.textSize.footnote, Font.DemiBold)
                    Accessible.ignored: true
                }
            }
        }
    }

    background: Item {}
}
