import QtQuick
import Vantaline.Ui
import Vantaline.Questionnaires

// The last screen of the new-participant intake: whether the participant can be added and
// recorded (a headline with its symbol and five status rows), then "Add this participant" (with
// why it cannot be pressed yet), the way back to the pages and "Discard", or after the add the
// recording control, the resend of the study information and "Done". Every value and action is
// the intake's; each time the screen is shown it looks for the free devices again.
Rectangle {
    id: view

    required property Q0Intake intake
    property Component settingsButton: null

    signal exit

    color: Theme.systemGroupedBackground
    // Once the screen is in place (the lookup changes the runner's state at once).
    Timer {
        interval: 0
        running: true
        onTriggered: view.intake.loadQ0Devices(true)
    }

    readonly property color headlineColor: {
        switch (view.intake.headlineTint) {
        case "green":
            return Theme.green;
        case "red":
            return Theme.red;
        case "orange":
            return Theme.orange;
        default:
            return Theme.blue;
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 24 - 7
        y: 16 - 7
        spacing: 4

        Loader {
            sourceComponent: view.settingsButton
        }
        PasswordProtectedHomeButton {
            objectName: "homeButton"
        }
    }

    Flickable {
        anchors.fill: parent
        anchors.topMargin: 60
        anchors.bottomMargin: buttons.height + 30
        contentHeight: Math.max(height, centre.implicitHeight + 48)
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: centre
            width: parent.width
            y: Math.max(24, (parent.height - implicitHeight) / 2)
            spacing: 24

            Column {
                width: parent.width
                spacing: 20

                Icon {
                    objectName: "headlineSymbol"
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: view.intake.headlineSymbol
                    size: 64
                    color: view.headlineColor
                }
                PlainLabel {
                    objectName: "headline"
                    x: 24
                    width: parent.width - 48
                    bottomPadding: 20
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: view.intake.headline
                    font: Theme.font(Theme.textSize.largeTitle, Font.Bold)
                    Accessible.role: Accessible.Heading
                }
            }

            Column {
                objectName: "statusRows"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(480, parent.width - 48)
                spacing: 12

                Repeater {
                    model: view.intake.statusItems

                    Item {
                        id: statusRow
                        required property var modelData
                        readonly property bool muted: modelData.muted
                        width: parent.width
                        height: Math.max(24, texts.height) + 4

                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 24
                            name: statusRow.modelData.state === "good" ? "checkmark.circle.fill" : statusRow.modelData.state === "bad" ? "xmark.circle.fill" : "questionmark.circle.fill"
                            size: 22
                            color: statusRow.muted ? Theme.gray : statusRow.modelData.state === "good" ? Theme.green : statusRow.modelData.state === "bad" ? Theme.red : Theme.orange
                            opacity: statusRow.muted ? 0.65 : 1
                        }
                        // The detail follows the title, or goes under it when it does not fit
                        // beside it; a long one wraps, whole, rather than being cut.
                        Flow {
                            id: texts
                            anchors.left: parent.left
                            anchors.leftMargin: 24 + 12
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2

                            PlainLabel {
                                id: title
                                objectName: "statusTitle"
                                width: Math.min(implicitWidth, texts.width)
                                wrapMode: Text.Wrap
                                text: statusRow.modelData.title
                                font: Theme.font(Theme.textSize.body, Font.DemiBold)
                                color: statusRow.muted ? Theme.secondaryLabel : Theme.label
                            }
                            PlainLabel {
                                objectName: "statusDetail"
                                width: Math.min(implicitWidth, texts.width)
                                visible: statusRow.modelData.detail !== ""
                                // Beside the title it sits on the title's baseline.
                                topPadding: y === title.y ? Math.max(0, title.baselineOffset - detailMetrics.ascent) : 0
                                wrapMode: Text.Wrap
                                text: "(" + statusRow.modelData.detail + ")"
                                font: detailMetrics.font
                                color: Theme.secondaryLabel

                                FontMetrics {
                                    id: detailMetrics
                                    font: Theme.font(Theme.textSize.footnote, Font.Medium)
                                }
                            }
                        }
                    }
                }
            }

            PlainLabel {
                objectName: "answersKept"
                x: 32
                width: parent.width - 64
                visible: text !== ""
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: view.intake.answersKeptMessage
                font: Theme.font(Theme.textSize.footnote, Font.Medium)
                color: Theme.orange
            }

            Column {
                objectName: "errorBlock"
                width: parent.width
                spacing: 14
                // A message that only says why the participant cannot be added yet shows once,
                // with the add button.
                visible: view.intake.q0AddError !== "" && (!view.intake.showPostAddControls && view.intake.q0AddError === view.intake.addBlockedReason ? view.intake.canRetryStudyInfo : true)

                PlainLabel {
                    objectName: "addError"
                    visible: view.intake.showPostAddControls || view.intake.q0AddError !== view.intake.addBlockedReason
                    x: 32
                    width: parent.width - 64
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: view.intake.q0AddError
                    font: Theme.font(Theme.textSize.footnote, Font.Medium)
                    color: Theme.red
                }
                TextButton {
                    objectName: "retryStudyInfoLarge"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(280, implicitWidth + 40)
                    visible: view.intake.canRetryStudyInfo
                    style: TextButton.Prominent
                    tint: Theme.orange
                    symbol: "arrow.clockwise.circle.fill"
                    symbolSize: 18
                    busy: view.intake.isResendingQ0StudyInfo
                    enabled: !busy
                    text: busy ? qsTr("Retrying…") : qsTr("Retry sending study info")
                    onClicked: view.intake.resendQ0StudyInfo()
                }
            }
        }
    }

    Column {
        id: buttons
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 30
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 48
        spacing: 15

        // Before the add: why it cannot be added yet, with the way to the page that puts it
        // right.
        Column {
            objectName: "addBlocked"
            width: parent.width
            spacing: 8
            visible: !view.intake.showPostAddControls && view.intake.addBlockedReason !== ""

            PlainLabel {
                objectName: "addBlockedReason"
                x: 8
                width: parent.width - 16
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: view.intake.addBlockedReason
                font: Theme.font(Theme.textSize.footnote, Font.Medium)
                color: Theme.red
            }
            TextButton {
                objectName: "goToQuestion"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: view.intake.canReturnToPages && view.intake.addBlockedQuestion !== ""
                style: TextButton.Bordered
                text: qsTr("Go to this question")
                onClicked: view.intake.returnToPages(view.intake.addBlockedQuestion)
            }
        }
        TextButton {
            objectName: "addParticipant"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !view.intake.showPostAddControls
            width: Math.min(220, parent.width)
            topPadding: 16
            bottomPadding: 16
            horizontalPadding: 10
            style: TextButton.Prominent
            enabled: view.intake.canAddParticipant && !view.intake.isAddingQ0Participant
            text: view.intake.isAddingQ0Participant ? qsTr("Adding...") : qsTr("Add this participant")
            Accessible.description: view.intake.addBlockedReason
            onClicked: view.intake.addQ0Participant()
        }
        TextButton {
            objectName: "backToQuestions"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !view.intake.showPostAddControls && view.intake.canReturnToPages
            width: Math.min(220, parent.width)
            text: qsTr("Back to the questions")
            onClicked: view.intake.returnToPages("")
        }
        TextButton {
            objectName: "discard"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !view.intake.showPostAddControls
            width: Math.min(220, parent.width)
            style: TextButton.Destructive
            enabled: !view.intake.isAddingQ0Participant
            text: qsTr("Discard")
            onClicked: view.intake.discardQuestionnaireAnswers()
        }

        // After the add.
        RecordingControl {
            objectName: "recordingControl"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: view.intake.showPostAddControls
            width: Math.min(240, parent.width)
            recordingState: view.intake.recordingState
            onStart: view.intake.startQ0RecordingAfterAdd()
            onStop: view.intake.stopQ0Recording()
        }
        PlainLabel {
            objectName: "recordingFailure"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(360, parent.width)
            leftPadding: 16
            rightPadding: 16
            visible: view.intake.showPostAddControls && view.intake.recordingState === Q0Intake.Failed && text !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 3
            text: view.intake.recordingFailureMessage
            font: Theme.font(Theme.textSize.caption)
            color: Theme.red
        }
        TextButton {
            objectName: "retryStudyInfo"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: view.intake.showPostAddControls && view.intake.canRetryStudyInfo
            style: TextButton.Bordered
            tint: Theme.orange
            font: Theme.font(Theme.textSize.subheadline, Font.Medium)
            symbol: "arrow.clockwise.circle"
            symbolSize: 18
            busy: view.intake.isResendingQ0StudyInfo
            enabled: !busy
            text: busy ? qsTr("Retrying…") : qsTr("Retry sending study info")
            onClicked: view.intake.resendQ0StudyInfo()
        }
        TextButton {
            objectName: "done"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: view.intake.showPostAddControls
            width: Math.min(240, parent.width)
            text: qsTr("Done")
            onClicked: view.exit()
        }
    }
}
