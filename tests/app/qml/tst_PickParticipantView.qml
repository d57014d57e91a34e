import QtQuick
import QtTest
import Vantaline.Questionnaires
import Vantaline.Ui
import Vantaline.Test

// The participant picker with real mouse input over the shared store and the service double:
// its rows, choosing one and "Next" to the questionnaire due or the completion screen, "Back"
// behind the home code, and deletion from a row's context menu.
TestCase {
    id: testCase
    name: "PickParticipantView"
    width: 1180
    height: 820
    when: windowShown
    visible: true

    Component {
        id: pickerComponent
        PickParticipantView {
            anchors.fill: parent
            title: "Questionnaires"
        }
    }

    // As the destination's loader makes it: before it is laid out.
    Component {
        id: unsizedPickerComponent
        PickParticipantView {
            title: "Questionnaires"
        }
    }

    function init() {
        TestSupport.removeParticipants();
        TestSupport.clearQuestionnaireCache();
        TestSupport.setServiceAccepts(true);
        TestSupport.clearServiceCalls();
    }

    function cleanupTestCase() {
        TestSupport.removeParticipants();
    }

    function add(name, phase, deviceId) {
        const participant = TestSupport.addParticipant(name, "", "transparent");
        TestSupport.placeParticipant(participant, phase, deviceId, -1);
        return participant;
    }

    function makePicker(properties) {
        const view = createTemporaryObject(pickerComponent, testCase, properties || {});
        verify(view);
        waitForRendering(view);
        return view;
    }

    function rows(view) {
        const list = findChild(view, "participantList");
        const result = [];
        for (let i = 0; i < list.count; ++i)
            result.push(list.itemAtIndex(i));
        return result;
    }

    function rowNamed(view, title) {
        return rows(view).find(row => row.title === title);
    }

    // Answers Korvix has not taken: the row says so, read out too, until they are sent.
    function test_notSentRow() {
        const cleo = add("Cleo", "preparation", 3);
        TestSupport.linkUnsentAnswers(cleo, "q1");
        const view = makePicker();
        const row = rowNamed(view, "Cleo (?)");
        const line = findChild(row, "rowNotSent");
        verify(line.visible);
        compare(findChild(row, "rowNotSentText").text, "Questionnaire 1 not sent to Korvix");
        compare(findChild(row, "pickerRowButton").Accessible.name, "Cleo (?), Next: Questionnaire 1, Questionnaire 1 not sent to Korvix");
        cleo.questionnaire1.notSentToKorvix = false;
        tryVerify(() => !line.visible);
        compare(findChild(row, "pickerRowButton").Accessible.name, "Cleo (?), Next: Questionnaire 1");
    }

    function test_rowsAndChoosing() {
        add("Ada", "preparation", -1);
        add("Bo", "active", -1);
        const view = makePicker();
        const shown = rows(view);
        compare(shown.map(row => row.title), ["Ada (?)", "Bo (?)"]);
        compare(shown.map(row => findChild(row, "rowProgress").text), ["Next: Questionnaire 1", "0 of 4 questionnaires done"]);
        compare(findChild(shown[0], "pickerRowButton").Accessible.name, "Ada (?), Next: Questionnaire 1");
        const next = findChild(view, "nextButton");
        verify(!next.enabled);

        mouseClick(shown[0]);
        verify(shown[0].isSelected);
        verify(findChild(shown[0], "rowMark").visible);
        verify(next.enabled);
        mouseClick(shown[1]);
        verify(!shown[0].isSelected);
        verify(shown[1].isSelected);
    }

    // The rows draw the choice: the list has no current row and so no highlight of its own, an
    // unseen one it would animate after the rows, a frame a step, while nothing on screen
    // changes. Not when it opens before it is laid out, nor after a choice or a row gone.
    function test_listHasNoHighlightOfItsOwn() {
        add("Ada", "preparation", -1);
        const bo = add("Bo", "active", -1);
        const view = createTemporaryObject(unsizedPickerComponent, testCase);
        const list = findChild(view, "participantList");
        const verifyNoHighlight = () => {
            compare(list.currentIndex, -1);
            compare(list.currentItem, null);
            compare(list.highlightItem, null);
        };
        verifyNoHighlight();
        view.width = testCase.width;
        view.height = testCase.height;
        waitForRendering(view);
        verifyNoHighlight();
        mouseClick(rowNamed(view, "Ada (?)"));
        verify(rowNamed(view, "Ada (?)").isSelected);
        verifyNoHighlight();
        view.controller.requestDelete(bo);
        view.controller.confirmDelete();
        tryCompare(list, "count", 1);
        verifyNoHighlight();
    }

    // A name of a thousand combining marks keeps to its row.
    function test_stackedMarksStayInTheRow() {
        add("Ada", "preparation", -1);
        add("B" + "\u0301".repeat(1000), "preparation", -1);
        const view = makePicker();
        const shown = rows(view);
        compare(shown.length, 2);
        compare(shown[1].height, shown[0].height);
        const title = findChild(shown[1], "rowTitle");
        compare(title.height, findChild(shown[0], "rowTitle").height);
        verify(title.clip);
    }

    // "Next" opens the questionnaire due in place of the list, without the toolbar; leaving it
    // brings the list back with nothing chosen.
    function test_nextOpensTheQuestionnaireDue() {
        const ada = add("Ada", "preparation", -1);
        const view = makePicker();
        mouseClick(rowNamed(view, "Ada (?)"));
        mouseClick(findChild(view, "nextButton"));
        const slot = findChild(view, "questionnaireRunnerSlot");
        tryVerify(() => slot.runner !== null);
        compare(slot.runner.slot, "q1");
        compare(slot.runner.existingParticipant, ada);
        verify(!findChild(view, "listScreen").visible);
        verify(!findChild(view, "pickerToolbar").visible);
        slot.runner.controller.closeFromFirstPage();
        tryVerify(() => findChild(view, "listScreen").visible);
        compare(slot.runner, null);
        verify(!findChild(view, "nextButton").enabled);
        verify(!rowNamed(view, "Ada (?)").isSelected);
    }

    function test_completionScreen() {
        add("Bo", "active", -1);
        const view = makePicker();
        mouseClick(rowNamed(view, "Bo (?)"));
        mouseClick(findChild(view, "nextButton"));
        const completion = findChild(view, "completionScreen");
        verify(completion.visible);
        compare(findChild(completion, "completionTitle").text, "All questionnaires for this phase are done!");
        verify(findChild(view, "pickerToolbar").visible);
        mouseClick(findChild(completion, "completionBackButton"));
        verify(!completion.visible);
        verify(findChild(view, "listScreen").visible);
        verify(!findChild(view, "nextButton").enabled);
    }

    // "Back" that would go home asks for the home code, as the home button does; a caller's own
    // way back is taken at once.
    function test_backAsksForTheHomeCode() {
        verify(TestSupport.setHomeCode("4071"));
        const view = makePicker();
        const home = findChild(view, "homeButton");
        mouseClick(findChild(view, "backButton"));
        const alert = findChild(home, "homePasswordAlert");
        tryVerify(() => alert.opened);
        verify(home.showAlert);
    }

    function test_backOfTheCaller() {
        let backs = 0;
        const other = makePicker({
                "backAction": () => backs += 1
            });
        mouseClick(findChild(other, "backButton"));
        compare(backs, 1);
        verify(!findChild(other, "homeButton").showAlert);
    }

    function test_choiceHandedOver() {
        const ada = add("Ada", "preparation", -1);
        let chosen = null;
        const view = makePicker({
                "participantSelectedAction": participant => chosen = participant
            });
        mouseClick(rowNamed(view, "Ada (?)"));
        mouseClick(findChild(view, "nextButton"));
        compare(chosen, ada);
        verify(findChild(view, "listScreen").visible);
    }

    function test_deletion_data() {
        return [{
                "tag": "no device",
                "device": -1,
                "accepts": true,
                "kept": false,
                "clearings": []
            }, {
                "tag": "Korvix clears the wearer",
                "device": 4,
                "accepts": true,
                "kept": false,
                "clearings": [4]
            }, {
                "tag": "Korvix refuses",
                "device": 4,
                "accepts": false,
                "kept": true,
                "clearings": [4]
            }];
    }

    // A secondary click opens the row's menu; "Delete" asks first, then deletes, or says why not.
    function test_deletion(data) {
        add("Ada", "preparation", data.device);
        TestSupport.setServiceAccepts(data.accepts);
        const view = makePicker();
        mouseClick(rowNamed(view, "Ada (?)"), 20, 20, Qt.RightButton);
        const menu = findChild(view, "rowMenu");
        tryVerify(() => menu.opened);
        mouseClick(findChild(view, "deleteMenuItem"));
        const confirmation = findChild(view, "deleteConfirmation");
        tryVerify(() => confirmation.opened);
        compare(confirmation.title, "Delete \"Ada?\"");
        mouseClick(findChild(confirmation, "confirmDeleteButton"));
        tryVerify(() => !confirmation.visible);
        compare(TestSupport.wearerClearings(), data.clearings);
        const list = findChild(view, "participantList");
        tryCompare(list, "count", data.kept ? 1 : 0);
        const error = findChild(view, "deletionError");
        if (data.kept) {
            tryVerify(() => error.opened);
            compare(error.message, "Could not remove this participant from Korvix. The local participant was kept.");
            mouseClick(findChild(error, "deletionErrorOk"));
            tryVerify(() => !error.visible);
            verify(!view.controller.showsDeletionError);
        } else {
            verify(!error.visible);
        }
    }
}
