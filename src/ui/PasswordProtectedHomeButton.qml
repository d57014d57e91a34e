import QtQuick
import Vantaline.Ui
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts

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

    // One of the alert's buttons, side by side under a hairline; the cancel one is bold.
    component AlertButton: AbstractButton {
        id: alertButton

        property bool isCancel: false

        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: Theme.minimumTouchTarget
        Accessible.onPressAction: alertButton.clicked()

        contentItem: PlainLabel {
            text: alertButton.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: Theme.blue
            font: Theme.font(Theme.textSize.body, alertButton.isCancel ? Font.DemiBold : Font.Normal)
        }

        background: Rectangle {
            color: alertButton.pressed ? Qt.rgba(0, 0, 0, 0.06) : "transparent"

            Rectangle {
                width: parent.width
                height: 1
                color: Theme.separator
            }

            Rectangle {
                visible: !alertButton.isCancel
                width: 1
                height: parent.height
                color: Theme.separator
            }
        }
    }

    Dialog {
        id: alert
        objectName: "homePasswordAlert"
        // Not drawn (the header is empty): the alert's accessible name.
        title: qsTr("Return to Home")
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        width: Theme.alertWidth
        modal: true
        visible: root.showAlert
        closePolicy: Popup.CloseOnEscape
        padding: 16
        topPadding: 20
        focus: true
        onClosed: {
            root.passwordInput = "";
            root.showAlert = false;
        }

        T.Overlay.modal: Rectangle {
            color: Theme.dimming
        }

        background: Rectangle {
            radius: Theme.alertCornerRadius
            color: Theme.systemBackground
        }

        header: null

        contentItem: ColumnLayout {
            spacing: 10

            PlainLabel {
                objectName: "homePasswordTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Return to Home")
                font: Theme.font(Theme.textSize.headline, Font.DemiBold)
            }

            PlainLabel {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: qsTr("Enter your password to return to the home screen.")
                font: Theme.font(Theme.textSize.footnote)
            }

            TextField {
                objectName: "homePasswordField"
                Layout.fillWidth: true
                Layout.topMargin: 6
                focus: true
                placeholderText: qsTr("Password")
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                text: root.passwordInput
                // Text set through accessibility arrives without textEdited.
                onTextChanged: root.passwordInput = text
                font: Theme.font(Theme.textSize.body)
                background: Rectangle {
                    implicitHeight: 36
                    radius: 6
                    color: Theme.systemBackground
                    border.color: Theme.separator
                }
            }
        }

        footer: RowLayout {
            spacing: 0

            AlertButton {
                objectName: "homePasswordCancel"
                text: qsTr("Cancel")
                isCancel: true
                onClicked: {
                    root.passwordInput = "";
                    alert.close();
                }
            }

            AlertButton {
                objectName: "homePasswordConfirm"
                text: qsTr("Confirm")
                onClicked: {
                    root.verifyHomePassword();
                    alert.close();
                }
            }
        }
    }
}
