import QtQuick
import QtQuick.Layouts
import Vantaline.Questionnaires

// "Back" and "Next" ("Done" on the last page, or when nothing is to be answered) under the
// question area. Neither is ever disabled.
RowLayout {
    id: bar

    required property ActualQuestionnaireController controller

    spacing: 0

    RunnerNavigationButton {
        objectName: "backButton"
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        Layout.bottomMargin: 30
        text: qsTr("Back")
        symbol: "chevron.backward"
        onClicked: bar.controller.goToPreviousPage()
    }

    Item {
        Layout.fillWidth: true
    }

    RunnerNavigationButton {
        objectName: "nextButton"
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        Layout.bottomMargin: 30
        // "Done" on the last page, and where there is nothing to answer.
        text: bar.controller.visibleQuestionCount <= bar.controller.currentPageLast + 1 ? qsTr("Done") : qsTr("Next")
        symbol: "chevron.forward"
        onClicked: bar.controller.goToNextPage()
    }
}
