import QtQuick
import Vantaline.Ui

// One card of the consent form: its content in a column 18 points in from every edge, on white
// with rounded corners and a faint border.
Rectangle {
    id: card

    default property alias content: column.data
    property alias spacing: column.spacing
    readonly property real inset: 18

    implicitHeight: column.implicitHeight + 2 * inset
    radius: 16
    color: Theme.systemBackground
    border.width: 1
    border.color: Qt.rgba(Theme.secondaryLabel.r, Theme.secondaryLabel.g, Theme.secondaryLabel.b, 0.15)

    Column {
        id: column
        x: card.inset
        y: card.inset
        width: card.width - 2 * card.inset
        spacing: 12
    }
}
