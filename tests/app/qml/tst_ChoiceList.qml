import QtQuick
import QtTest
import Vantaline.Ui
import Vantaline.Questionnaires
import Vantaline.Test

// A question with hundreds of options: only the cards on screen (and a few beside them) are made,
// and a tap on a card still answers, also at the far end of the list.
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

    function cleanup() {
        TestSupport.clearQuestionnaireCache();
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
}
