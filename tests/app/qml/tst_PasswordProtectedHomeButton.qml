import QtQuick
import QtTest
import Vantaline.Ui
import Vantaline.Test

TestCase {
    id: testCase
    name: "PasswordProtectedHomeButton"
    width: 800
    height: 600
    when: windowShown
    visible: true

    property int homeCalls: 0

    // A destination's holder, as the root screen sets it up.
    Component {
        id: destinationComponent
        Item {
            property alias button: button
            anchors.fill: parent
            GoHomeKey.action: () => testCase.homeCalls++

            PasswordProtectedHomeButton {
                id: button
                objectName: "homeButton"
            }
        }
    }

    Component {
        id: looseButtonComponent
        PasswordProtectedHomeButton {
        }
    }

    function initTestCase() {
        verify(TestSupport.setHomeCode("4071"));
    }

    function init() {
        homeCalls = 0;
    }

    function makeButton(properties) {
        const holder = createTemporaryObject(destinationComponent, testCase);
        verify(holder);
        if (properties)
            Object.assign(holder.button, properties);
        return holder.button;
    }

    function alertOf(button) {
        return findChild(button, "homePasswordAlert");
    }

    function openAlert(button) {
        mouseClick(button);
        const alert = alertOf(button);
        tryCompare(alert, "opened", true);
        return alert;
    }

    function type(text) {
        for (const c of text)
            keyClick(c);
    }

    function press(button, name) {
        const target = findChild(alertOf(button), name);
        verify(target, name);
        mouseClick(target);
    }

    function test_alertTexts() {
        const button = makeButton();
        const alert = openAlert(button);
        verify(button.showAlert);
        compare(findChild(alert, "alertTitle").text, "Return to Home");
        const field = findChild(alert, "homePasswordField");
        compare(field.placeholderText, "Password");
        compare(field.echoMode, TextInput.Password);
        verify(field.inputMethodHints & Qt.ImhDigitsOnly);
    }

    function test_rightCodeGoesHome() {
        const button = makeButton();
        const alert = openAlert(button);
        type("4071");
        compare(button.passwordInput, "4071");
        press(button, "homePasswordConfirm");
        tryCompare(alert, "visible", false);
        compare(button.showAlert, false);
        tryCompare(testCase, "homeCalls", 1);
        // The next attempt starts empty.
        const again = openAlert(button);
        compare(findChild(again, "homePasswordField").text, "");
        compare(button.passwordInput, "");
    }

    function test_otherInputsStay_data() {
        return [{
                "tag": "wrong",
                "input": "4072"
            }, {
                "tag": "empty",
                "input": ""
            }, {
                "tag": "fifth digit",
                "input": "40710"
            }];
    }

    function test_otherInputsStay(data) {
        const button = makeButton();
        const alert = openAlert(button);
        type(data.input);
        compare(button.passwordInput, data.input);
        press(button, "homePasswordConfirm");
        tryCompare(alert, "visible", false);
        compare(button.passwordInput, "");
        wait(50);
        compare(homeCalls, 0);
    }

    // The field takes digits only: spaces, letters and signs typed among them are not taken.
    function test_onlyDigitsAreTaken_data() {
        return [{
                "tag": "leading space",
                "input": " 4071",
                "taken": "4071"
            }, {
                "tag": "trailing space",
                "input": "4071 ",
                "taken": "4071"
            }, {
                "tag": "letters and signs",
                "input": "4a0-7.1",
                "taken": "4071"
            }, {
                "tag": "nothing but letters",
                "input": "abc",
                "taken": ""
            }];
    }

    function test_onlyDigitsAreTaken(data) {
        const button = makeButton();
        openAlert(button);
        const field = findChild(alertOf(button), "homePasswordField");
        verify(field.inputMethodHints & Qt.ImhDigitsOnly);
        type(data.input);
        compare(button.passwordInput, data.taken);
    }

    function test_cancelClearsInput() {
        const button = makeButton();
        const alert = openAlert(button);
        type("40");
        press(button, "homePasswordCancel");
        tryCompare(alert, "visible", false);
        compare(button.passwordInput, "");
        compare(button.showAlert, false);
        wait(50);
        compare(homeCalls, 0);
    }

    // The house is read as "Home", the alert by its title and the field by its placeholder.
    function test_accessibility() {
        const button = makeButton();
        compare(TestSupport.accessibleRole(button), Accessible.Button);
        compare(TestSupport.accessibleName(button), "Home");
        TestSupport.doAccessibleAction(button, "Press");
        const alert = alertOf(button);
        tryCompare(alert, "opened", true);
        compare(TestSupport.accessibleRole(alert.contentItem.parent), Accessible.Dialog);
        compare(TestSupport.accessibleName(alert.contentItem.parent), "Return to Home");
        const field = findChild(alert, "homePasswordField");
        compare(TestSupport.accessibleName(field), "Password");
    }

    // A code filled in by assistive technology (no key pressed) is the one confirmed.
    function test_codeSetThroughAccessibility() {
        const button = makeButton();
        const alert = openAlert(button);
        TestSupport.setAccessibleValue(findChild(alert, "homePasswordField"), "4071");
        compare(button.passwordInput, "4071");
        TestSupport.doAccessibleAction(findChild(alert, "homePasswordConfirm"), "Press");
        tryCompare(alert, "visible", false);
        tryCompare(testCase, "homeCalls", 1);
    }

    // Return in the field does not confirm.
    function test_submittingFromTheKeyboardDoesNothing() {
        const button = makeButton();
        const alert = openAlert(button);
        type("4071");
        keyClick(Qt.Key_Return);
        wait(50);
        verify(alert.visible);
        compare(homeCalls, 0);
        compare(button.passwordInput, "4071");
    }

    // The confirm action runs first; home follows only once it has finished.
    function test_confirmActionIsAwaited() {
        let finish = null;
        let actionCalls = 0;
        const button = makeButton({
                "confirmAction": () => {
                    actionCalls++;
                    return new Promise(resolve => {
                        finish = resolve;
                    });
                }
            });
        const alert = openAlert(button);
        type("4071");
        press(button, "homePasswordConfirm");
        tryCompare(alert, "visible", false); // closes at once
        compare(actionCalls, 1);
        wait(100);
        compare(homeCalls, 0);
        finish();
        tryCompare(testCase, "homeCalls", 1);
    }

    function test_failingConfirmActionStillGoesHome() {
        const button = makeButton({
                "confirmAction": () => Promise.reject(new Error("no network"))
            });
        openAlert(button);
        type("4071");
        press(button, "homePasswordConfirm");
        tryCompare(testCase, "homeCalls", 1);
    }

    function test_wrongCodeSkipsConfirmAction() {
        let actionCalls = 0;
        const button = makeButton({
                "confirmAction": () => {
                    actionCalls++;
                }
            });
        openAlert(button);
        type("1234");
        press(button, "homePasswordConfirm");
        wait(50);
        compare(actionCalls, 0);
    }

    // Outside a destination the right code runs the action and the default way home does nothing.
    function test_outsideADestination() {
        let actionCalls = 0;
        const button = createTemporaryObject(looseButtonComponent, testCase, {
                "confirmAction": () => {
                    actionCalls++;
                }
            });
        openAlert(button);
        type("4071");
        press(button, "homePasswordConfirm");
        tryCompare(alertOf(button), "visible", false);
        compare(actionCalls, 1);
        wait(50);
        compare(homeCalls, 0);
    }
}
