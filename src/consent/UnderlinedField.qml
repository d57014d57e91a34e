import QtQuick
import Vantaline.Ui

// A field of the consent form: its label above, the text field with a line along its bottom, the
// line thin and grey while the field is empty, thicker and blue once filled, red on an error.
Column {
    id: group

    property string label
    property alias text: field.text
    property alias placeholderText: field.placeholderText
    property alias inputMethodHints: field.inputMethodHints
    property alias field: field
    // Whether the field holds more than white space.
    property bool isFilled: false
    property bool showsError: false

    spacing: 8

    PlainLabel {
        text: group.label
        font: Theme.font(Theme.textSize.subheadline)
        color: Theme.secondaryLabel
        Accessible.ignored: true
    }

    TextField {
        id: field
        width: group.width
        leftPadding: 0
        rightPadding: 0
        topPadding: 10
        bottomPadding: 10
        Accessible.name: group.label

        background: Item {
            implicitHeight: Theme.minimumTouchTarget

            Rectangle {
                objectName: "underline"
                anchors.bottom: parent.bottom
                width: parent.width
                height: group.showsError || group.isFilled ? 2 : 1
                color: group.showsError ? Theme.red : group.isFilled ? Theme.blue : Qt.rgba(Theme.secondaryLabel.r, Theme.secondaryLabel.g, Theme.secondaryLabel.b, 0.35)

                Behavior on height {
                    NumberAnimation {
                        duration: 180
                        easing.type: Easing.InOutQuad
                    }
                }
                Behavior on color {
                    ColorAnimation {
                        duration: 180
                        easing.type: Easing.InOutQuad
                    }
                }
            }
        }
    }
}
