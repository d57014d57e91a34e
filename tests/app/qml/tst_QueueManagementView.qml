import QtQuick
import QtTest
import Vantaline.Queue
import Vantaline.Questionnaires
import Vantaline.Settings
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

    // A stand-in for the runner: the properties and the signal the board relies on.
    Component {
        id: runnerStub
        Rectangle {
            property string slot
            property var existingParticipant: null
            property bool isTestMode: true
            signal exit
        }
    }

    Component {
        id: realRunner
        ActualQuestionnaireView {}
    }

    function init() {
        TestSupport.removeParticipants();
        TestSupport.setServiceAccepts(true);
        TestSupport.clearServiceCalls();
    }

    function cleanup() {
        // A presentation a test started sleeps on the manual clock: woken, it ends.
        TestSupport.restoreClock();
    }

    function cleanupTestCase() {
        TestSupport.removeParticipants();
    }

    function add(name, phase, deviceId, position) {
        const participant = TestSupport.addParticipant(name, "", "transparent");
        TestSupport.placeParticipant(participant, phase, deviceId, position);
        return participant;
    }

    function makeBoard(properties) {
        const view = createTemporaryObject(boardComponent, testCase, properties || {});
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

    // Waits until a lane holds `count` cards and has made each of them: a list makes the cell of
    // a new row at its next layout, after its count has changed. Returns the cards.
    function waitForCards(view, phase, count) {
        tryVerify(() => {
            const cards = cardsOf(view, phase);
            return cards.length === count && cards.every(cell => cell !== null);
        }, 10000, "lane " + phase + " with " + count + " made cards");
        return cardsOf(view, phase);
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

    // A name of a thousand combining marks keeps to its card: the card is as tall as any other
    // and its name line is one clipped line.
    function test_stackedMarksStayInTheCard() {
        add("Ada", "acclimation", -1, 1);
        add("A" + "\u0301".repeat(1000), "acclimation", -1, 2);
        const view = makeBoard();
        const cards = cardsOf(view, 1);
        compare(cards.length, 2);
        compare(cards[1].height, cards[0].height);
        const name = findChild(cards[1], "cardName");
        compare(name.height, findChild(cards[0], "cardName").height);
        verify(name.height < 40);
        verify(name.clip);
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
        waitForCards(view, 2, 1);
        compare(cardsOf(view, 1).length, 0);
        const moves = TestSupport.stageMoves();
        compare(moves.length, 1);
        compare(moves[0].deviceId, 7);
        compare(moves[0].stage, "active");
        compare(moves[0].queuePosition, 1);
        // No status sheet from the press.
        verify(!view.controller.showStatusView);
    }

    // The card's participant leaves its lane while the card is dragged (here a status moves it to
    // cooldown; the end of the recovery timer and a refused move undone do the same): the drag
    // ends there. The preview goes, the card shows in its new lane, and the finger that goes on
    // and lets go over another lane drops nothing.
    function test_cardLeavingItsLaneEndsItsDrag() {
        const ada = add("Ada", "acclimation", 7, 1);
        const view = makeBoard();
        const board = findChild(view, "board");
        const cell = cardsOf(view, 1)[0];
        const start = cell.mapToItem(board, cell.width / 2, cell.height / 2);
        const laneHeight = board.height / 5;
        mousePress(board, start.x, start.y);
        for (let step = 1; step <= 5; ++step)
            mouseMove(board, start.x, start.y + step * laneHeight / 10);
        const preview = findChild(view, "dragPreview");
        verify(preview.visible);
        compare(view.controller.draggedParticipant, ada);

        TestSupport.placeParticipant(ada, "cooldown", 7, 1);
        waitForCards(view, 3, 1);
        compare(cardsOf(view, 1).length, 0);
        verify(!preview.visible);
        compare(view.controller.draggedParticipant, null);
        compare(cardsOf(view, 3)[0].opacity, 1);

        mouseMove(board, start.x, start.y + laneHeight);
        mouseRelease(board, start.x, start.y + laneHeight);
        compare(ada.currentPhase, "cooldown");
        compare(TestSupport.stageMoves().length, 0);
        verify(!preview.visible);
        compare(cardsOf(view, 3)[0].opacity, 1);
        verify(!view.controller.showStatusView);
        // The card can be dragged again from its new lane.
        const moved = cardsOf(view, 3)[0];
        const from = moved.mapToItem(board, moved.width / 2, moved.height / 2);
        mousePress(board, from.x, from.y);
        for (let step = 1; step <= 10; ++step)
            mouseMove(board, from.x, from.y + step * laneHeight / 10);
        mouseRelease(board, from.x, from.y + laneHeight);
        compare(ada.currentPhase, "offboarding");
        compare(TestSupport.stageMoves().length, 1);
    }

    // Two fingers drag two cards at once: each card lands where its own finger lets go, also when
    // the other finger moved last.
    function test_twoFingersDropEachAtItsOwnPoint() {
        const ada = add("Ada", "acclimation", -1, 1);
        const bo = add("Bo", "acclimation", -1, 2);
        const view = makeBoard();
        const board = findChild(view, "board");
        const cells = cardsOf(view, 1);
        const a = cells[0].mapToItem(board, cells[0].width / 2, cells[0].height / 2);
        const b = cells[1].mapToItem(board, cells[1].width / 2, cells[1].height / 2);
        const laneHeight = board.height / 5;
        const touch = touchEvent(board);
        touch.press(0, board, a.x, a.y).press(1, board, b.x, b.y).commit();
        // Ada one lane down (active), Bo two (cooldown); Bo's finger moves last.
        for (let step = 1; step <= 10; ++step)
            touch.move(0, board, a.x, a.y + step * laneHeight / 10).move(1, board, b.x, b.y + step * 2 * laneHeight / 10).commit();
        touch.stationary(0).move(1, board, b.x + 10, b.y + 2 * laneHeight).commit();
        touch.release(0, board, a.x, a.y + laneHeight).stationary(1).commit();
        compare(ada.currentPhase, "active");
        compare(bo.currentPhase, "acclimation");
        touch.release(1, board, b.x + 10, b.y + 2 * laneHeight).commit();
        compare(bo.currentPhase, "cooldown");
        verify(!findChild(view, "dragPreview").visible);
        compare(view.controller.draggedParticipant, null);
    }

    // A long press puts the card into edit mode; a tap on the board outside the cards ends it.
    function test_longPressEntersEditMode() {
        add("Ada", "preparation", -1, 1);
        const view = makeBoard();
        const cell = cardsOf(view, 0)[0];
        mousePress(cell, cell.width / 2, cell.height / 2);
        tryVerify(() => findChild(cell, "deleteControl") !== null, 10000);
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
        waitForCards(view, 4, 0);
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

    // The runner stands in the board's place, made for the chosen participant and slot; its exit
    // brings the board back and removes it.
    function test_runnerExitReturnsToTheBoard() {
        const ada = add("Ada", "acclimation", -1, 1);
        const view = makeBoard({
                "questionnaireRunner": runnerStub
            });
        const runnerSlot = findChild(view, "questionnaireRunnerSlot");
        view.controller.startQuestionnaire(ada, "q2");
        verify(!view.showsBoard);
        verify(!findChild(view, "boardScreen").visible);
        const runner = runnerSlot.runner;
        verify(runner);
        compare(runner.slot, "q2");
        compare(runner.existingParticipant, ada);
        compare(runner.isTestMode, false);
        compare(runner.width, view.width);
        compare(runner.height, view.height);
        runner.exit();
        verify(view.showsBoard);
        verify(!view.controller.showsQuestionnaire);
        compare(runnerSlot.runner, null);
        verify(findChild(view, "boardScreen").visible);
        tryVerify(() => runnerSlot.children.length === 0);
        // The board can open it again.
        view.controller.startQuestionnaire(ada, "q3");
        verify(runnerSlot.runner);
        compare(runnerSlot.runner.slot, "q3");
    }

    // The real runner: its close button (no device, so no report to wait for) leaves it and the
    // board is back with its cards.
    function test_closingTheRunnerReturnsToTheBoard() {
        TestSupport.cacheQuestions("q1", JSON.stringify([{
                        "id": "A",
                        "text": "A?",
                        "type": "open"
                    }]));
        const ada = add("Ada", "preparation", -1, 1);
        const view = makeBoard({
                "questionnaireRunner": realRunner
            });
        view.controller.startQuestionnaire(ada, "q1");
        const runner = findChild(view, "questionnaireRunnerSlot").runner;
        verify(runner);
        let close = null;
        tryVerify(() => (close = findChild(runner, "closeQuestionnaire")) !== null);
        waitForRendering(runner);
        mouseClick(close);
        tryVerify(() => view.showsBoard);
        verify(!view.controller.showsQuestionnaire);
        compare(findChild(view, "questionnaireRunnerSlot").runner, null);
        compare(cardsOf(view, 0).length, 1);
        TestSupport.clearQuestionnaireCache();
    }

    // The cells a lane has made (a full lane makes those in and near its view only).
    function madeCells(view, phase) {
        return cardsOf(view, phase).filter(cell => cell !== null);
    }

    // A lane with more cards than it shows: twenty in the onboarding lane.
    function makeFullLane() {
        const participants = [];
        for (let i = 0; i < 20; ++i)
            participants.push(add("P" + (i < 10 ? "0" : "") + i, "preparation", -1, i + 1));
        const view = makeBoard();
        const list = findChild(lane(view, 0), "laneCards");
        verify(list.interactive);
        compare(list.highlightItem, null);
        return {
            "view": view,
            "list": list,
            "participants": participants
        };
    }

    // Moves the pressed mouse in small steps, as a hand does, from one point of `item` to another.
    function moveInSteps(item, fromX, fromY, toX, toY, steps) {
        for (let step = 1; step <= steps; ++step)
            mouseMove(item, fromX + (toX - fromX) * step / steps, fromY + (toY - fromY) * step / steps, 16);
    }

    // The wheel (over a card) and a flick beside the cards (over the title row) scroll a full
    // lane; neither opens a sheet nor starts a drag; a lane that fits keeps still.
    function test_fullLaneScrolls() {
        const lane0 = makeFullLane();
        const list = lane0.list;
        const view = lane0.view;
        const start = list.contentX;
        compare(start, -list.leftMargin);

        const cell = madeCells(view, 0)[2];
        const onCard = cell.mapToItem(list, cell.width / 2, cell.height / 2);
        mouseWheel(list, onCard.x, onCard.y, 0, -240);
        tryVerify(() => !list.moving);
        verify(list.contentX > start, "wheeled to " + list.contentX);
        mouseWheel(list, onCard.x, onCard.y, 0, 240 * 50);
        tryVerify(() => !list.moving);
        compare(list.contentX, start);

        const titleY = list.height - 8;
        mousePress(list, list.width - 100, titleY);
        moveInSteps(list, list.width - 100, titleY, list.width - 500, titleY, 10);
        mouseRelease(list, list.width - 500, titleY, Qt.LeftButton, Qt.NoModifier, 16);
        verify(list.contentX > start + 300, "flicked to " + list.contentX);
        tryVerify(() => !list.moving);

        verify(!view.controller.showStatusView);
        compare(view.controller.draggedParticipant, null);
        // A lane whose cards fit does not scroll.
        add("Carl", "active", -1, 1);
        verify(!findChild(lane(view, 2), "laneCards").interactive);
    }

    // In a full lane a press-and-move on a card drags the card, sideways first or not: the lane
    // stays where it was, the card lands in the lane it is dropped on, without a tap, a long
    // press or the settings card; also for a card scrolled under the left edge, dragged right.
    function test_dragWinsInAFullLane_data() {
        return [{
                "tag": "a card in view, moved sideways first in a quick sweep",
                "scrollTo": 0,
                "pressX": -1,
                "dx": -60,
                "steps": 3,
                "touch": false
            }, {
                "tag": "a finger on a card in view, moved sideways first",
                "scrollTo": 0,
                "pressX": -1,
                "dx": -60,
                "steps": 10,
                "touch": true
            }, {
                "tag": "a card under the left edge, moved right",
                "scrollTo": 700,
                "pressX": 12,
                "dx": 200,
                "steps": 10,
                "touch": false
            }];
    }

    function test_dragWinsInAFullLane(data) {
        const lane0 = makeFullLane();
        const list = lane0.list;
        const view = lane0.view;
        const board = findChild(view, "board");
        list.contentX = -list.leftMargin + data.scrollTo;
        const scrolled = list.contentX;
        waitForRendering(view);
        // The card under the press: in the middle of the lane, or the one at `pressX` of the board.
        const pressX = data.pressX >= 0 ? data.pressX : board.width / 2;
        const cell = madeCells(view, 0).find(c => {
                const left = c.mapToItem(board, 0, 0).x;
                return left <= pressX - 4 && pressX + 4 <= left + c.width;
            });
        verify(cell, "no card at " + pressX);
        const participant = cell.participant;
        const startPoint = cell.mapToItem(board, 0, cell.height / 2);
        const y = startPoint.y;
        const laneHeight = board.height / 5;
        // By mouse or by finger: the same path.
        const pointer = {
            "press": (x, y) => data.touch ? touchEvent(board).press(0, board, x, y).commit() : mousePress(board, x, y),
            "move": (x, y) => data.touch ? touchEvent(board).move(0, board, x, y).commit() : mouseMove(board, x, y, 16),
            "release": (x, y) => data.touch ? touchEvent(board).release(0, board, x, y).commit() : mouseRelease(board, x, y, Qt.LeftButton, Qt.NoModifier, 16)
        };
        const moveInSteps = (fromX, fromY, toX, toY, steps) => {
            for (let step = 1; step <= steps; ++step)
                pointer.move(fromX + (toX - fromX) * step / steps, fromY + (toY - fromY) * step / steps);
        };
        pointer.press(pressX, y);
        // Sideways first (a quick sweep moves further between two events than the lane's own
        // threshold), then down into the next lane.
        moveInSteps(pressX, y, pressX + data.dx, y, data.steps);
        compare(view.controller.draggedParticipant, participant);
        compare(list.contentX, scrolled);
        moveInSteps(pressX + data.dx, y, pressX + data.dx, y + laneHeight, 10);
        compare(list.contentX, scrolled);
        verify(findChild(view, "dragPreview").visible);
        pointer.release(pressX + data.dx, y + laneHeight);
        compare(participant.currentPhase, "acclimation");
        compare(list.contentX, scrolled);
        verify(!list.moving);
        verify(!view.controller.showStatusView);
        verify(!SettingsPresenter.isPresented);
        verify(!findChild(waitForCards(view, 1, 1)[0], "deleteControl"));
        // The lane scrolls again once the card is let go.
        verify(list.interactive);
    }

    // --- The lane buttons beside full lanes ---

    readonly property var stages: ["preparation", "acclimation", "active", "cooldown", "offboarding"]

    // A lane of `count` participants, each on a device of its own (so that a lane button's
    // request would reach the service double), on a board whose presentation timer sleeps on the
    // manual clock. Returns the board, the lane's list and its button.
    function makeLaneWithButton(phase, count) {
        TestSupport.useManualClock();
        for (let i = 0; i < count; ++i)
            add("P" + (i < 10 ? "0" : "") + i, stages[phase], i + 1, i + 1);
        const view = makeBoard();
        const list = findChild(lane(view, phase), "laneCards");
        tryVerify(() => madeCells(view, phase).length > 0);
        const button = findChild(view, phase === 2 ? "startPresentingButton" : "startRestingButton");
        verify(button);
        verify(button.visible);
        verify(button.enabled);
        return {
            "view": view,
            "board": findChild(view, "board"),
            "list": list,
            "button": button
        };
    }

    // An item's rectangle in the coordinates of `target`.
    function rectIn(item, target) {
        const origin = item.mapToItem(target, 0, 0);
        return {
            "left": origin.x,
            "top": origin.y,
            "right": origin.x + item.width,
            "bottom": origin.y + item.height
        };
    }

    function contains(rect, x, y) {
        return rect.left <= x && x <= rect.right && rect.top <= y && y <= rect.bottom;
    }

    // Scrolls a full lane to its end with the wheel, over its title strip, where no card is.
    function scrollToEnd(list) {
        verify(list.interactive);
        mouseWheel(list, list.width / 2, list.height - 8, 0, -240 * 50);
        tryVerify(() => !list.moving);
        verify(list.atXEnd, "scrolled to " + list.contentX);
    }

    function closeStatusSheet(view) {
        const sheet = findChild(view, "statusSheet");
        sheet.close();
        tryVerify(() => !sheet.visible);
        verify(!view.controller.showStatusView);
    }

    function verifyNothingSentToKorvix() {
        compare(TestSupport.presentationStarts(), 0, "a presentation was started");
        compare(TestSupport.recoveryTimerRequests(), 0, "a recovery timer was asked for");
    }

    // In a lane of twelve, the card drawn where a lane button stands takes its own tap: the
    // active lane's card over the start-presenting button (which stands behind the cards), and
    // the cooldown lane's card where it shows above or below the start-resting button (which
    // stands in front of them). The sheet opens for that card, and nothing goes to Korvix.
    function test_cardAtALaneButtonTakesItsTap_data() {
        return [{
                "tag": "active lane, a click on a card over the button",
                "phase": 2,
                "where": "over",
                "touch": false
            }, {
                "tag": "active lane, a finger on a card over the button",
                "phase": 2,
                "where": "over",
                "touch": true
            }, {
                "tag": "active lane, a card above the button",
                "phase": 2,
                "where": "above",
                "touch": false
            }, {
                "tag": "cooldown lane, a card above the button",
                "phase": 3,
                "where": "above",
                "touch": false
            }, {
                "tag": "cooldown lane, a card below the button",
                "phase": 3,
                "where": "below",
                "touch": false
            }];
    }

    function test_cardAtALaneButtonTakesItsTap(data) {
        const full = makeLaneWithButton(data.phase, 12);
        const view = full.view;
        const board = full.board;
        verify(full.list.interactive);
        const button = rectIn(full.button, board);
        // The card that covers the most of the button's width.
        const overlap = cell => {
            const r = rectIn(cell, board);
            return Math.min(r.right, button.right) - Math.max(r.left, button.left);
        };
        const cell = madeCells(view, data.phase).reduce((best, c) => overlap(c) > overlap(best) ? c : best);
        const card = rectIn(cell, board);
        verify(overlap(cell) > 20, "no card where the button stands");
        const x = (Math.max(card.left, button.left) + Math.min(card.right, button.right)) / 2;
        const y = data.where === "over" ? (button.top + button.bottom) / 2 : data.where === "above" ? (card.top + button.top) / 2 : (button.bottom + card.bottom) / 2;
        verify(contains(card, x, y));
        compare(contains(button, x, y), data.where === "over");

        if (data.touch)
            touchEvent(board).press(0, board, x, y).commit().release(0, board, x, y).commit();
        else
            mouseClick(board, x, y);
        const sheet = findChild(view, "statusSheet");
        tryVerify(() => sheet.opened);
        compare(view.controller.statusParticipant, cell.participant);
        verifyNothingSentToKorvix();
        compare(full.button.text, data.phase === 2 ? "Start presenting" : "Start resting");
    }

    // Scrolled to its end, the last card of a lane with a button stands clear of the button,
    // and takes its tap (the sheet), its long press (edit mode) and its drag (into the lane
    // above); nothing goes to Korvix but the stage move.
    function test_lastCardClearsTheLaneButton_data() {
        return [{
                "tag": "active lane",
                "phase": 2,
                "stageAbove": "anticipation"
            }, {
                "tag": "cooldown lane",
                "phase": 3,
                "stageAbove": "active"
            }];
    }

    function test_lastCardClearsTheLaneButton(data) {
        const full = makeLaneWithButton(data.phase, 12);
        const view = full.view;
        const board = full.board;
        scrollToEnd(full.list);
        let last = null;
        tryVerify(() => (last = full.list.itemAtIndex(11)) !== null);
        const participant = last.participant;
        compare(participant.name, "P11");
        const card = rectIn(last, board);
        const button = rectIn(full.button, board);
        verify(card.right <= button.left, "the last card ends at " + card.right + ", the button starts at " + button.left);
        verify(card.left >= 0 && card.right <= board.width);
        const x = (card.left + card.right) / 2;
        const y = (card.top + card.bottom) / 2;

        mouseClick(board, x, y);
        tryVerify(() => findChild(view, "statusSheet").opened);
        compare(view.controller.statusParticipant, participant);
        closeStatusSheet(view);

        mousePress(board, x, y);
        tryVerify(() => findChild(last, "deleteControl") !== null, 10000);
        verify(view.controller.isEditing(participant));
        mouseRelease(board, x, y);
        verify(!view.controller.showStatusView);

        const laneHeight = board.height / 5;
        mousePress(board, x, y);
        moveInSteps(board, x, y, x, y - laneHeight, 10);
        verify(findChild(view, "dragPreview").visible);
        compare(view.controller.draggedParticipant, participant);
        mouseRelease(board, x, y - laneHeight, Qt.LeftButton, Qt.NoModifier, 16);
        compare(participant.currentPhase, stages[data.phase - 1]);
        waitForCards(view, data.phase - 1, 1);
        const moves = TestSupport.stageMoves();
        compare(moves.length, 1);
        compare(moves[0].deviceId, 12);
        compare(moves[0].stage, data.stageAbove);
        verify(!view.controller.showStatusView);
        verifyNothingSentToKorvix();
    }

    // The lane buttons take taps where no card is: beside a lane's only card, past the last card
    // of a full lane scrolled to its end, and (the start-presenting button, behind the cards)
    // between two cards over it. Each starts its request for the lane's first participant.
    function test_laneButtonTakesTapsBesideTheCards_data() {
        return [{
                "tag": "start presenting beside the only card",
                "phase": 2,
                "count": 1,
                "where": "free"
            }, {
                "tag": "start resting beside the only card",
                "phase": 3,
                "count": 1,
                "where": "free"
            }, {
                "tag": "start presenting past the end of a full lane",
                "phase": 2,
                "count": 12,
                "where": "end"
            }, {
                "tag": "start resting past the end of a full lane",
                "phase": 3,
                "count": 12,
                "where": "end"
            }, {
                "tag": "start presenting between two cards over it",
                "phase": 2,
                "count": 12,
                "where": "gap"
            }];
    }

    function test_laneButtonTakesTapsBesideTheCards(data) {
        const full = makeLaneWithButton(data.phase, data.count);
        const view = full.view;
        const board = full.board;
        if (data.where === "end")
            scrollToEnd(full.list);
        const button = rectIn(full.button, board);
        let x = (button.left + button.right) / 2;
        const y = (button.top + button.bottom) / 2;
        const cards = madeCells(view, data.phase).map(cell => rectIn(cell, board));
        if (data.where === "gap") {
            // The middle of the first gap between two cards that lies over the button.
            cards.sort((a, b) => a.left - b.left);
            const gap = cards.findIndex((card, i) => i + 1 < cards.length && card.right > button.left + 10 && cards[i + 1].left < button.right - 10);
            verify(gap >= 0, "no gap between two cards over the button");
            x = (cards[gap].right + cards[gap + 1].left) / 2;
        }
        verify(contains(button, x, y));
        verify(!cards.some(card => contains(card, x, y)), "a card at the point");

        mouseClick(board, x, y);
        if (data.phase === 2) {
            tryVerify(() => TestSupport.presentationStarts() === 1);
            compare(view.controller.presentingParticipant.name, "P00");
        } else {
            tryVerify(() => TestSupport.recoveryTimerRequests() === 1);
        }
        verify(!view.controller.showStatusView);
        compare(TestSupport.stageMoves().length, 0);
    }
}
