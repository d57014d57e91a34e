import QtQuick
import Vantaline.Ui

// The end of questionnaire q1 to q3: thanks, the request to hand the tablet back, and "Save
// answers", whose work is the runner's (`save`). While the answers go to Korvix the button says
// so. When they did not reach Korvix the screen stays and leads with that: a warning in place of
// the seal, a heading that says the answers were saved but not sent, why and what to do, and
// when they were last tried (`notSentLine`), with "Try again" (`tryAgain`) and a way out
// (`leave`). The caller gives the settings button.
Rectangle {
    id: view

    property Component settingsButton: null
    // The answers are on their way to Korvix.
    property bool submitting: false
    // The last attempt did not reach Korvix.
    property bool failed: false
    // When the answers were last tried, while they stand not sent.
    property string notSentLine: ""

    signal save
    signal tryAgain
    signal leave

    color: Theme.systemGroupedBackground

    Loader {
        anchors.right: parent.right
        anchors.rightMargin: 24 - (width - 30) / 2
        y: 16 - (height - 30) / 2
        sourceComponent: view.settingsButton
    }

    Column {
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 0

        Icon {
            objectName: "endingSeal"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 64
            visible: !view.failed
            name: "checkmark.seal.fill"
            size: 64
            color: Theme.blue
        }

        Icon {
            objectName: "notSentSymbol"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 64
            visible: view.failed
            name: "exclamationmark.triangle.fill"
            size: 64
            color: Theme.orange
        }

        Item {
            width: 1
            height: 20
        }

        PlainLabel {
            objectName: "endingHeading"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: view.failed ? qsTr("Answers saved, not sent to Korvix") : qsTr("All done, thanks!")
            font: Theme.font(Theme.textSize.title, Font.Bold)
            Accessible.role: Accessible.Heading
        }

        PlainLabel {
            objectName: "handBackMessage"
            width: parent.width
            topPadding: 6
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: view.failed ? qsTr("Thank you! Please hand the device back to the researcher.") : qsTr("Please hand the device back to the researcher.")
            font: Theme.font(Theme.textSize.subheadline)
            color: Theme.secondaryLabel
        }

        PlainLabel {
            objectName: "notSentMessage"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(520, parent.width)
            topPadding: 20
            visible: view.failed
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Your answers are saved on this tablet, but they were not sent to Korvix. Check the connection to Korvix and try again.")
            font: Theme.font(Theme.textSize.body)
        }

        // Keeps its place while an attempt runs, when the line itself is hidden: it comes back
        // with the new attempt's time, so that every failed attempt shows, and is announced, anew.
        Item {
            width: parent.width
            height: notSentAttempt.implicitHeight
            visible: view.failed

            PlainLabel {
                id: notSentAttempt
                objectName: "notSentAttempt"
                width: parent.width
                topPadding: 10
                visible: !view.submitting && text !== ""
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: view.notSentLine
                font: Theme.font(Theme.textSize.body, Font.DemiBold)
                Accessible.role: Accessible.AlertMessage
            }
        }
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 30
        width: Math.min(520, parent.width - 48)
        spacing: 12

        TextButton {
            id: mainButton
            objectName: view.failed ? "tryAgain" : "saveAnswers"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(220, parent.width)
            topPadding: 16
            bottomPadding: 16
            style: TextButton.Prominent
            enabled: !view.submitting
            text: view.submitting ? qsTr("Sending…") : view.failed ? qsTr("Try again") : qsTr("Save answers")
            onClicked: view.failed ? view.tryAgain() : view.save()

            BusyIndicator {
                objectName: "sendingIndicator"
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.leftMargin: 16
                size: 16
                visible: view.submitting
                running: visible
                Accessible.ignored: true
            }
        }

        TextButton {
            objectName: "leaveWithoutSending"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: view.failed
            enabled: !view.submitting
            text: qsTr("Leave without sending")
            onClicked: view.leave()
        }
    }
}
