import QtQuick
import Vantaline.Ui

// One row of the status sheet: the state's symbol, the title with its detail in parentheses on
// one line when there is room (else both wrap side by side), a red second line, and the pills
// the row carries. Texts from Korvix are plain text.
Item {
    id: row

    // StatusItem::toVariant: title, detail, symbol, colorName, isMuted, the three button flags,
    // detail2, and the send pill of answers Korvix has not taken (showsSendAnswersButton,
    // answersSlot, sendAnswersPill, sendAnswersName).
    required property var item
    required property var controller

    readonly property string detailText: item.detail !== "" ? "(" + item.detail + ")" : ""
    readonly property real textWidth: width - 24 - 12 - pills.width
    readonly property bool fitsOnOneLine: titleMetrics.advanceWidth + (detailText !== "" ? 3 + detailMetrics.advanceWidth : 0) <= textWidth

    function stateColor(name) {
        switch (name) {
        case "green":
            return Theme.green;
        case "orange":
            return Theme.orange;
        default:
            return Theme.red;
        }
    }

    implicitHeight: Math.max(24, texts.implicitHeight + 1, pills.height) + 4
    Accessible.role: Accessible.StaticText
    Accessible.name: item.title + (item.detail !== "" ? " (" + item.detail + ")" : "") + (item.detail2 !== "" ? ". " + item.detail2 : "")

    TextMetrics {
        id: titleMetrics
        font: Theme.font(Theme.textSize.body)
        text: row.item.title
    }

    TextMetrics {
        id: detailMetrics
        font: Theme.font(Theme.textSize.footnote, Font.Medium)
        text: row.detailText
    }

    Icon {
        objectName: "rowSymbol"
        x: 0
        y: 3
        width: 24
        name: row.item.symbol
        size: 22
        color: row.item.isMuted ? Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.65) : row.stateColor(row.item.colorName)
    }

    Column {
        id: texts
        x: 36
        y: 3
        width: row.textWidth
        spacing: 1

        Row {
            spacing: row.fitsOnOneLine ? 3 : 0

            PlainLabel {
                id: titleLabel
                objectName: "rowTitle"
                width: row.fitsOnOneLine ? Math.ceil(titleMetrics.advanceWidth) + 1 : Math.max(row.textWidth * 0.5, Math.min(Math.ceil(titleMetrics.advanceWidth) + 1, row.textWidth - Math.ceil(detailMetrics.advanceWidth) - 1))
                text: row.item.title
                wrapMode: row.fitsOnOneLine ? Text.NoWrap : Text.Wrap
                color: row.item.isMuted ? Theme.secondaryLabel : Theme.label
                Accessible.ignored: true
            }

            PlainLabel {
                objectName: "rowDetail"
                visible: row.detailText !== ""
                width: row.fitsOnOneLine ? Math.ceil(detailMetrics.advanceWidth) + 1 : row.textWidth - titleLabel.width
                y: titleLabel.baselineOffset - baselineOffset
                text: row.detailText
                wrapMode: row.fitsOnOneLine ? Text.NoWrap : Text.Wrap
                font: Theme.font(Theme.textSize.footnote, Font.Medium)
                color: Theme.secondaryLabel
                Accessible.ignored: true
            }
        }

        PlainLabel {
            objectName: "rowDetail2"
            visible: row.item.detail2 !== ""
            width: parent.width
            text: row.item.detail2
            wrapMode: Text.Wrap
            maximumLineCount: 2
            font: Theme.font(Theme.textSize.caption2)
            color: Theme.red
        }
    }

    Row {
        id: pills
        anchors.right: parent.right
        y: -8
        spacing: 2

        StatusPill {
            objectName: "startRecordingButton"
            visible: row.item.showsStartRecordingButton
            look: row.controller.startPill
            fillsFrame: true
            onClicked: row.controller.startRecording()
        }

        StatusPill {
            objectName: "stopRecordingButton"
            visible: row.item.showsStopRecordingButton
            look: row.controller.stopPill
            onClicked: row.controller.stopRecording()
        }

        StatusPill {
            objectName: "resendStudyInfoButton"
            visible: row.item.showsResendStudyInfoButton
            look: row.controller.resendPill
            onClicked: row.controller.resendStudyInfo()
        }

        StatusPill {
            objectName: "sendAnswersButton"
            visible: row.item.showsSendAnswersButton
            look: row.item.sendAnswersPill
            // Several questionnaires may each have one: the name says which.
            Accessible.name: row.item.sendAnswersName
            onClicked: row.controller.sendAnswers(row.item.answersSlot)
        }
    }
}
