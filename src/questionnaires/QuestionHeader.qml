import QtQuick
import Vantaline.Ui
import Vantaline.Questionnaires

// The header of the current question: its stem (when it has one) over a short divider and the
// question in bold, or the question alone in semibold; beside it the information button when the
// question has an explanation. Texts wrap onto as many lines as they need.
Item {
    id: header

    required property ActualQuestionnaireController controller

    // The texts take the width they need, up to what the button leaves them; the button sits
    // beside them and the two are centred together.
    readonly property real spaceForButton: infoButton.visible ? infoButton.width + 8 : 0
    readonly property real textWidth: Math.min(header.width - spaceForButton, Math.max(stem.implicitWidth, question.implicitWidth, 60))

    implicitHeight: Math.max(texts.implicitHeight, infoButton.visible ? infoButton.implicitHeight : 0)

    Column {
        id: texts
        x: (header.width - header.textWidth - header.spaceForButton) / 2
        width: header.textWidth
        spacing: 14

        PlainLabel {
            id: stem
            objectName: "questionStem"
            width: parent.width
            visible: header.controller.hasQuestionStem
            text: header.controller.questionStem
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: Theme.font(Theme.textSize.subheadline)
            color: Theme.secondaryLabel
        }

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: header.controller.hasQuestionStem
            width: 60
            height: 2
            radius: 1
            color: Qt.rgba(Theme.secondaryLabel.r, Theme.secondaryLabel.g, Theme.secondaryLabel.b, 0.25)
        }

        PlainLabel {
            id: question
            objectName: "questionText"
            width: parent.width
            text: header.controller.questionText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: Theme.font(Theme.textSize.title2, header.controller.hasQuestionStem ? Font.Bold : Font.DemiBold)
            color: Theme.black
            Accessible.role: Accessible.Heading
        }
    }

    SymbolButton {
        id: infoButton
        objectName: "questionInfoButton"
        // Its circle is 24 points across.
        symbol: "questionmark.circle.fill"
        symbolSize: 29
        text: qsTr("More information")
        Accessible.description: qsTr("Shows an explanation for this question")
        x: texts.x + texts.width + 8 - (width - 24) / 2
        // Its circle on the first line of the texts.
        y: (fontMetrics.height - height) / 2
        visible: header.controller.hasAdditionalInfo
        onClicked: header.controller.showQuestionInfo()
    }

    FontMetrics {
        id: fontMetrics
        font: header.controller.hasQuestionStem ? stem.font : question.font
    }
}
