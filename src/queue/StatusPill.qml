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
    implicitWidth: Math.max(Theme.minimumTouchTarget, implicitContentWidth)

    // Its own component, so that the ids inside it do not make the content item immediate.
    component PillFace: Item {
        id: face
        required property var button

        implicitWidth: pill.implicitWidth
        implicitHeight: pill.implicitHeight

        Rectangle {
            id: pill
            anchors.centerIn: parent
            implicitWidth: content.implicitWidth + 18
            implicitHeight: content.implicitHeight + 10
            width: implicitWidth
            height: implicitHeight
            radius: face.button.fillsFrame ? 0 : height / 2
            color: face.button.colorOf(face.button.look.fill, face.button.look.fillOpacity)
            opacity: face.button.pressed ? 0.6 : 1

            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: "transparent"
                border.width: 1
                border.color: face.button.colorOf(face.button.look.outline, face.button.look.outlineOpacity)
            }

            Row {
                id: content
                anchors.centerIn: parent
                spacing: 5

                BusyIndicator {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: face.button.look.showsSpinner
                    running: visible
                    size: 13
                    Accessible.ignored: true
                }

                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !face.button.look.showsSpinner
                    name: face.button.look.symbol
                    color: face.button.foregroundColor
                    size: 14
                }

                PlainLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    text: face.button.look.text
                    color: face.button.foregroundColor
                    font: Theme.font(Theme.textSize.footnote, Font.DemiBold)
                    Accessible.ignored: true
                }
            }
        }
    }

    contentItem: PillFace {
        button: control
    }

    background: Item {}
}
