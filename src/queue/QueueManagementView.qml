import QtQuick
import Vantaline.Ui
import Vantaline.Participants
import Vantaline.Queue

// The queue board: the toolbar (connection badge; settings and home), five lanes of participant
// cards from onboarding to offboarding, the drag preview over them, the error banner, the delete
// confirmation and the participant's status sheet. The questionnaire the status sheet starts is
// shown in place of the board, from `questionnaireRunner`. Its logic is the
// QueueManagementController; this file lays it out.
Item {
    id: view

    property string title
    // The questionnaire runner, created in place of the board for the participant and slot the
    // status sheet chose with the properties `slot` (a slot's raw text: "q1" …),
    // `existingParticipant` and `isTestMode` (false); its signal `exit` (the runner was left or
    // finished) brings the board back. None: the board then stays.
    property Component questionnaireRunner: null
    // How long a press puts a card into edit mode, in seconds.
    property real longPressThreshold: 1
    readonly property alias controller: controller
    readonly property alias boardArea: board
    // The open status sheet's StatusView; null while none is open.
    readonly property var statusView: statusViewSlot.item
    readonly property bool showsBoard: !(controller.showsQuestionnaire && questionnaireRunner !== null)

    QueueManagementController {
        id: controller
        objectName: "queueController"
        korvixService: KorvixServiceInterface
        modelContext: ModelContext
        phaseTimerStore: PhaseTimerStore
    }

    Component.onCompleted: controller.appear()
    Component.onDestruction: controller.disappear()
    onShowsBoardChanged: {
        if (showsBoard) {
            if (runnerSlot.runner)
                runnerSlot.runner.destroy();
            runnerSlot.runner = null;
            controller.appear();
        } else {
            controller.disappear();
            const runner = questionnaireRunner.createObject(runnerSlot, {
                    "slot": controller.activeQuestionnaireSlot,
                    "existingParticipant": controller.activeQuestionnaireParticipant,
                    "isTestMode": false
                });
            if (!runner) {
                console.warn("The questionnaire could not be opened:", questionnaireRunner.errorString());
                controller.exitQuestionnaire();
                return;
            }
            runner.anchors.fill = runnerSlot;
            runner.exit.connect(controller.exitQuestionnaire);
            runnerSlot.runner = runner;
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.systemBackground
    }

    // Where the runner stands while it replaces the board.
    Item {
        id: runnerSlot
        objectName: "questionnaireRunnerSlot"
        property var runner: null
        anchors.fill: parent
        visible: !view.showsBoard
    }

    Item {
        id: boardScreen
        objectName: "boardScreen"
        anchors.fill: parent
        visible: view.showsBoard
        enabled: visible && !controller.showAlert && !controller.showStatusView

        Item {
            id: toolbar
            width: parent.width
            height: 54

            KorvixStatusBadge {
                objectName: "korvixStatusBadge"
                x: 20
                y: 10
                connectionState: controller.connectionState
                isContentView: false
            }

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

                // The settings gear of the settings card (its own module's button).
                Loader {
                    objectName: "settingsButtonSlot"
                    source: "qrc:/qt/qml/Vantaline/Settings/SettingsToolbarButton.qml"
                }

                SymbolButton {
                    objectName: "homeButton"
                    symbol: "house"
                    text: qsTr("Home")
                    onClicked: GoHomeKey.goHome()
                }
            }
        }

        Item {
            id: board
            objectName: "board"
            anchors.top: toolbar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom

            // A tap that no card takes ends the edit mode of every card.
            TapHandler {
                onTapped: controller.endEditing()
            }

            Column {
                anchors.fill: parent

                Repeater {
                    model: 5

                    QueueLane {
                        required property int index
                        objectName: "lane" + index
                        width: board.width
                        height: board.height / 5
                        // The view's, not the lane's own properties of the same names.
                        lane: view.controller.lanes[index]
                        controller: view.controller
                        board: view.boardArea
                        longPressThreshold: view.longPressThreshold
                    }
                }
            }

            ParticipantCard {
                objectName: "dragPreview"
                visible: controller.showsDragPreview
                z: 10
                enabled: false
                participant: controller.draggedParticipant
                hasDeleteAction: false
                x: controller.dragLocation.x - width / 2
                y: controller.dragLocation.y - height / 2
                Accessible.ignored: true
            }

            StageMoveErrorBanner {
                objectName: "errorBanner"
                visible: controller.errorMessage !== ""
                z: 50
                x: 16
                y: 8
                width: board.width - 32
                message: controller.errorMessage
                onDismissed: controller.dismissErrorMessage()
            }
        }

        // The settings card's swipe from the left edge and the card itself (its own module's).
        Loader {
            objectName: "settingsSwipeSlot"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            source: "qrc:/qt/qml/Vantaline/Settings/LeftEdgeSwipeArea.qml"
        }
    }

    Loader {
        objectName: "settingsOverlaySlot"
        anchors.fill: parent
        active: view.showsBoard && !controller.activeQuestionnaireParticipant
        source: "qrc:/qt/qml/Vantaline/Settings/SettingsPanelOverlay.qml"
    }

    Alert {
        id: deleteAlert
        objectName: "deleteAlert"
        title: controller.deleteAlertTitle
        message: controller.deleteAlertMessage
        buttons: [{
                "text": qsTr("Confirm"),
                "role": Alert.Default,
                "objectName": "confirmDeleteButton"
            }, {
                "text": qsTr("Cancel"),
                "role": Alert.Cancel,
                "objectName": "cancelDeleteButton"
            }]
        onAccepted: controller.confirmDeleteAlert()
        onRejected: controller.cancelDeleteAlert()
        onClosed: {
            if (controller.showAlert)
                controller.cancelDeleteAlert();
        }
    }

    // The alert and the sheet follow the controller; however they close, it hears of it.
    Connections {
        target: controller

        function onShowAlertChanged() {
            if (controller.showAlert)
                deleteAlert.open();
            else
                deleteAlert.close();
        }

        function onStatusViewChanged() {
            if (controller.showStatusView)
                statusSheet.open();
            else
                statusSheet.close();
        }
    }

    // The participant's status sheet: a new StatusView for every opening, so nothing of an
    // earlier one carries over. Large at first; its grabber toggles the medium height.
    Sheet {
        id: statusSheet
        objectName: "statusSheet"
        property bool isLarge: true
        title: controller.statusParticipantName
        showsDoneButton: false
        header: Item {
            implicitHeight: 20
            ButtonBase {
                objectName: "statusSheetGrabber"
                anchors.centerIn: parent
                height: 20
                width: 80
                text: statusSheet.isLarge ? qsTr("Medium height") : qsTr("Large height")
                onClicked: statusSheet.isLarge = !statusSheet.isLarge
                contentItem: Item {
                    Rectangle {
                        anchors.centerIn: parent
                        width: 36
                        height: 5
                        radius: 2.5
                        color: Theme.tertiaryLabel
                    }
                }
                background: Item {}
            }
        }
        padding: 0
        topPadding: 0
        width: Math.min(900, view.width - 2 * screenInset)
        height: isLarge ? view.height - 2 * screenInset : Math.max(360, view.height * 0.6)
        onClosed: {
            isLarge = true;
            controller.statusViewDismissed();
        }

        Loader {
            id: statusViewSlot
            objectName: "statusViewSlot"
            anchors.fill: parent
            active: controller.showStatusView && controller.statusParticipant !== null
            // `view.controller`: the StatusView has a `controller` of its own.
            sourceComponent: StatusView {
                participant: view.controller.statusParticipant
                onNextQuestionnaire: (participant, slot) => view.controller.startQuestionnaire(participant, slot)
                onCloseRequested: statusSheet.close()
            }
        }
    }
}
