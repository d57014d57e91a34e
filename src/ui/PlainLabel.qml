import QtQuick
import Vantaline.Ui

// Text for the app's screens. It is always plain text, never rich text, so that a name or a
// host's message is shown exactly as written, markup included. Assistive technology reads it as
// static text (a plain Text is not in the accessibility tree).
Text {
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    color: Theme.label
    font: Theme.font(Theme.textSize.body)
}
