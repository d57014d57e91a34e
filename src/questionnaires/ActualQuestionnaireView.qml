import QtQuick
import QtQuick.Layouts
import Vantaline.Ui
import Vantaline.Participants
import Vantaline.Questionnaires
import Vantaline.Camera

// The questionnaire runner: one slot answered page by page. A caller opens it with one call,
//     ActualQuestionnaireView { slot: "q1"; existingParticipant: chosen; onExit: … }
// (the intake without a participant, the settings card's test run with `isTestMode`), or hands it
// a controller it made itself (`controller`). It shows the question page until the last page is
// passed, then the ending (in a test run, "Test complete"). The question page sets the runner up
// the first time it comes on screen. Its logic is the controller's; this file lays it out.
Rectangle {
    id: view

    property string slot: "q1"
    // The participant the caller chose (a Participant of the store), or null.
    property var existingParticipant: null
    property bool isTestMode: false
    property ActualQuestionnaireController controller: ActualQuestionnaireController {
        slot: view.slot
        existingParticipant: view.existingParticipant
        isTestMode: view.isTestMode
        korvixService: KorvixServiceInterface
        modelContext: ModelContext
        questionnaireCache: QuestionnaireCacheStore
    }
    // The settings button of the last screens: the app's own, unless the caller gives another
    // (the settings card's test run gives its own).
    property Component settingsButton: Component {
        Loader {
            objectName: "settingsButtonSlot"
            source: "qrc:/qt/qml/Vantaline/Settings/SettingsToolbarButton.qml"
        }
    }
    // The camera over the whole screen while the controller shows it (the intake's photo): the
    // photo taken replaces the last one, a cancel keeps it.
    property Component cameraCover: Component {
        CameraCover {
            objectName: "cameraCoverContent"
            onPhotoTaken: image => view.controller.setCapturedCameraImage(image)
            onDismissed: view.controller.showCamera = false
        }
    }

    // The runner is done; the caller decides where to go.
    signal exit

    color: Theme.systemGroupedBackground

    Connections {
        target: view.controller
        function onExitRequested() {
            view.exit();
        }
    }

    Loader {
        id: content
        objectName: "runnerContent"
        anchors.fill: parent
        sourceComponent: {
            if (!view.controller.showEndingView)
                return questionPage;
            if (view.controller.isTestMode)
                return testComplete;
            return view.controller.slot === "q0" ? intakeEnding : ending;
        }
    }

    Component {
        id: questionPage

        ColumnLayout {
            objectName: "questionPage"
            spacing: 0
            Component.onCompleted: view.controller.setupQuestionnaire()

            RunnerTopBar {
                objectName: "runnerTopBar"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                controller: view.controller
            }

            ProgressBarLine {
                objectName: "progressBar"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.topMargin: 20
                value: view.controller.currentPageLast + 1
                total: view.controller.visibleQuestionCount
            }

            SectionExplainerBanner {
                objectName: "sectionBanner"
                Layout.fillWidth: true
                visible: text !== ""
                text: view.controller.sectionExplainerText
                onVisibleChanged: if (visible)
                    view.controller.recordSectionExplainerShown()
                Component.onCompleted: if (visible)
                    view.controller.recordSectionExplainerShown()
            }

            IntroCard {
                objectName: "introCard"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                text: view.controller.introText
                visible: opacity > 0
                opacity: text !== "" ? 1 : 0
                Behavior on opacity {
                    NumberAnimation {
                        duration: 200
                    }
                }
            }

            QuestionArea {
                objectName: "questionArea"
                Layout.fillWidth: true
                Layout.fillHeight: true
                controller: view.controller

                // Every question depends on an answer that never comes: say so, "Done" ends it.
                Column {
                    objectName: "nothingToAnswer"
                    anchors.centerIn: parent
                    width: parent.width - 80
                    spacing: 8
                    visible: view.controller.isSetUp && !view.controller.hasVisibleQuestion

                    PlainLabel {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: qsTr("Nothing to answer")
                        font: Theme.font(Theme.textSize.title2, Font.Bold)
                        Accessible.role: Accessible.Heading
                    }

                    PlainLabel {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: qsTr("This questionnaire has no questions for you. Tap Done to finish.")
                        font: Theme.font(Theme.textSize.body)
                        color: Theme.secondaryLabel
                    }
                }
            }

            RunnerBottomBar {
                objectName: "runnerBottomBar"
                Layout.fillWidth: true
                controller: view.controller
            }
        }
    }

    Component {
        id: ending

        EndingView {
            objectName: "endingView"
            settingsButton: view.settingsButton
            submitting: view.controller.isSubmitting
            failed: view.controller.submissionFailed
            notSentLine: view.controller.notSentLine
            onSave: view.controller.finishQuestionnaire()
            onTryAgain: view.controller.tryAgainSubmission()
            onLeave: view.controller.leaveWithoutSending()
        }
    }

    Component {
        id: intakeEnding

        Q0EndingView {
            objectName: "intakeEndingView"
            intake: view.controller.intake
            settingsButton: view.settingsButton
            onExit: view.exit()
        }
    }

    Component {
        id: testComplete

        TestCompleteView {
            objectName: "testCompleteView"
            settingsButton: view.settingsButton
            onClose: view.exit()
        }
    }

    Loader {
        objectName: "cameraCover"
        anchors.fill: parent
        z: 1
        active: view.controller.showCamera && view.cameraCover !== null
        sourceComponent: view.cameraCover
    }

    Alert {
        objectName: "skipAlert"
        visible: view.controller.skipAlertIsPresented
        title: qsTr("You have not answered this question, are you sure you want to skip this question and proceed?")
        buttons: [{
                "text": qsTr("Yes, I want to proceed"),
                "role": Alert.Default,
                "objectName": "skipProceed"
            }, {
                "text": qsTr("Cancel"),
                "role": Alert.Cancel,
                "objectName": "skipCancel"
            }]
        stacksButtons: true
        onAccepted: view.controller.proceedToNextPage()
        // Reset as it starts to go, so that the next Next can ask again at once.
        onAboutToHide: view.controller.skipAlertIsPresented = false
    }

    Alert {
        objectName: "questionInfoAlert"
        visible: view.controller.showsQuestionInfo
        title: view.controller.questionInfoTitle
        message: view.controller.questionInfoMessage
        buttons: [{
                "text": qsTr("OK"),
                "role": Alert.Default,
                "objectName": "questionInfoOk"
            }]
        onAboutToHide: view.controller.dismissQuestionInfo()
    }
}
