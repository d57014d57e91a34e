import QtQuick
import QtTest
import Vantaline.Ui
import Vantaline.Questionnaires
import Vantaline.Test

// A question with hundreds of options: only the cards on screen (and a few beside them) are made,
// and a tap on a card still answers, also at the far end of the list. The intake's emoji are
// drawn in colour; a host's huge device alias is shown cut.
TestCase {
    id: testCase
    name: "ChoiceList"
    width: 1180
    height: 820
    when: windowShown
    visible: true

    Component {
        id: viewComponent
        ActualQuestionnaireView {
            width: testCase.width
            height: testCase.height
        }
    }

    Component {
        id: intakeComponent
        ActualQuestionnaireView {
            width: testCase.width
            height: testCase.height
            slot: "q0"
        }
    }

    function cleanup() {
        TestSupport.clearQuestionnaireCache();
        TestSupport.clearStatus();
    }

    function openRunner(type, count) {
        const options = [];
        for (let i = 0; i < count; ++i)
            options.push("Option " + i);
        TestSupport.cacheQuestions("q1", JSON.stringify([{
                        "id": "many",
                        "text": "Which one?",
                        "type": type,
                        "options": options
                    }]));
        const view = createTemporaryObject(viewComponent, testCase, {});
        verify(view);
        tryVerify(() => findChild(view, "questionArea") !== null);
        return view;
    }

    function find(view, objectName) {
        let item = null;
        tryVerify(() => (item = findChild(view, objectName)) !== null, 10000, objectName);
        return item;
    }

    function tap(item) {
        touchEvent(item).press(0, item, item.width / 2, item.height / 2).commit();
        touchEvent(item).release(0, item, item.width / 2, item.height / 2).commit();
    }

    // The option cards that exist now.
    function madeCards(rows) {
        let made = 0;
        const children = rows.contentItem.children;
        for (let i = 0; i < children.length; ++i) {
            if (children[i].modelData !== undefined)
                ++made;
        }
        return made;
    }

    function test_longListMakesOnlyWhatIsShown_data() {
        return [{
                "tag": "one answer",
                "type": "constrained-choice",
                "multiple": false
            }, {
                "tag": "several answers",
                "type": "multi-choice",
                "multiple": true
            }];
    }

    function test_longListMakesOnlyWhatIsShown(data) {
        const view = openRunner(data.type, 500);
        const controller = view.controller;
        const rows = find(view, "choiceRows");
        compare(rows.count, 500);
        compare(rows.highlightItem, null);
        // 820 points show some ten cards; the view keeps a few more beside them.
        tryVerify(() => madeCards(rows) > 5);
        verify(madeCards(rows) < 50, "cards made: " + madeCards(rows));

        tap(find(view, "choice.Option 2"));
        if (data.multiple)
            compare(controller.draftSelectedOptions, ["Option 2"]);
        else
            compare(controller.draftAnswer, "Option 2");

        // Scrolled to the end: the last cards are made, the first ones gone, and a tap answers.
        const area = find(view, "questionArea");
        verify(area.contentHeight > 500 * Theme.minimumTouchTarget);
        area.contentY = area.contentHeight - area.height;
        const last = find(view, "choice.Option 499");
        tryVerify(() => findChild(view, "choice.Option 2") === null);
        verify(madeCards(rows) < 50, "cards made: " + madeCards(rows));
        const onScreen = last.mapToItem(area, 0, 0).y;
        verify(onScreen >= 0 && onScreen + last.height <= area.height, "at " + onScreen);
        tap(last);
        if (data.multiple)
            compare(controller.draftSelectedOptions, ["Option 2", "Option 499"]);
        else
            compare(controller.draftAnswer, "Option 499");
    }

    // A short list is whole, as before.
    function test_shortListMakesEveryCard() {
        const view = openRunner("constrained-choice", 4);
        const rows = find(view, "choiceRows");
        tryCompare(rows, "count", 4);
        tryVerify(() => madeCards(rows) === 4, 10000, "cards made: " + madeCards(rows));
        tap(find(view, "choice.Option 3"));
        compare(view.controller.draftAnswer, "Option 3");
    }
    // Goes to the intake's page of question `id`.
    function toPage(controller, id) {
        for (let i = 0; i < controller.visibleQuestionCount; ++i) {
            controller.currentQuestion = i;
            if (controller.questionId === id) {
                controller.loadDrafts(i);
                return;
            }
        }
        fail("no page for " + id);
    }

    // The intake's emoji are drawn in the colour emoji font, also those the text fonts have black
    // and white glyphs of; the texts of other options are not.
    function test_intakeEmojiAreInColour() {
        TestSupport.publishDevices(1, 80);
        const view = createTemporaryObject(intakeComponent, testCase, {});
        verify(view);
        const controller = view.controller;
        tryVerify(() => controller.q0DeviceLabels.length === 1);
        toPage(controller, "intake_photo_consent");
        controller.draftAnswer = "No, they prefer an emoji";
        controller.saveCurrentAnswer();
        const consentText = findChild(find(view, "choice.No, they prefer an emoji"), "choiceText");
        verify(consentText.font.family !== Theme.emojiFamily);

        toPage(controller, "intake_emoji_choice");
        verify(controller.answerOptionsAreEmoji);
        const area = find(view, "questionArea");
        for (const emoji of ["\u{1F60E}", "\u{1F60A}", "\u{1F607}", "\u26A1\uFE0F", "\u{1F3A7}"]) {
            // The first ones show at the top, the others once scrolled to the end.
            area.contentY = controller.answerOptions.indexOf(emoji) < 9 ? 0 : area.contentHeight - area.height;
            const text = findChild(find(view, "choice." + emoji), "choiceText");
            const at = text.mapToItem(area, 0, 0).y;
            verify(at >= 0 && at + text.height <= area.height, emoji + " at " + at);
            compare(text.font.family, Theme.emojiFamily);
            // Text drawn in magenta: a black and white glyph would be.
            text.color = "#ff00ff";
            waitForRendering(text);
            const pixels = TestSupport.emojiPixels(text, "#ff00ff");
            verify(pixels.drawn > 40, emoji + " " + JSON.stringify(pixels));
            compare(pixels.inTextColour, 0, emoji + " " + JSON.stringify(pixels));
        }
    }

    // A device alias of a megabyte: its row shows as much as a row can, and a tap still chooses
    // that device.
    function test_intakeDeviceWithAHugeAlias() {
        TestSupport.publishDeviceWithAlias(7, "a".repeat(1000000));
        const view = createTemporaryObject(intakeComponent, testCase, {});
        verify(view);
        const controller = view.controller;
        tryVerify(() => controller.q0DeviceLabels.length === 1);
        compare(controller.q0DeviceLabels[0], "a".repeat(400));
        const row = find(view, "choice." + "a".repeat(400));
        compare(findChild(row, "choiceText").text, "a".repeat(400));
        tap(row);
        compare(controller.selectedQ0DeviceRow, 0);
    }
}
