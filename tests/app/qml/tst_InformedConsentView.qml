import QtQuick
import QtTest
import Vantaline.Consent
import Vantaline.Ui
import Vantaline.Test

// The consent form with real mouse input: ticking, typing, signing with a drag (the form holds
// still while the pen is down and for 0.15 s after), the checks' alerts and the signing screen.
TestCase {
    id: testCase
    name: "InformedConsentView"
    width: 1180
    height: 820
    when: windowShown
    visible: true

    Component {
        id: viewComponent
        InformedConsentView {
            width: testCase.width
            height: testCase.height
        }
    }

    function init() {
        TestSupport.useManualClock();
    }

    function cleanup() {
        TestSupport.restoreClock();
    }

    function makeView(properties) {
        const view = createTemporaryObject(viewComponent, testCase, properties || {});
        verify(view);
        // The statements wrap once laid out: the form's height settles with the first frames.
        waitForRendering(view);
        return view;
    }

    // Scrolls the form until the item is on screen (the e-mail's error line may still be fading
    // out, changing the form's height: scrolled again until the item stays in view).
    function bringIntoView(view, item) {
        const scroller = findChild(view, "consentScroll");
        tryVerify(() => {
            const top = item.mapToItem(scroller.contentItem, 0, 0).y;
            scroller.contentY = Math.max(0, Math.min(top - 100, scroller.contentHeight - scroller.height));
            const shown = item.mapToItem(scroller, 0, 0).y;
            return shown >= 0 && shown + item.height <= scroller.height;
        }, 5000, "scrolled into view");
        return scroller;
    }

    function tap(view, objectName) {
        const item = findChild(view, objectName);
        verify(item, objectName);
        bringIntoView(view, item);
        mouseClick(item);
    }

    // Types text into the focused field, key by key.
    function typeText(text) {
        for (const character of text)
            keyClick(character);
    }

    function answerAll(view, answer) {
        for (let id = 0; id < 5; ++id)
            tap(view, answer + "." + id);
    }

    function sign(view) {
        const pad = findChild(view, "signaturePad");
        bringIntoView(view, pad);
        mousePress(pad, 40, 150);
        for (let step = 1; step <= 10; ++step)
            mouseMove(pad, 40 + step * 30, 150 - (step % 2) * 60);
        mouseRelease(pad, 340, 150);
        TestSupport.advanceClock(150);
    }

    function test_tickRuleOnScreen() {
        const view = makeView();
        const controller = view.controller;
        tap(view, "yes.2");
        compare(controller.checkedItems, [2]);
        const yes = findChild(view, "yes.2");
        verify(TestSupport.accessibleChecked(yes));
        // Read with the statement it answers.
        compare(TestSupport.accessibleDescription(yes), controller.consentItems[2].text);
        tap(view, "no.2");
        compare(controller.checkedItems, []);
        compare(controller.declinedItems, [2]);
        verify(!TestSupport.accessibleChecked(yes));
        tap(view, "no.2");
        compare(controller.declinedItems, []);
        compare(TestSupport.accessibleName(yes), "Yes");
    }

    // A drag on the pad draws; the form does not scroll while the pen is down, nor until 0.15 s
    // after it lifts.
    function test_signingHoldsTheFormStill() {
        const view = makeView();
        const pad = findChild(view, "signaturePad");
        const scroller = bringIntoView(view, pad);
        const clear = findChild(view, "clearSignature");
        verify(!clear.enabled);
        const contentY = scroller.contentY;
        verify(contentY > 0);

        mousePress(pad, 60, 60);
        verify(view.isSigning);
        verify(!scroller.interactive);
        for (let step = 1; step <= 8; ++step)
            mouseMove(pad, 60 + step * 25, 60 + step * 15);
        compare(scroller.contentY, contentY);
        mouseRelease(pad, 260, 180);
        compare(scroller.contentY, contentY);
        verify(view.controller.hasSignature);
        verify(clear.enabled);
        verify(view.isSigning);
        TestSupport.advanceClock(149);
        verify(view.isSigning);
        TestSupport.advanceClock(1);
        verify(!view.isSigning);
        verify(scroller.interactive);

        // The same drag on the letter, away from the pad, scrolls the form.
        scroller.contentY = 0;
        const letter = findChild(view, "researcherLine");
        mouseDrag(letter, 10, 10, 0, -300);
        tryVerify(() => scroller.contentY > 0);

        tap(view, "clearSignature");
        verify(!view.controller.hasSignature);
        verify(!clear.enabled);
        verify(findChild(view, "signaturePad").drawing.isEmpty);
    }

    function test_emailErrorLine() {
        const view = makeView();
        const error = findChild(view, "emailError");
        verify(!view.controller.showsEmailError);
        findChild(view, "emailField").field.forceActiveFocus();
        typeText("a@");
        tryVerify(() => error.visible && error.opacity === 1);
        compare(error.text, "The email address is not valid.");
        typeText("b.c");
        compare(view.controller.email, "a@b.c");
        tryVerify(() => !error.visible);
    }

    // "Done" on an empty form names the first missing thing; closing the alert clears it.
    function test_doneTellsTheFirstFailure() {
        const view = makeView();
        tap(view, "doneButton");
        const alert = findChild(view, "consentAlert");
        tryVerify(() => alert.opened);
        compare(alert.title, "Informed consent");
        compare(alert.message, "You have not specified whether you consent to (some) of the terms. Please tick either yes or no to proceed.");
        mouseClick(findChild(alert, "consentAlertOK"));
        tryVerify(() => !alert.visible);
        compare(view.controller.alertMessage, "");
        // The empty e-mail field shows its error now that "Done" was tapped.
        verify(view.controller.showsEmailError);

        answerAll(view, "yes");
        tap(view, "no.0");
        tap(view, "doneButton");
        tryVerify(() => alert.opened);
        compare(alert.message, "The first two permissions are required for participation. Please tick yes for both to proceed.");
        mouseClick(findChild(alert, "consentAlertOK"));
        tryVerify(() => !alert.visible);
    }

    // Filled in and signed by mouse; without the letter, the PDF is saved and no mail is offered.
    function test_filledFormSavesWithoutTheLetter() {
        const view = makeView();
        view.controller.letterResource = ":/nowhere/letter.pdf";
        answerAll(view, "yes");
        const name = findChild(view, "fullNameField").field;
        bringIntoView(view, name);
        mouseClick(name);
        typeText("Ada Lovelace");
        const email = findChild(view, "emailField").field;
        mouseClick(email);
        typeText("ada@example.org");
        compare(view.controller.fullName, "Ada Lovelace");
        verify(!view.controller.isFormComplete);
        sign(view);
        verify(view.controller.isFormComplete);
        tap(view, "doneButton");
        const alert = findChild(view, "consentAlert");
        tryVerify(() => alert.opened);
        compare(alert.message, "Could not find the information letter PDF in the app bundle.");
    }

    // The signing screen behind a preview: it starts from the form's signature; "Cancel" keeps
    // the form's, "Done" hands the new one back.
    function test_signingScreen() {
        const view = makeView({
                "usesInlineSignaturePad": false
            });
        const preview = findChild(view, "signaturePreview");
        compare(TestSupport.accessibleName(preview), "Add signature");
        tap(view, "signaturePreview");
        verify(view.showSignatureCapture);
        const loader = findChild(view, "signatureCapture");
        tryVerify(() => loader.item !== null);
        const capture = loader.item;
        const clear = findChild(capture, "captureClear");
        verify(!clear.enabled);
        const pad = findChild(capture, "captureSignaturePad");
        mouseDrag(pad, 100, 100, 200, 80);
        TestSupport.advanceClock(150);
        verify(clear.enabled);
        verify(!view.controller.hasSignature);
        mouseClick(findChild(capture, "captureDone"));
        verify(!view.showSignatureCapture);
        verify(view.controller.hasSignature);
        compare(TestSupport.accessibleName(preview), "Edit signature");

        // Opened again it shows the form's signature; "Clear" then "Cancel" keeps it.
        mouseClick(preview);
        tryVerify(() => loader.item !== null);
        const again = loader.item;
        verify(!findChild(again, "captureSignaturePad").drawing.isEmpty);
        mouseClick(findChild(again, "captureClear"));
        verify(findChild(again, "captureSignaturePad").drawing.isEmpty);
        mouseClick(findChild(again, "captureCancel"));
        verify(!view.showSignatureCapture);
        verify(view.controller.hasSignature);

        // "Clear" then "Done" leaves the form unsigned.
        mouseClick(preview);
        tryVerify(() => loader.item !== null);
        mouseClick(findChild(loader.item, "captureClear"));
        mouseClick(findChild(loader.item, "captureDone"));
        verify(!view.controller.hasSignature);
    }
}
