import QtQuick
import QtQuick.Templates as T
import Vantaline.Ui

// One of the home screen's four large tiles: a blue symbol over its title on a white card.
T.AbstractButton {
    id: tile

    property string symbol

    implicitWidth: 170
    implicitHeight: 90 + 2 * 36
    padding: 0
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: text

    background: Item {
        // A soft shadow: black at 6 % with a few points of blur, 2 points down.
        Repeater {
            model: 3
            Rectangle {
                required property int index
                x: -index
                y: 2 - index
                width: parent.width + 2 * index
                height: parent.height + 2 * index
                radius: 18 + index
                color: Theme.black
                opacity: 0.025
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: 18
            color: tile.pressed ? Qt.darker(Theme.systemBackground, 1.04) : Theme.systemBackground
            border.color: Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.2)
            border.width: 1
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
            }
        }
    }
}
