import QtQuick
import Vantaline.Ui

// The card of a choice row: blue with a blue glow while selected, white with a faint outline and
// shadow otherwise, dimmed while pressed, with the keyboard focus ring.
Item {
    id: card

    property bool selected
    property bool pressed
    property bool showsFocus

    implicitHeight: Theme.minimumTouchTarget

    Rectangle {
        objectName: "choiceShadow"
        x: card.selected ? -3 : 0
        y: card.selected ? -1 : 2
        width: card.width + (card.selected ? 6 : 0)
        height: card.height + (card.selected ? 6 : 0)
        radius: 14 + (card.selected ? 3 : 0)
        color: card.selected ? Qt.rgba(Theme.blue.r, Theme.blue.g, Theme.blue.b, 0.25) : Qt.rgba(0, 0, 0, 0.05)
    }

    Rectangle {
        objectName: "choiceCard"
        anchors.fill: parent
        radius: 14
        color: card.selected ? Theme.blue : Theme.systemBackground
        border.width: card.selected ? 0 : 1
        border.color: Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.2)

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            visible: card.pressed
            color: Theme.pressedHighlight
        }
    }

    FocusRing {
        anchors.fill: parent
        anchors.margins: -3
        shapeRadius: 16
        visible: card.showsFocus
    }
}
