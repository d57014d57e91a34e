import QtQuick
import QtTest
import Vantaline.Queue
import Vantaline.Ui
import Vantaline.Test

// The participant status sheet with real mouse and keyboard input over the shared store and the
// service double: the name edited and saved, the avatar badge through the two dialogs to an
// emoji that the card shows before it is saved, the next questionnaire handed to the opener, and
// answers Korvix has not taken sent from their row. The emoji to choose from are drawn in colour;
// a host's huge name, code and alias are shown cut.
TestCase {
    id: testCase
    name: "StatusView"
    width: 1180
    height: 820
    when: windowShown
    visible: true

    Component {
        id: sheetComponent
        StatusView {
            anchors.fill: parent
        }
    }

    SignalSpy {
        id: nextSpy
        signalName: "nextQuestionnaire"
    }

    SignalSpy {
        id: closeSpy
        signalName: "closeRequested"
    }

    function init() {
        TestSupport.removeParticipants();
    }

    function cleanupTestCase() {
        TestSupport.removeParticipants();
    }

    function makeSheet(participant) {
        const view = createTemporaryObject(sheetComponent, testCase, {
                "participant": participant
            });
        verify(view);
        waitForRendering(view);
        nextSpy.target = view;
        nextSpy.clear();
        closeSpy.target = view;
        closeSpy.clear();
        return view;
    }

    function test_headingsAndRows() {
        const ada = TestSupport.addParticipant("Ada", "", "transparent");
        TestSupport.placeParticipant(ada, "acclimation", -1, 1);
        const view = makeSheet(ada);
        compare(findChild(view, "deviceHeading").text, "Device name: No device assigned");
        verify(findChild(view, "participantHeading").text.startsWith("Participant id: "));
        compare(findChild(view, "participantNameText").text, "Participant name: Ada");
        tryCompare(view.controller, "nextQuestionnaireText", "Start Questionnaire 2");
    }

    function test_nameEditedAndSaved() {
        const ada = TestSupport.addParticipant("Ada", "", "transparent");
        const view = makeSheet(ada);
        mouseClick(findChild(view, "editNameButton"));
        const field = findChild(view, "participantNameField");
        tryVerify(() => field.visible && field.activeFocus);
        field.selectAll();
        keyClick(Qt.Key_Delete);
        verify(!findChild(view, "editNameButton").enabled);
        for (const character of "Bea")
            keyClick(character);
        compare(view.controller.editedParticipantName, "Bea");
        const save = findChild(view, "editNameButton");
        compare(save.text, "Save edit participant name");
        mouseClick(save);
        tryCompare(findChild(view, "editStatus"), "text", "Saved");
        compare(ada.name, "Bea");
        compare(findChild(view, "participantNameText").text, "Participant name: Bea");
    }

    function test_avatarDialogsChooseAnEmoji() {
        const ada = TestSupport.addParticipant("Ada", "", "red");
        const view = makeSheet(ada);
        const badge = findChild(view, "avatarBadge");
        compare(badge.text, "Edit participant picture or emoji");
        mouseClick(badge);
        const options = findChild(view, "avatarOptionsDialog");
        tryVerify(() => options.opened);
        // No camera cover given: no "Take photo".
        compare(options.buttons.length, 2);
        options.press(0); // "Choose emoji"
        const emojis = findChild(view, "emojiDialog");
        tryVerify(() => emojis.opened);
        mouseClick(findChild(emojis.contentItem, "emoji_6"));
        tryVerify(() => !emojis.visible);
        compare(view.controller.editedEmoji, view.controller.emojiChoices[6]);
        // The card shows the chosen emoji over the stored picture until it is saved.
        const card = findChild(view, "statusCard");
        verify(card.usesAvatarOverride);
        compare(badge.text, "Save participant picture or emoji");
        mouseClick(badge);
        tryCompare(view.controller, "participantEditStatus", "Saved");
        compare(ada.emoji, view.controller.emojiChoices[6]);
        compare(ada.pictureData, undefined);
    }

    function test_notSentAnswersSentOnce() {
        const ada = TestSupport.addParticipant("Ada", "", "transparent");
        TestSupport.placeParticipant(ada, "acclimation", 4, 1);
        TestSupport.linkUnsentAnswers(ada, "q1");
        TestSupport.answerSubmissions(true);
        TestSupport.holdSubmissions(true);
        const view = makeSheet(ada);
        const row = findChild(view, "participantStatusRow2");
        verify(row);
        compare(row.Accessible.name, "Questionnaire 1 not sent to Korvix");
        compare(findChild(view, "participantStatusRow1").item.symbol, "exclamationmark.triangle.fill");
        const send = findChild(row, "sendAnswersButton");
        verify(send.visible && send.enabled);
        compare(TestSupport.accessibleName(send), "Send answers of Questionnaire 1");
        const before = TestSupport.submissionCount();
        mouseClick(send);
        mouseClick(send);
        compare(TestSupport.submissionCount(), before + 1);
        // Going: the spinner, and no second press.
        tryVerify(() => !send.enabled && send.look.showsSpinner);
        TestSupport.releaseSubmissions();
        TestSupport.holdSubmissions(false);
        tryVerify(() => findChild(view, "participantStatusRow2") === null);
        compare(findChild(view, "participantStatusRow1").item.symbol, "checkmark.circle.fill");
        compare(ada.unsentQuestionnaireSlots.length, 0);
    }

    function test_closeAndNextQuestionnaire() {
        const ada = TestSupport.addParticipant("Ada", "", "transparent");
        const view = makeSheet(ada);
        const next = findChild(view, "nextQuestionnaireButton");
        tryVerify(() => next.enabled);
        mouseClick(next);
        compare(nextSpy.count, 1);
        compare(nextSpy.signalArguments[0][1], "q1");
        compare(closeSpy.count, 1);
        mouseClick(findChild(view, "statusCloseButton"));
        compare(closeSpy.count, 2);
    }

    // The emoji dialog draws its emoji in the colour emoji font, also those the text fonts have
    // black and white glyphs of.
    function test_emojiChoicesAreInColour() {
        const ada = TestSupport.addParticipant("Ada", "", "transparent");
        const view = makeSheet(ada);
        mouseClick(findChild(view, "avatarBadge"));
        const options = findChild(view, "avatarOptionsDialog");
        tryVerify(() => options.opened);
        options.press(options.buttons.findIndex(button => button.objectName === "chooseEmojiButton"));
        const emojis = findChild(view, "emojiDialog");
        tryVerify(() => emojis.opened);
        const choices = view.controller.emojiChoices;
        for (const emoji of ["\u{1F60E}", "\u{1F60A}", "\u{1F607}", "\u26A1\uFE0F", "\u{1F3A7}"]) {
            const button = findChild(emojis.contentItem, "emoji_" + choices.indexOf(emoji));
            verify(button, emoji);
            compare(button.font.family, Theme.emojiFamily);
            // Text drawn in magenta: a black and white glyph would be.
            button.tint = "#ff00ff";
            waitForRendering(button);
            const pixels = TestSupport.emojiPixels(button, "#ff00ff");
            verify(pixels.drawn > 150, emoji + " " + JSON.stringify(pixels));
            compare(pixels.inTextColour, 0, emoji + " " + JSON.stringify(pixels));
        }
    }

    // A host's megabyte of name, code and device alias: each heading and the name row show as
    // much as they can, and the name editor starts from what the row shows. The name being edited
    // stays whole until it is edited (saving the picture alone keeps it); an edit edits what is
    // shown.
    function test_hugeHostTextsAreCut() {
        const ada = TestSupport.addParticipant("n".repeat(1000000), "", "transparent");
        TestSupport.setParticipantCode(ada, "c".repeat(1000000));
        TestSupport.setDevice(ada, 7);
        TestSupport.publishDeviceWithAlias(7, "a".repeat(1000000));
        const view = makeSheet(ada);
        compare(findChild(view, "deviceHeading").text, "Device name: " + "a".repeat(400));
        compare(findChild(view, "participantHeading").text, "Participant id: " + "c".repeat(400));
        compare(findChild(view, "participantNameText").text, "Participant name: " + "n".repeat(400));
        mouseClick(findChild(view, "editNameButton"));
        const field = findChild(view, "participantNameField");
        tryVerify(() => field.visible);
        compare(field.text, "n".repeat(400));
        compare(view.controller.editedParticipantName.length, 1000000);
        field.forceActiveFocus();
        field.cursorPosition = field.length;
        keyClick(Qt.Key_Backspace);
        compare(view.controller.editedParticipantName, "n".repeat(399));
        compare(ada.name.length, 1000000);
        TestSupport.clearStatus();
    }
}
