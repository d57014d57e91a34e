import QtQuick
import QtQuick.Layouts
import Vantaline.Ui

// A page move of the runner: semibold white text and its symbol on a blue rounded fill.
ButtonBase {
    id: control

    property string symbol

    implicitWidth: Math.min(220, implicitContentWidth + leftPadding + rightPadding)
    horizontalPadding: 20
    verticalPadding: 16
    font: Theme.font(Theme.textSize.body, Font.DemiBold)

    contentItem: RowLayout {
        spacing: 8

        Item {
            Layout.fillWidth: true
        }

        PlainLabel {
            text: control.text
            font: control.font
            color: Theme.white
            elide: Text.ElideRight
            Accessible.ignored: true
        }

        Icon {
            name: control.symbol
            size: Theme.textSize.body
            color: Theme.white
        }

        Item {
            Layout.fillWidth: true
        }
    }

    background: Rectangle {
        radius: 14
        color: control.pressed ? Qt.darker(Theme.blue, 1.25) : Theme.blue
    }
}
