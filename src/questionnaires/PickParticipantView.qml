import QtQuick
import QtQuick.Templates as T
import Vantaline.Ui
import Vantaline.Participants
import Vantaline.Questionnaires

// The participant picker, the questionnaires' destination, handed to a participant: the list of
// every participant with its progress under "Welcome back!", "Back" and "Next"; after "Next" the
// questionnaire due in the participant's phase in the list's place, or the completion screen
// when none is due. The toolbar (settings gear, the home button behind the home code) stands over
// the list and the completion screen; the settings card's swipe and overlay only over the list.
// A row's context menu deletes its participant after a confirmation. Its logic is the
// ParticipantPickerController; this file lays it out.
Item {
    id: view

    property string title
    // When set (a function taking the participant), "Next" hands the chosen participant to it
    // instead of opening its questionnaire.
    property var participantSelectedAction: null
    // When set (a function), "Back" calls it instead of going home.
    property var backAction: null
    readonly property alias controller: controller

    // "Back": the caller's way back, else home, behind the home code as the home button is: the
    // tablet is in a participant's hands here.
    function goBack() {
        const action = view.backAction;
        if (typeof action === "function")
            action();
        else
            homeButton.showAlert = true;
    }

    ParticipantPickerController {
        id: controller
        objectName: "pickerController"
        korvixService: KorvixServiceInterface
        modelContext: ModelContext
        phaseTimerStore: PhaseTimerStore
        handsOverSelection: typeof view.participantSelectedAction === "function"
        onParticipantHandedOver: participant => {
            const action = view.participantSelectedAction;
            if (typeof action === "function")
                action(participant);
        }
        onShowsRunnerChanged: view.updateRunner()
    }

    Component.onCompleted: controller.appear()
    Component.onDestruction: controller.disappear()

    // The runner is made once per "Next" with the participant and slot of that moment, and goes
    // when the picker returns to its list.
    function updateRunner() {
        if (runnerSlot.runner) {
            runnerSlot.runner.destroy();
            runnerSlot.runner = null;
        }
        if (controller.showsRunner)
            runnerSlot.runner = runnerComponent.createObject(runnerSlot, {
                    "slot": controller.activeQuestionnaireSlot,
                    "existingParticipant": controller.activeQuestionnaireParticipant,
                    "isTestMode": false
                });
    }

    Component {
        id: runnerComponent

        ActualQuestionnaireView {
            objectName: "questionnaireRunner"
            anchors.fill: parent
            onExit: view.controller.leaveQuestionnaire()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.systemGroupedBackground
    }

    Item {
        id: runnerSlot
        objectName: "questionnaireRunnerSlot"
        property var runner: null
        anchors.fill: parent
        visible: controller.showsRunner
    }

    PickerCompletionView {
        objectName: "completionScreen"
        anchors.fill: parent
        visible: controller.showsCompletion
        enabled: visible
        title: controller.completionTitle
        onBack: controller.resetSelection()
    }

    Item {
        id: listScreen
        objectName: "listScreen"
        anchors.fill: parent
        visible: controller.showsList
        enabled: visible && !controller.showsDeleteConfirmation && !controller.showsDeletionError && !rowMenu.opened

        Column {
            id: header
            objectName: "pickerHeader"
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 48
            topPadding: 60
            spacing: 6

            PlainLabel {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Welcome back!")
                font: Theme.font(Theme.textSize.title2, Font.Bold)
            }

            PlainLabel {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("See your name in the list?")
                font: Theme.font(Theme.textSize.subheadline)
                color: Theme.secondaryLabel
            }
        }

        ListView {
            id: list
            objectName: "participantList"
            anchors.top: header.bottom
            anchors.bottom: bottomBar.top
            anchors.left: parent.left
            anchors.right: parent.right
            clip: true
            spacing: 10
            topMargin: 16
            bottomMargin: 16
            boundsBehavior: Flickable.StopAtBounds
            model: controller.rows
            // The choice is the controller's, drawn by the rows: the list has no current row, and
            // so no highlight of its own. Its unseen default one would otherwise follow the first
            // row's width from before the list was laid out to the row's own at 400 points a
            // second, a frame for every step, for seconds after the picker opens.
            currentIndex: -1

            T.ScrollBar.vertical: T.ScrollBar {
                // Only when the rows do not fit; the template draws it whatever its policy.
                visible: list.contentHeight > list.height
                policy: T.ScrollBar.AlwaysOn
                anchors.right: parent.right
                width: 6
                contentItem: Rectangle {
                    implicitWidth: 3
                    radius: 1.5
                    color: Theme.tertiaryLabel
                }
            }

            delegate: PickerRow {
                id: pickerRow
                objectName: "pickerRow." + index
                required property int index
                x: 24
                width: list.width - 48
                onChosen: controller.selectParticipant(participant)
                onContextMenuRequested: rowMenu.openFor(pickerRow, participant)
            }
        }

        Row {
            id: bottomBar
            objectName: "pickerBottomBar"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 30
            spacing: 48

            TextButton {
                objectName: "backButton"
                width: 220
                topPadding: 16
                bottomPadding: 16
                style: TextButton.Prominent
                text: qsTr("Back")
                symbol: "chevron.backward"
                symbolAfterText: true
                symbolSize: 16
                onClicked: view.goBack()
            }

            TextButton {
                objectName: "nextButton"
                width: 220
                topPadding: 16
                bottomPadding: 16
                style: TextButton.Prominent
                text: qsTr("Next")
                symbol: "chevron.forward"
                symbolAfterText: true
                symbolSize: 16
                enabled: controller.canStart
                onClicked: controller.startSelectedQuestionnaire()
            }
        }
    }

    // The toolbar of the list and of the completion screen: the title, the settings gear (its own
    // module's) and the home button behind the home code.
    Item {
        id: toolbar
        objectName: "pickerToolbar"
        width: parent.width
        height: 54
        visible: !controller.showsRunner
        enabled: visible && !controller.showsDeleteConfirmation && !controller.showsDeletionError

        PlainLabel {
            objectName: "destinationTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10 + (Theme.minimumTouchTarget - height) / 2
            text: view.title
            font: Theme.font(Theme.textSize.headline, Font.DemiBold)
        }

        Row {
            anchors.right: parent.right
            anchors.rightMargin: Theme.screenMargin - 10
            y: 5
            spacing: 4

            Loader {
                objectName: "settingsButtonSlot"
                source: "qrc:/qt/qml/Vantaline/Settings/SettingsToolbarButton.qml"
            }

            PasswordProtectedHomeButton {
                id: homeButton
                objectName: "homeButton"
            }
        }
    }

    // The settings card's swipe from the left edge and the card itself, over the list only.
    Loader {
        objectName: "settingsSwipeSlot"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        active: controller.showsList
        source: "qrc:/qt/qml/Vantaline/Settings/LeftEdgeSwipeArea.qml"
    }

    Loader {
        objectName: "settingsOverlaySlot"
        anchors.fill: parent
        active: controller.showsList
        source: "qrc:/qt/qml/Vantaline/Settings/SettingsPanelOverlay.qml"
    }

    // A row's context menu: one entry, "Delete".
    T.Popup {
        id: rowMenu
        objectName: "rowMenu"

        property var participant: null

        function openFor(row, participant) {
            rowMenu.participant = participant;
            const at = row.mapToItem(view, row.width - implicitWidth - 12, row.height - 4);
            rowMenu.x = Math.max(12, Math.min(at.x, view.width - implicitWidth - 12));
            rowMenu.y = Math.min(at.y, view.height - implicitHeight - 12);
            rowMenu.open();
        }

        implicitWidth: 220
        implicitHeight: implicitContentHeight
        modal: true
        dim: false
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        padding: 0
        onClosed: participant = null

        background: Rectangle {
            radius: 12
            color: Theme.secondarySystemGroupedBackground
            border.width: 1
            border.color: Theme.separator
        }

        contentItem: ButtonBase {
            objectName: "deleteMenuItem"
            text: qsTr("Delete")
            horizontalPadding: 16
            onClicked: {
                const participant = rowMenu.participant;
                rowMenu.close();
                controller.requestDelete(participant);
            }

            contentItem: Item {
                implicitWidth: 188
                implicitHeight: Theme.minimumTouchTarget

                PlainLabel {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Delete")
                    color: Theme.red
                    Accessible.ignored: true
                }

                Icon {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    name: "trash"
                    color: Theme.red
                    size: 20
                }
            }

            background: Item {}
        }
    }

    Alert {
        id: deleteConfirmation
        objectName: "deleteConfirmation"
        title: controller.deleteConfirmationTitle
        message: ""
        buttons: [{
                "text": qsTr("Delete"),
                "role": Alert.Destructive,
                "objectName": "confirmDeleteButton"
            }, {
                "text": qsTr("Cancel"),
                "role": Alert.Cancel,
                "objectName": "cancelDeleteButton"
            }]
        onDiscarded: controller.confirmDelete()
        onRejected: controller.cancelDelete()
        onClosed: {
            if (controller.showsDeleteConfirmation)
                controller.cancelDelete();
        }
    }

    Alert {
        id: deletionError
        objectName: "deletionError"
        title: qsTr("Could not delete participant")
        message: controller.deletionErrorText
        buttons: [{
                "text": qsTr("OK"),
                "role": Alert.Cancel,
                "objectName": "deletionErrorOk"
            }]
        onClosed: controller.dismissDeletionError()
    }

    // The alerts follow the controller; however they close, it hears of it.
    Connections {
        target: controller

        function onParticipantToDeleteChanged() {
            if (controller.showsDeleteConfirmation)
                deleteConfirmation.open();
            else
                deleteConfirmation.close();
        }

        function onDeletionErrorMessageChanged() {
            if (controller.showsDeletionError)
                deletionError.open();
            else
                deletionError.close();
        }
    }
}
