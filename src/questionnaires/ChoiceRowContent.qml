import QtQuick
import Vantaline.Ui

// What a choice row shows: its symbol and the option's text (plain, wrapping onto as many lines
// as it needs; an emoji in the colour emoji font), white on a selected card and blue and black on
// an unselected one.
Item {
    id: content

    property string symbol
    property string text
    property bool selected
    property bool isEmoji: false

    implicitWidth: 24 + 12 + label.implicitWidth + 12
    implicitHeight: Math.max(24, label.implicitHeight)

    Icon {
        objectName: "choiceSymbol"
        y: (content.height - height) / 2
        width: 24
        height: 24
        name: content.symbol
        size: 22
        color: content.selected ? Theme.white : Theme.blue
    }

    PlainLabel {
        id: label
        objectName: "choiceText"
        x: 36
        y: (content.height - height) / 2
        width: content.width - x - 12
        text: content.text
        wrapMode: Text.Wrap
        font: content.isEmoji ? Theme.emojiFont(Theme.textSize.body) : Theme.font(Theme.textSize.body, Font.Medium)
        color: content.selected ? Theme.white : Theme.label
        Accessible.ignored: true
    }
}
