import QtQuick
import QtTest
import Vantaline.Ui
import Vantaline.Questionnaires
import Vantaline.Test

// The runner's question area and answer controls, driven by touch and keys as a participant
// would: choice rows, "Other" fields, the slider, the text fields, the information button, the
// skip question and the end of a test run.
TestCase {
    id: testCase
    name: "ActualQuestionnaireView"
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

    SignalSpy {
        id: exits
        signalName: "exit"
    }

    function cleanup() {
        TestSupport.clearQuestionnaireCache();
        TestSupport.restoreClock();
    }

    // A runner over `questions` (document questions, cached as the slot's) or the built-in ones.
    function openRunner(properties, questions) {
        const slot = properties.slot || "q1";
        if (questions)
            TestSupport.cacheQuestions(slot, JSON.stringify(questions));
        const view = createTemporaryObject(viewComponent, testCase, properties);
        verify(view);
        exits.clear();
        exits.target = view;
        tryVerify(() => findChild(view, "questionArea") !== null);
        verify(view.controller.questionnaireToSave !== null);
        return view;
    }

    function find(view, objectName) {
        let item = null;
        tryVerify(() => (item = findChild(view, objectName)) !== null, 10000, objectName);
        return item;
    }

    // A finger's tap in the middle of an item, or at (x, y) in it.
    function tap(item, x, y) {
        const px = x === undefined ? item.width / 2 : x;
        const py = y === undefined ? item.height / 2 : y;
        touchEvent(item).press(0, item, px, py).commit();
        touchEvent(item).release(0, item, px, py).commit();
    }

    function type(text) {
        for (const c of text)
            keyClick(c);
    }

    function test_multipleChoiceRowsAndOtherField() {
        const view = openRunner({}, [{
                    "id": "sport",
                    "text": "Which sports?",
                    "type": "multi-choice-open",
                    "options": ["Walking", "Other:"]
                }]);
        const controller = view.controller;
        const walking = find(view, "choice.Walking");
        compare(TestSupport.accessibleRole(walking), Accessible.CheckBox);
        compare(TestSupport.accessibleName(walking), "Walking");
        verify(walking.height >= Theme.minimumTouchTarget);
        tap(walking);
        compare(controller.draftSelectedOptions, ["Walking"]);
        verify(TestSupport.accessibleChecked(walking));
        compare(findChild(walking, "choiceSymbol").name, "checkmark.square.fill");

        // "Other:" opens its field, which takes typed text for that option.
        const other = find(view, "choice.Other:");
        tap(other);
        const field = find(view, "open-field-sport-Other:");
        const input = findChild(field, "answerInput");
        compare(TestSupport.accessibleName(input), "Please specify...");
        tap(input);
        tryVerify(() => input.activeFocus);
        type("tennis");
        compare(controller.draftOpenTexts["Other:"], "tennis");
        verify(controller.isCurrentPageAnswered);
        compare(controller.openFieldScrollTarget, "open-field-sport-Other:");

        // Deselected: the field and its text go; chosen again, the field is empty.
        tap(other);
        tryVerify(() => findChild(view, "open-field-sport-Other:") === null);
        verify(controller.draftOpenTexts["Other:"] === undefined);
        tap(other);
        compare(findChild(find(view, "open-field-sport-Other:"), "answerInput").text, "");
    }

    function test_singleChoiceOtherField() {
        const view = openRunner({}, [{
                    "id": "hair",
                    "text": "Hair sample?",
                    "type": "constrained-choice-open",
                    "options": ["No", "Other"]
                }]);
        const controller = view.controller;
        const other = find(view, "choice.Other");
        compare(TestSupport.accessibleRole(other), Accessible.RadioButton);
        tap(other);
        compare(controller.draftAnswer, "Other");
        compare(findChild(other, "choiceSymbol").name, "largecircle.fill.circle");
        const input = findChild(find(view, "open-field-hair-Other"), "answerInput");
        tap(input);
        tryVerify(() => input.activeFocus);
        type("later");
        compare(controller.draftOpenText, "later");

        tap(find(view, "choice.No"));
        compare(controller.draftAnswer, "No");
        compare(controller.draftOpenText, "");
        tryVerify(() => findChild(view, "open-field-hair-Other") === null);
        compare(findChild(other, "choiceSymbol").name, "circle");
    }

    function test_sliderDrag_data() {
        // The built-in scales: q1's 1 to 5, q2's -5 to 5. The fraction of the usable width
        // (the track less 14 points at either end) where the finger lands.
        return [{
                "tag": "middle of 1 to 5",
                "slot": "q1",
                "fraction": 0.5,
                "value": 3,
                "low": "not at all",
                "high": "very much"
            }, {
                "tag": "left end of -5 to 5",
                "slot": "q2",
                "fraction": -0.1,
                "value": -5,
                "low": "very relaxed",
                "high": "very nervous"
            }, {
                "tag": "right end of -5 to 5",
                "slot": "q2",
                "fraction": 1.2,
                "value": 5,
                "low": "very relaxed",
                "high": "very nervous"
            }, {
                "tag": "a quarter of -5 to 5 rounds away from zero",
                "slot": "q2",
                "fraction": 0.25,
                "value": -3,
                "low": "very relaxed",
                "high": "very nervous"
            }];
    }

    function test_sliderDrag(data) {
        const view = openRunner({
                "slot": data.slot
            });
        const controller = view.controller;
        const area = find(view, "rangeTouchArea");
        compare(find(view, "rangeLowLabel").text, data.low);
        compare(find(view, "rangeHighLabel").text, data.high);
        verify(area.height >= Theme.minimumTouchTarget);
        verify(!controller.isCurrentPageAnswered);

        // Down near the opposite end, then a drag that lands on the value.
        const usable = area.width - 28;
        const startX = data.value > 0 ? 20 : area.width - 20;
        const endX = Math.max(1, Math.min(area.width - 1, 14 + data.fraction * usable));
        const y = area.height / 2;
        touchEvent(area).press(0, area, startX, y).commit();
        verify(controller.isCurrentPageAnswered);
        for (let step = 1; step <= 8; ++step)
            touchEvent(area).move(0, area, startX + (endX - startX) * step / 8, y).commit();
        touchEvent(area).release(0, area, endX, y).commit();
        compare(controller.draftRangeValue, data.value);
        compare(find(view, "rangeReadout").text, String(data.value));
        compare(find(view, "rangeSlider").value, data.value);
    }

    function test_typeIntoOpenField() {
        const view = openRunner({}, [{
                    "id": "why",
                    "text": "Why <b>now</b>?",
                    "type": "textblock"
                }]);
        const controller = view.controller;
        const field = find(view, "answerField");
        const input = findChild(field, "answerInput");
        const underline = findChild(field, "answerUnderline");
        compare(TestSupport.accessibleName(input), "Your answer");
        verify(findChild(field, "answerPlaceholder").visible);
        tryCompare(underline, "height", 1);
        tap(input);
        tryVerify(() => input.activeFocus);
        type("Hi <i>");
        compare(controller.draftAnswer, "Hi <i>");
        compare(input.textFormat, TextEdit.PlainText);
        verify(!findChild(field, "answerPlaceholder").visible);
        tryCompare(underline, "height", 2);
        // The question's text is shown as written.
        const question = find(view, "questionText");
        compare(question.text, "Why <b>now</b>?");
        compare(question.textFormat, Text.PlainText);
    }

    function test_intakeNumberField() {
        const view = openRunner({
                "slot": "q0"
            });
        const controller = view.controller;
        controller.currentQuestion = 1;
        const field = find(view, "answerField");
        const input = findChild(field, "answerInput");
        compare(TestSupport.accessibleName(input), "Participant id");
        tap(input);
        tryVerify(() => input.activeFocus);
        type("12a");
        const message = findChild(field, "answerMessage");
        compare(controller.digitsOnlyValidationMessage, "\"a\" is not allowed. Use digits only.");
        tryCompare(message, "opacity", 1);
        compare(message.text, "\"a\" is not allowed. Use digits only.");
        compare(Qt.colorEqual(findChild(field, "answerUnderline").color, Theme.red), true);
        keyClick(Qt.Key_Backspace);
        compare(controller.draftAnswer, "12");
        tryCompare(message, "opacity", 0);
        verify(controller.isCurrentPageAnswered);
    }

    function test_infoButtonShowsTheExplanation() {
        const view = openRunner({}, [{
                    "id": "stress",
                    "text": "How stressed?",
                    "stem": "In the last month",
                    "infoBody": "Any pressure counts.",
                    "type": "range",
                    "range": [1, 5]
                }]);
        compare(find(view, "questionStem").text, "In the last month");
        const button = find(view, "questionInfoButton");
        compare(TestSupport.accessibleName(button), "More information");
        compare(TestSupport.accessibleDescription(button), "Shows an explanation for this question");
        compare(button.width >= Theme.minimumTouchTarget && button.height >= Theme.minimumTouchTarget, true, button.width + " x " + button.height);
        tap(button);
        const alert = findChild(view, "questionInfoAlert");
        tryCompare(alert, "opened", true);
        compare(alert.title, "More information:");
        compare(alert.message, "Any pressure counts.");
        mouseClick(alert.footer.children[0]);
        tryCompare(alert, "opened", false);
        verify(!view.controller.showsQuestionInfo);
    }

    function test_questionsWithoutControls_data() {
        return [{
                "tag": "section header",
                "question": {
                    "id": "part2",
                    "text": "Part two",
                    "type": "section-header"
                },
                "seal": false
            }, {
                "tag": "closing text",
                "question": {
                    "id": "textblock_end",
                    "text": "Thank you!",
                    "type": "open"
                },
                "seal": true
            }];
    }

    function test_questionsWithoutControls(data) {
        const view = openRunner({}, [data.question]);
        const area = find(view, "answerArea");
        compare(area.item, null);
        compare(find(view, "closingSeal").visible, data.seal);
        verify(view.controller.isCurrentPageAnswered || data.seal);
    }

    function test_skipQuestionThenTestComplete() {
        const view = openRunner({
                "slot": "q2",
                "isTestMode": true
            });
        const controller = view.controller;
        controller.goToNextPage();
        const alert = findChild(view, "skipAlert");
        tryCompare(alert, "opened", true);
        compare(alert.title, "You have not answered this question, are you sure you want to skip this question and proceed?");
        mouseClick(findChild(alert, "skipCancel"));
        tryCompare(alert, "opened", false);
        compare(controller.currentQuestion, 0);

        controller.goToNextPage();
        tryCompare(alert, "opened", true);
        mouseClick(findChild(alert, "skipProceed"));
        compare(controller.currentQuestion, 1);
        tryCompare(alert, "visible", false);
        // The last page, answered by a touch: the run ends.
        tap(find(view, "rangeTouchArea"));
        controller.goToNextPage();
        const done = find(view, "testCompleteView");
        const close = findChild(done, "testCompleteClose");
        compare(TestSupport.accessibleName(close), "Close");
        tap(close);
        compare(exits.count, 1);
    }

    function test_emptyPageWhenNothingIsVisible() {
        const view = openRunner({}, [{
                    "id": "a",
                    "text": "A?",
                    "type": "open",
                    "dependencies": [{
                            "questionId": "missing",
                            "condition": {
                                "type": "equals",
                                "value": "x"
                            }
                        }]
                }]);
        compare(view.controller.visibleQuestionCount, 0);
        compare(find(view, "answerArea").item, null);
        // It says there is nothing to answer, and "Done" finishes.
        verify(find(view, "nothingToAnswer").visible);
        compare(find(view, "progressText").text, "");
        const next = find(view, "nextButton");
        compare(TestSupport.accessibleName(next), "Done");
        mouseClick(next);
        verify(find(view, "endingView"));
    }

    function twoOpenQuestions() {
        return [{
                "id": "a",
                "text": "First?",
                "type": "open",
                "section": "s1"
            }, {
                "id": "b",
                "text": "Second?",
                "type": "open"
            }];
    }

    function test_nextAndBackButtons() {
        const view = openRunner({}, twoOpenQuestions());
        const controller = view.controller;
        const next = find(view, "nextButton");
        const alert = findChild(view, "skipAlert");
        compare(TestSupport.accessibleName(next), "Next");
        compare(TestSupport.accessibleName(find(view, "backButton")), "Back");

        // Unanswered: Next asks; "Cancel" keeps the page and its draft.
        mouseClick(next);
        tryCompare(alert, "opened", true);
        compare(alert.title, "You have not answered this question, are you sure you want to skip this question and proceed?");
        mouseClick(findChild(alert, "skipCancel"));
        // The dimmed screen takes taps until the alert has faded out.
        tryCompare(alert, "visible", false);
        compare(controller.currentQuestion, 0);

        mouseClick(next);
        tryCompare(alert, "opened", true);
        mouseClick(findChild(alert, "skipProceed"));
        compare(controller.currentQuestion, 1);
        tryCompare(alert, "visible", false);
        compare(TestSupport.accessibleName(next), "Done");

        // Back stores the page; an answered page moves on without asking and loads what was stored.
        controller.draftAnswer = "typed";
        mouseClick(find(view, "backButton"));
        compare(controller.currentQuestion, 0);
        compare(controller.draftAnswer, "");
        controller.draftAnswer = "first";
        mouseClick(next);
        compare(controller.currentQuestion, 1);
        compare(controller.draftAnswer, "typed");
        verify(!alert.visible);
    }

    function test_backOnTheFirstPageLeaves() {
        const view = openRunner({}, twoOpenQuestions());
        mouseClick(find(view, "backButton"));
        tryCompare(exits, "count", 1);
    }

    function test_topBarAndFrame() {
        TestSupport.cacheSlot("en", "q1", JSON.stringify(twoOpenQuestions()), '"introText":"Welcome to the study","explainerMap":{"s1":"About the first section"}');
        const view = openRunner({});
        const close = find(view, "closeQuestionnaire");
        compare(TestSupport.accessibleName(close), "Close questionnaire");
        compare(find(view, "progressText").text, view.controller.progressText);
        compare(TestSupport.accessibleName(find(view, "languagePicker")), "Questionnaire language");
        const banner = find(view, "sectionBanner");
        verify(banner.visible);
        compare(banner.text, "About the first section");
        const intro = find(view, "introCard");
        verify(intro.visible);
        compare(intro.text, "Welcome to the study");
        const bar = find(view, "progressBar");
        compare(bar.fraction, 0.5);

        view.controller.proceedToNextPage();
        compare(bar.fraction, 1);
        verify(!banner.visible);
        tryCompare(intro, "visible", false);

        mouseClick(close);
        tryCompare(exits, "count", 1);
    }

    function test_languagePickerSwitchesTheTexts() {
        TestSupport.cacheSlot("nl", "q1", JSON.stringify([{
                        "id": "a",
                        "text": "Eerste vraag?",
                        "type": "open"
                    }]), "");
        TestSupport.cacheSlot("en", "q1", JSON.stringify([{
                        "id": "a",
                        "text": "First question?",
                        "type": "open"
                    }]), "");
        const view = openRunner({});
        const controller = view.controller;
        compare(controller.questionText, "First question?");
        const nl = find(view, "language.nl");
        compare(TestSupport.accessibleName(nl), "NL");
        compare(TestSupport.accessibleName(find(view, "language.en")), "EN");
        controller.draftAnswer = "typed";
        mouseClick(nl);
        compare(controller.questionnaireLanguage, "nl");
        compare(controller.questionText, "Eerste vraag?");
        compare(controller.draftAnswer, "typed");
        mouseClick(find(view, "language.en"));
        compare(controller.questionText, "First question?");
    }

    function test_homeButtonAsksForTheCode() {
        const view = openRunner({}, twoOpenQuestions());
        const home = find(view, "homeButton");
        mouseClick(home);
        const alert = findChild(home, "homePasswordAlert");
        tryCompare(alert, "opened", true);
        mouseClick(findChild(alert, "homePasswordCancel"));
        tryCompare(alert, "opened", false);
        compare(exits.count, 0);
    }

    function test_saveAnswersTwiceSubmitsOnce() {
        const participant = TestSupport.addParticipant("Ann", "", "");
        TestSupport.setDevice(participant, 7);
        const before = TestSupport.submissionCount();
        TestSupport.holdSubmissions(true);
        const view = openRunner({
                "existingParticipant": participant
            }, [{
                    "id": "a",
                    "text": "Only?",
                    "type": "open"
                }]);
        view.controller.draftAnswer = "x";
        mouseClick(find(view, "nextButton"));
        const ending = find(view, "endingView");
        const save = findChild(ending, "saveAnswers");
        compare(TestSupport.accessibleName(save), "Save answers");
        mouseClick(save);
        mouseClick(save);
        compare(TestSupport.submissionCount(), before + 1);
        compare(exits.count, 0); // the ending stays until the upload is done
        TestSupport.answerSubmissions(true);
        TestSupport.releaseSubmissions();
        TestSupport.holdSubmissions(false);
        tryCompare(exits, "count", 1);
        TestSupport.answerSubmissions(false);
        TestSupport.removeParticipants();
    }

    // The ending of a participant with a device, "Save answers" tapped while Korvix refuses.
    function failedEnding() {
        const participant = TestSupport.addParticipant("Ann", "", "");
        TestSupport.setDevice(participant, 7);
        TestSupport.answerSubmissions(false);
        const view = openRunner({
                "existingParticipant": participant
            }, [{
                    "id": "a",
                    "text": "Only?",
                    "type": "open"
                }]);
        view.controller.draftAnswer = "x";
        mouseClick(find(view, "nextButton"));
        const ending = find(view, "endingView");
        tap(findChild(ending, "saveAnswers"));
        tryCompare(view.controller, "submissionFailed", true);
        return ending;
    }

    function test_failedSaveSaysSoAndTriesAgain() {
        const before = TestSupport.submissionCount();
        const ending = failedEnding();
        const message = findChild(ending, "notSentMessage");
        verify(message.visible);
        compare(message.text, "Your answers are saved on this tablet, but they were not sent to Korvix. Check the connection to Korvix and try again.");
        compare(exits.count, 0);
        const button = find(ending, "tryAgain");
        compare(TestSupport.accessibleName(button), "Try again");
        verify(findChild(ending, "leaveWithoutSending").visible);

        // Work in progress on the button while the retry runs; a second tap sends nothing.
        TestSupport.holdSubmissions(true);
        TestSupport.answerSubmissions(true);
        tap(button);
        compare(TestSupport.submissionCount(), before + 2);
        compare(TestSupport.accessibleName(button), "Sending…");
        verify(!button.enabled);
        verify(findChild(ending, "sendingIndicator").visible);
        tap(button);
        compare(TestSupport.submissionCount(), before + 2);
        TestSupport.releaseSubmissions();
        TestSupport.holdSubmissions(false);
        tryCompare(exits, "count", 1);
        TestSupport.answerSubmissions(false);
        TestSupport.removeParticipants();
    }

    // The hours and minutes of `ms` in local time, as the ending shows when an attempt ended.
    function localHoursAndMinutes(ms) {
        const time = new Date(ms);
        return String(time.getHours()).padStart(2, "0") + ":" + String(time.getMinutes()).padStart(2, "0");
    }

    function test_successfulEndingKeepsTheSeal() {
        const view = openRunner({}, [{
                    "id": "a",
                    "text": "Only?",
                    "type": "open"
                }]);
        view.controller.draftAnswer = "x";
        mouseClick(find(view, "nextButton"));
        const ending = find(view, "endingView");
        verify(findChild(ending, "endingSeal").visible);
        verify(!findChild(ending, "notSentSymbol").visible);
        const heading = findChild(ending, "endingHeading");
        compare(heading.text, "All done, thanks!");
        compare(TestSupport.accessibleRole(heading), Accessible.Heading);
        compare(findChild(ending, "handBackMessage").text, "Please hand the device back to the researcher.");
        verify(!findChild(ending, "notSentMessage").visible);
        verify(!findChild(ending, "notSentAttempt").visible);
        verify(!findChild(ending, "leaveWithoutSending").visible);
        compare(TestSupport.accessibleName(findChild(ending, "saveAnswers")), "Save answers");
    }

    // A save that Korvix refuses leads with what happened; each failed "Try again" says so anew,
    // with the time the attempt ended, on screen and to assistive technology.
    function test_failedSaveLeadsWithWhatHappened() {
        TestSupport.useManualClock();
        // The manual clock's start.
        const start = 1700000000000;
        const ending = failedEnding();
        const seal = findChild(ending, "endingSeal");
        const warning = findChild(ending, "notSentSymbol");
        verify(!seal.visible);
        verify(warning.visible);
        compare(warning.name, "exclamationmark.triangle.fill");
        verify(Qt.colorEqual(warning.color, Theme.orange));
        compare(warning.size, seal.size);
        compare(warning.y, 0); // where the seal stands
        const heading = findChild(ending, "endingHeading");
        compare(heading.text, "Answers saved, not sent to Korvix");
        compare(TestSupport.accessibleRole(heading), Accessible.Heading);
        compare(TestSupport.accessibleName(heading), "Answers saved, not sent to Korvix");
        compare(findChild(ending, "handBackMessage").text, "Thank you! Please hand the device back to the researcher.");
        verify(findChild(ending, "notSentMessage").visible);
        const line = findChild(ending, "notSentAttempt");
        verify(line.visible);
        compare(line.text, "Not sent, tried at " + localHoursAndMinutes(start));
        compare(TestSupport.accessibleRole(line), Accessible.AlertMessage);
        compare(TestSupport.accessibleName(line), line.text);

        // "Try again" while Korvix still refuses: the line goes while the attempt runs and comes
        // back with the retry's own time.
        const button = find(ending, "tryAgain");
        TestSupport.advanceClock(60 * 1000);
        TestSupport.holdSubmissions(true);
        tap(button);
        tryCompare(button, "text", "Sending…");
        verify(!line.visible);
        TestSupport.advanceClock(60 * 1000);
        TestSupport.releaseSubmissions();
        TestSupport.holdSubmissions(false);
        tryCompare(line, "visible", true);
        const second = "Still not sent, tried at " + localHoursAndMinutes(start + 2 * 60 * 1000);
        compare(line.text, second);
        compare(TestSupport.accessibleName(line), second);
        compare(TestSupport.accessibleName(button), "Try again");

        // And once more, a minute on.
        TestSupport.advanceClock(60 * 1000);
        tap(button);
        const third = "Still not sent, tried at " + localHoursAndMinutes(start + 3 * 60 * 1000);
        tryCompare(line, "text", third);
        compare(TestSupport.accessibleName(line), third);
        verify(heading.text === "Answers saved, not sent to Korvix" && warning.visible);
        verify(findChild(ending, "leaveWithoutSending").visible);
        compare(exits.count, 0);
        TestSupport.removeParticipants();
    }

    function test_leaveAfterAFailedSave() {
        const ending = failedEnding();
        const leave = find(ending, "leaveWithoutSending");
        compare(TestSupport.accessibleName(leave), "Leave without sending");
        tap(leave);
        tryCompare(exits, "count", 1);
        TestSupport.removeParticipants();
    }

    // Opened from the picker or the board (no settings button given), the ending has its own.
    function test_endingHasASettingsButton() {
        const view = openRunner({}, [{
                    "id": "a",
                    "text": "Only?",
                    "type": "open"
                }]);
        view.controller.draftAnswer = "x";
        mouseClick(find(view, "nextButton"));
        const ending = find(view, "endingView");
        const slot = find(ending, "settingsButtonSlot");
        tryVerify(() => slot.item !== null);
        compare(TestSupport.accessibleName(slot.item), "Settings");
        verify(slot.item.visible);
    }
}
