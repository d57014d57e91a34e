import QtQuick
import Vantaline.Ui

// One of the home screen's four large tiles: a blue symbol over its title on a white card.
ButtonBase {
    id: tile

    property string symbol

    implicitWidth: 170
    implicitHeight: 90 + 2 * 36

    // The shadow: black at 6 %, 2 points down.
    Rectangle {
        y: 2
        width: tile.width
        height: tile.height
        radius: 18
        color: Qt.rgba(0, 0, 0, 0.06)
    }

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: tile.pressed ? Qt.darker(Theme.systemBackground, 1.04) : Theme.systemBackground
        border.color: Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.2)
        border.width: 1
    }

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
        }
    }
}
