import QtQuick
import QtQuick.Layouts
import Vantaline.Ui
import Vantaline.Questionnaires

// The runner's top bar: close, the progress text, the questionnaire language and the way home.
RowLayout {
    id: bar

    required property ActualQuestionnaireController controller

    spacing: 12

    SymbolButton {
        objectName: "closeQuestionnaire"
        text: qsTr("Close questionnaire")
        symbol: "xmark"
        symbolSize: Theme.textSize.title3
        onClicked: bar.controller.startCloseBeforeFinalSubmission()
    }

    PlainLabel {
        objectName: "progressText"
        Layout.preferredHeight: 30
        verticalAlignment: Text.AlignVCenter
        text: bar.controller.progressText
        font: Theme.font(Theme.textSize.subheadline, Font.Medium)
        color: Qt.rgba(Theme.blue.r, Theme.blue.g, Theme.blue.b, 0.5)
    }

    Item {
        Layout.fillWidth: true
    }

    LanguagePicker {
        objectName: "languagePicker"
        controller: bar.controller
    }

    PasswordProtectedHomeButton {
        objectName: "homeButton"
        confirmAction: () => bar.controller.closeWithHomeButton()
    }
}
