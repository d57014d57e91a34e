import QtQuick
import QtTest
import Vantaline.Ui
import Vantaline.Questionnaires
import Vantaline.Test

// The intake's ending screen, reached by answering the intake's pages: a grey "Add this
// participant" says why and leads to the page that puts it right, the way back to the pages keeps
// the answers, and a long status detail wraps instead of being cut.
TestCase {
    id: testCase
    name: "Q0EndingView"
    width: 1180
    height: 820
    when: windowShown
    visible: true

    Component {
        id: viewComponent
        ActualQuestionnaireView {
            width: testCase.width
            height: testCase.height
            slot: "q0"
        }
    }

    function init() {
        TestSupport.setServiceConnection("connected");
        TestSupport.publishDevices(2, 80);
    }

    function cleanup() {
        TestSupport.clearStatus();
        TestSupport.setServiceConnection("connected");
    }

    function find(root, objectName) {
        let item = null;
        tryVerify(() => (item = findChild(root, objectName)) !== null && item.visible, 10000, objectName);
        return item;
    }

    function tap(item) {
        mouseClick(item, item.width / 2, item.height / 2);
    }

    // Goes to the page of question `id` and answers it with `text` (a device row for the device
    // question).
    function answer(controller, id, text) {
        for (let i = 0; i < controller.visibleQuestionCount; ++i) {
            controller.currentQuestion = i;
            if (controller.questionId !== id)
                continue;
            controller.loadDrafts(i);
            if (id === "intake_device")
                controller.selectQ0Device(0);
            else
                controller.draftAnswer = text;
            controller.saveCurrentAnswer();
            return;
        }
        fail("no page for " + id);
    }

    // An intake answered with `distance` as the electrode distance, on its ending screen.
    function openEnding(distance) {
        const view = createTemporaryObject(viewComponent, testCase);
        verify(view);
        const controller = view.controller;
        tryVerify(() => controller.q0DeviceLabels.length === 2);
        answer(controller, "intake_device", "");
        answer(controller, "intake_participant_id", "0042");
        answer(controller, "intake_nickname", "Bo");
        answer(controller, "intake_electrode_distance_cm", distance);
        answer(controller, "intake_photo_consent", "No, they prefer an emoji");
        answer(controller, "intake_emoji_choice", "\u{1F680}");
        const last = controller.visibleQuestionCount - 1;
        controller.currentQuestion = last;
        controller.loadDrafts(last);
        controller.proceedToNextPage();
        return find(view, "intakeEndingView");
    }

    function test_aGreyAddSaysWhyAndLeadsToThePage() {
        const ending = openEnding("4.5");
        const view = ending.parent.parent;
        const add = find(ending, "addParticipant");
        verify(!add.enabled);
        const reason = "Enter the electrode distance as a positive whole number.";
        compare(find(ending, "addBlockedReason").text, reason);
        compare(TestSupport.accessibleDescription(add), reason);

        tap(find(ending, "goToQuestion"));
        const page = find(view, "questionPage");
        compare(view.controller.questionId, "intake_electrode_distance_cm");
        const input = findChild(find(page, "answerField"), "answerInput");
        compare(input.text, "4.5");

        // Put right and on again: the add can be pressed, and says nothing against it.
        view.controller.draftAnswer = "4";
        while (!view.controller.showEndingView)
            view.controller.proceedToNextPage();
        const again = find(view, "intakeEndingView");
        verify(find(again, "addParticipant").enabled);
        verify(!findChild(again, "addBlocked").visible);
        compare(TestSupport.accessibleDescription(findChild(again, "addParticipant")), "");
    }

    function test_backToTheQuestionsKeepsTheAnswers() {
        const ending = openEnding("4");
        const view = ending.parent.parent;
        verify(find(ending, "addParticipant").enabled);
        tap(find(ending, "backToQuestions"));
        find(view, "questionPage");
        compare(view.controller.questionId, "intake_emoji_choice");
        compare(view.controller.draftAnswer, "\u{1F680}");
        view.controller.proceedToNextPage();
        verify(find(view, "intakeEndingView"));
        verify(view.controller.intake.canAddParticipant);
    }

    function test_aLongDetailWraps() {
        const ending = openEnding("4");
        const longText = "The host refused the connection because its certificate has expired and " + "no other address of it answered in time";
        TestSupport.setServiceConnection(longText);
        const rows = find(ending, "statusRows");
        let detail = null;
        tryVerify(() => (detail = findChild(rows, "statusDetail")) !== null && detail.visible && detail.text === "(" + longText + ")");
        verify(detail.lineCount > 1, "lines: " + detail.lineCount);
        verify(!detail.truncated);
        const right = detail.mapToItem(rows, detail.width, 0).x;
        verify(right <= rows.width + 0.5, right + " > " + rows.width);
        // The row grows with it: nothing of the next row is covered.
        const row = detail.parent.parent;
        const bottom = detail.mapToItem(row, 0, detail.height).y;
        verify(bottom <= row.height, bottom + " > " + row.height);
    }
}
