import QtQuick
import QtQuick.Layouts
import Vantaline.Ui

// A small capsule with a symbol and a text in one colour, on the same colour at 12 %.
Rectangle {
    id: chip

    property string symbol
    property string text
    property color tint: Theme.secondaryLabel

    implicitWidth: content.implicitWidth + 16
    implicitHeight: content.implicitHeight + 6
    radius: height / 2
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    RowLayout {
        id: content
        anchors.centerIn: parent
        spacing: 4

        Icon {
            name: chip.symbol
            color: chip.tint
            size: 12
        }
        PlainLabel {
            text: chip.text
            color: chip.tint
            font: Theme.font(Theme.textSize.caption2, Font.Medium)
            maximumLineCount: 1
            Accessible.ignored: true
        }
    }
}
