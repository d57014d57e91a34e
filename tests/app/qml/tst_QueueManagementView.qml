import QtQuick
import QtTest
import Vantaline.Queue
import Vantaline.Ui
import Vantaline.Test

// The queue board with real mouse input over the shared store and the service double: cards in
// their lanes, a drag from one lane to the next, a long press into edit mode, the delete control
// and its alert, a tap that opens the status sheet.
TestCase {
    id: testCase
    name: "QueueManagementView"
    width: 1180
    height: 820
    when: windowShown
    visible: true

    Component {
        id: boardComponent
        QueueManagementView {
            anchors.fill: parent
            // A short long press, so that the test does not wait a second of real time.
            longPressThreshold: 0.15
        }
    }

    function init() {
        TestSupport.removeParticipants();
        TestSupport.setServiceAccepts(true);
        TestSupport.clearServiceCalls();
    }

    function cleanupTestCase() {
        TestSupport.removeParticipants();
    }

    function add(name, phase, deviceId, position) {
        const participant = TestSupport.addParticipant(name, "", "transparent");
        TestSupport.placeParticipant(participant, phase, deviceId, position);
        return participant;
    }

    function makeBoard() {
        const view = createTemporaryObject(boardComponent, testCase);
        verify(view);
        waitForRendering(view);
        return view;
    }

    function lane(view, phase) {
        return findChild(view, "lane" + phase);
    }

    // The cards of a lane, in their order.
    function cardsOf(view, phase) {
        const list = findChild(lane(view, phase), "laneCards");
        const cards = [];
        for (let i = 0; i < list.count; ++i)
            cards.push(list.itemAtIndex(i));
        return cards;
    }

    function test_lanesShowTheirParticipants() {
        add("Bea", "acclimation", -1, 2);
        add("Ada", "acclimation", -1, 1);
        add("Carl", "active", -1, -1);
        add("Dee", "offboarding", -1, -1);
        const view = makeBoard();
        const titles = [];
        for (let phase = 0; phase < 5; ++phase)
            titles.push(findChild(lane(view, phase), "laneTitle").text);
        compare(titles, ["Onboarding phase", "Anticipation phase", "Active phase", "Cooldown phase", "Offboarding phase"]);
        compare(cardsOf(view, 1).map(cell => cell.Accessible.name), ["Ada", "Bea"]);
        compare(cardsOf(view, 2).length, 1);
        compare(cardsOf(view, 0).length, 0);
        // The presentation lane offers its button, the empty cooldown lane none.
        verify(findChild(view, "startPresentingButton").visible);
        compare(findChild(view, "startPresentingButton").text, "Start presenting");
        verify(!findChild(view, "startRestingButton").visible);
        // Offboarding cards are in edit mode: their delete control is there.
        const dee = cardsOf(view, 4)[0];
        verify(findChild(dee, "deleteControl"));
        verify(!findChild(cardsOf(view, 1)[0], "deleteControl"));
    }

    // A real mouse drag from anticipation into the active lane: the card stays in its lane,
    // hidden, while a preview follows the pointer; the drop moves it and sends the stage move.
    function test_dragMovesBetweenLanes() {
        const ada = add("Ada", "acclimation", 7, 1);
        const view = makeBoard();
        const board = findChild(view, "board");
        const cell = cardsOf(view, 1)[0];
        const start = cell.mapToItem(board, cell.width / 2, cell.height / 2);
        const laneHeight = board.height / 5;
        mousePress(board, start.x, start.y);
        for (let step = 1; step <= 10; ++step)
            mouseMove(board, start.x + 2 * step, start.y + step * laneHeight / 10);
        const preview = findChild(view, "dragPreview");
        verify(preview.visible);
        compare(cell.opacity, 0);
        compare(view.controller.draggedParticipant, ada);
        mouseRelease(board, start.x + 20, start.y + laneHeight);
        verify(!preview.visible);
        compare(ada.currentPhase, "active");
        tryCompare(cardsOf(view, 2), "length", 1);
        compare(cardsOf(view, 1).length, 0);
        const moves = TestSupport.stageMoves();
        compare(moves.length, 1);
        compare(moves[0].deviceId, 7);
        compare(moves[0].stage, "active");
        compare(moves[0].queuePosition, 1);
        // No status sheet from the press.
        verify(!view.controller.showStatusView);
    }

    // A long press puts the card into edit mode; a tap on the board outside the cards ends it.
    function test_longPressEntersEditMode() {
        add("Ada", "preparation", -1, 1);
        const view = makeBoard();
        const cell = cardsOf(view, 0)[0];
        mousePress(cell, cell.width / 2, cell.height / 2);
        tryVerify(() => findChild(cell, "deleteControl") !== null, 2000);
        mouseRelease(cell, cell.width / 2, cell.height / 2);
        verify(!view.controller.showStatusView);
        const board = findChild(view, "board");
        mouseClick(board, board.width - 300, 20);
        tryVerify(() => findChild(cell, "deleteControl") === null);
    }

    // The delete control asks first; "Confirm" deletes a participant without a device at once.
    function test_deleteControl() {
        add("Dee", "offboarding", -1, -1);
        const view = makeBoard();
        const deleteControl = findChild(cardsOf(view, 4)[0], "deleteControl");
        compare(deleteControl.Accessible.name, "Delete Dee");
        mouseClick(deleteControl);
        const alert = findChild(view, "deleteAlert");
        tryVerify(() => alert.opened);
        compare(alert.title, "Are you sure you want to stop recording and remove this participant from the queue?");
        compare(alert.message, "If you confirm, this participant and any answers stored only on this tablet will be deleted.");
        const confirm = findChild(alert, "confirmDeleteButton");
        mouseClick(confirm);
        tryVerify(() => !alert.visible);
        tryCompare(cardsOf(view, 4), "length", 0);
    }

    // A tap on a card opens its status sheet, named after the participant; closing it clears it.
    function test_tapOpensTheStatusSheet() {
        add("Ada", "cooldown", -1, 1);
        const view = makeBoard();
        const cell = cardsOf(view, 3)[0];
        mouseClick(cell, cell.width / 2, cell.height / 2);
        const sheet = findChild(view, "statusSheet");
        tryVerify(() => sheet.opened);
        compare(sheet.title, "Ada");
        verify(view.controller.showStatusView);
        // The participant's status view fills it; its own Close button closes the sheet.
        tryVerify(() => view.statusView !== null);
        compare(view.statusView.participant, view.controller.statusParticipant);
        const close = findChild(view.statusView, "statusCloseButton");
        verify(close);
        mouseClick(close);
        tryVerify(() => !sheet.visible);
        verify(!view.controller.showStatusView);
        compare(view.controller.statusParticipant, null);
    }

    // The sheet's next questionnaire closes the sheet and hands the participant and the due
    // slot to the board, which shows the questionnaire in its place.
    function test_sheetStartsTheDueQuestionnaire() {
        const ada = add("Ada", "preparation", -1, 1);
        const view = makeBoard();
        const cell = cardsOf(view, 0)[0];
        mouseClick(cell, cell.width / 2, cell.height / 2);
        tryVerify(() => view.statusView !== null);
        const next = findChild(view.statusView, "nextQuestionnaireButton");
        tryVerify(() => next.enabled);
        mouseClick(next);
        tryVerify(() => !findChild(view, "statusSheet").visible);
        verify(!view.controller.showStatusView);
        compare(view.controller.activeQuestionnaireParticipant, ada);
        compare(view.controller.activeQuestionnaireSlot, "q1");
        verify(view.controller.showsQuestionnaire);
        view.controller.exitQuestionnaire();
    }

    // The banner shows a service error and goes with its close button.
    function test_errorBanner() {
        const view = makeBoard();
        const banner = findChild(view, "errorBanner");
        verify(!banner.visible);
        TestSupport.failSubmission(503);
        tryVerify(() => banner.visible);
        compare(findChild(banner, "bannerMessage").text, "Korvix returned an error (503). Try again.");
        mouseClick(findChild(banner, "bannerCloseButton"));
        verify(!banner.visible);
    }
}
