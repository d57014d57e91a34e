import QtQuick
import Vantaline.Ui

// The white rounded background of a card (a group of rows, a tile) with its one soft shadow,
// `shadowOffset` points below it. The shadow is a single rounded rectangle under the card whose
// outer point is fainter than its inside, so its edge reads soft without a blur.
//     Column { ListRow { ... } ListRow { ... } }  over  CardBackground { anchors.fill: parent }
Rectangle {
    id: card

    property real shadowOffset: 2

    radius: Theme.cardCornerRadius
    color: Theme.secondarySystemGroupedBackground
    Accessible.ignored: true

    Rectangle {
        objectName: "cardShadow"
        z: -1
        x: -1
        y: card.shadowOffset - 1
        width: card.width + 2
        height: card.height + 2
        radius: card.radius + 1
        visible: card.shadowOffset > 0
        color: Theme.shadow
        border.width: 1
        border.color: Qt.rgba(Theme.shadow.r, Theme.shadow.g, Theme.shadow.b, Theme.shadow.a / 2)
    }
}
