import QtQuick
import QtQuick.Templates as T
import Vantaline.Ui

// A borderless answer field that grows from one to four lines (and scrolls beyond), with an
// underline that is faint while the field is empty, blue once it holds text and red while
// `message` says what is wrong (shown under it). `text` is shown; every change of the typed text,
// also one made by assistive technology, is reported by `edited(text)`. Its accessible name is
// the placeholder text. Typed text is plain text.
Item {
    id: field

    property string text
    property string placeholderText
    property string message
    property int inputMethodHints: Qt.ImhNone
    readonly property alias input: area
    readonly property real lineHeight: fontMetrics.height
    readonly property bool isEmpty: area.length === 0 && area.preeditText === ""

    // The last message, which stays while it fades out.
    property string shownMessage: message

    signal edited(string text)

    onMessageChanged: {
        if (message !== "")
            shownMessage = message;
    }

    implicitWidth: 240
    implicitHeight: column.implicitHeight + 10

    FontMetrics {
        id: fontMetrics
        font: area.font
    }

    Column {
        id: column
        x: 12
        y: 4
        width: field.width - 24
        spacing: 8

        // Up to four lines on screen; longer text scrolls, following the cursor.
        Flickable {
            id: scroller
            width: parent.width
            height: Math.min(area.implicitHeight, 4 * field.lineHeight + area.topPadding + area.bottomPadding)
            contentWidth: width
            contentHeight: area.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.VerticalFlick
            interactive: contentHeight > height

            function follow(cursor) {
                if (contentY > cursor.y)
                    contentY = cursor.y;
                else if (contentY + height < cursor.y + cursor.height + area.bottomPadding)
                    contentY = cursor.y + cursor.height + area.bottomPadding - height;
            }

            T.TextArea {
                id: area
                objectName: "answerInput"
                width: scroller.width
                implicitHeight: Math.max(Theme.minimumTouchTarget, contentHeight + topPadding + bottomPadding)
                leftPadding: 4
                rightPadding: 4
                topPadding: 12
                bottomPadding: 8
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font: Theme.font(Theme.textSize.body, Font.Medium)
                color: Theme.label
                selectionColor: Qt.rgba(Theme.blue.r, Theme.blue.g, Theme.blue.b, 0.25)
                selectedTextColor: Theme.label
                inputMethodHints: field.inputMethodHints
                text: field.text
                onTextChanged: {
                    if (text !== field.text)
                        field.edited(text);
                }
                onCursorRectangleChanged: scroller.follow(cursorRectangle)

                Accessible.role: Accessible.EditableText
                Accessible.name: field.placeholderText
                Accessible.multiLine: true

                PlainLabel {
                    objectName: "answerPlaceholder"
                    x: area.leftPadding
                    y: area.topPadding
                    width: area.width - area.leftPadding - area.rightPadding
                    visible: field.isEmpty
                    text: field.placeholderText
                    font: area.font
                    color: Theme.placeholderText
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
            }
        }

        Rectangle {
            objectName: "answerUnderline"
            width: parent.width
            height: field.message !== "" || !field.isEmpty ? 2 : 1
            color: field.message !== "" ? Theme.red : field.isEmpty ? Qt.rgba(Theme.secondaryLabel.r, Theme.secondaryLabel.g, Theme.secondaryLabel.b, 0.35) : Theme.blue

            Behavior on color {
                ColorAnimation {
                    duration: 180
                    easing.type: Easing.InOutQuad
                }
            }
            Behavior on height {
                NumberAnimation {
                    duration: 180
                    easing.type: Easing.InOutQuad
                }
            }
        }

        PlainLabel {
            id: messageLabel
            objectName: "answerMessage"
            width: parent.width
            visible: opacity > 0
            opacity: field.message !== "" ? 1 : 0
            text: field.shownMessage
            wrapMode: Text.Wrap
            font: Theme.font(Theme.textSize.footnote, Font.Medium)
            color: Theme.red

            Behavior on opacity {
                NumberAnimation {
                    duration: 180
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }
}
