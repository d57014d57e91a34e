import QtQuick
import QtQuick.Layouts
import Vantaline.Ui
import Vantaline.Questionnaires

// "Back" and "Next" ("Done" on the last page, or when nothing is to be answered) under the
// question area. Neither is ever disabled.
RowLayout {
    id: bar

    required property ActualQuestionnaireController controller

    spacing: 0

    TextButton {
        objectName: "backButton"
        Layout.maximumWidth: 220
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        Layout.bottomMargin: 30
        topPadding: 16
        bottomPadding: 16
        style: TextButton.Prominent
        symbolAfterText: true
        text: qsTr("Back")
        symbol: "chevron.backward"
        onClicked: bar.controller.goToPreviousPage()
    }

    Item {
        Layout.fillWidth: true
    }

    TextButton {
        objectName: "nextButton"
        Layout.maximumWidth: 220
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        Layout.bottomMargin: 30
        topPadding: 16
        bottomPadding: 16
        style: TextButton.Prominent
        symbolAfterText: true
        // "Done" on the last page, and where there is nothing to answer.
        text: bar.controller.visibleQuestionCount <= bar.controller.currentPageLast + 1 ? qsTr("Done") : qsTr("Next")
        symbol: "chevron.forward"
        onClicked: bar.controller.goToNextPage()
    }
}
