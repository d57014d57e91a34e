import QtQuick
import Vantaline.Ui

// Text for the app's screens. It is always plain text, never rich text, so that a name or a
// host's message is shown exactly as written, markup included.
Text {
    textFormat: Text.PlainText
    color: Theme.label
    font: Theme.font(Theme.textSize.body)
}
