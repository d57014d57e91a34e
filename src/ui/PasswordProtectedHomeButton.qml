import QtQuick
import QtQuick.Layouts
import Vantaline.Ui

// The way home from the screens handed to participants: a house button that first asks for the
// home code in an alert. After the right code it runs `confirmAction` (when given), waits for it
// when it returns a promise, and then goes home through GoHomeKey. A wrong or empty code does
// nothing but close the alert; every attempt starts with an empty field.
//     PasswordProtectedHomeButton { confirmAction: () => controller.reportClosed() }
SymbolButton {
    id: root

    // Run after the right code, before going home; may return a promise (or any thenable).
    property var confirmAction: null
    // View state.
    property bool showAlert: false
    property string passwordInput: ""

    symbol: "house"
    text: qsTr("Home")
    onClicked: showAlert = true

    function verifyHomePassword() {
        const isCorrect = controller.verifyHomePassword(passwordInput);
        passwordInput = "";
        if (isCorrect)
            confirmThenGoHome();
    }

    function confirmThenGoHome() {
        const action = root.confirmAction;
        let pending;
        try {
            pending = typeof action === "function" ? action() : undefined;
        } catch (error) {
            pending = undefined;
        }
        Promise.resolve(pending).catch(() => undefined).then(() => GoHomeKey.goHome());
    }

    PasswordProtectedHomeButtonController {
        id: controller
    }

    Alert {
        id: alert
        objectName: "homePasswordAlert"
        visible: root.showAlert
        title: qsTr("Return to Home")
        message: qsTr("Enter your password to return to the home screen.")
        buttons: [{
                "text": qsTr("Cancel"),
                "role": Alert.Cancel,
                "objectName": "homePasswordCancel"
            }, {
                "text": qsTr("Confirm"),
                "role": Alert.Default,
                "objectName": "homePasswordConfirm"
            }]
        onAccepted: root.verifyHomePassword()
        onRejected: root.passwordInput = ""
        onClosed: {
            root.passwordInput = "";
            root.showAlert = false;
        }

        TextField {
            objectName: "homePasswordField"
            Layout.fillWidth: true
            Layout.topMargin: 6
            focus: true
            placeholderText: qsTr("Password")
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
            // Digits only, so the number pad's code is all the field can hold.
            validator: RegularExpressionValidator {
                regularExpression: /[0-9]*/
            }
            text: root.passwordInput
            // Also when assistive technology sets the text, which emits no textEdited().
            onTextChanged: root.passwordInput = text
        }
    }
}
