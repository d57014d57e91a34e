import QtQuick
import Vantaline.Ui

// One of the home screen's four large tiles: a blue symbol over its title on a white card.
ButtonBase {
    id: tile

    property string symbol

    implicitWidth: 170
    implicitHeight: 90 + 2 * 36

    background: CardBackground {
        radius: 18
        color: tile.pressed ? Qt.darker(Theme.systemBackground, 1.04) : Theme.systemBackground
        border.color: Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.2)
        border.width: 1

        FocusRing {
            anchors.fill: parent
            shapeRadius: parent.radius
            visible: tile.visualFocus
        }
    }

    contentItem: Item {
        Column {
            anchors.centerIn: parent
            spacing: 16

            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: tile.symbol
                color: Theme.blue
                size: 40
            }

            PlainLabel {
                anchors.horizontalCenter: parent.horizontalCenter
                width: tile.width - 16
                horizontalAlignment: Text.AlignHCenter
                text: tile.text
                font: Theme.font(Theme.textSize.subheadline, Font.Medium)
                color: Theme.label
                Accessible.ignored: true
            }
        }
    }
}
