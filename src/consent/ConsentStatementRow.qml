import QtQuick
import Vantaline.Ui

// One statement of the consent form with its Yes and No boxes. A tap on a box asks for that
// answer (`answerTapped(true)` for Yes); the form decides what is ticked.
Column {
    id: row

    required property int statementId
    required property string statement
    required property bool isYes
    required property bool isNo

    signal answerTapped(bool isYes)

    spacing: 8
    Accessible.role: Accessible.Grouping
    Accessible.name: statement

    PlainLabel {
        width: row.width
        text: " \u2756 " + row.statement
        wrapMode: Text.Wrap
        Accessible.ignored: true
    }

    Row {
        spacing: 24

        AnswerButton {
            objectName: "yes." + row.statementId
            text: qsTr("Yes")
            statement: row.statement
            isTicked: row.isYes
            onClicked: row.answerTapped(true)
        }

        AnswerButton {
            objectName: "no." + row.statementId
            text: qsTr("No")
            statement: row.statement
            isTicked: row.isNo
            onClicked: row.answerTapped(false)
        }
    }

    // A tick box and its word; the whole of it takes the tap.
    component AnswerButton: ButtonBase {
        id: answer

        property bool isTicked
        // The statement it answers (an inline component does not see the row's id).
        property string statement

        Accessible.description: statement
        Accessible.checkable: true
        Accessible.checked: isTicked

        contentItem: Row {
            spacing: 8

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: answer.isTicked ? "checkmark.square.fill" : "square"
                color: Theme.blue
                size: Theme.textSize.title3 + 4
                opacity: answer.pressed ? 0.35 : 1
            }

            PlainLabel {
                anchors.verticalCenter: parent.verticalCenter
                text: answer.text
                opacity: answer.pressed ? 0.35 : 1
                Accessible.ignored: true
            }
        }

        background: Item {
            FocusRing {
                anchors.fill: parent
                shapeRadius: 8
                visible: answer.visualFocus
            }
        }
    }
}
