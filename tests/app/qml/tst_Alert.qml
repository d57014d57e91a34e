import QtQuick
import QtTest
import Vantaline.Ui
import Vantaline.Test

TestCase {
    id: testCase
    name: "Alert"
    width: 800
    height: 600
    when: windowShown
    visible: true

    Component {
        id: alertComponent
        Alert {
            title: "Delete participant?"
            message: "Their answers stay on the host."
        }
    }

    SignalSpy {
        id: accepted
        signalName: "accepted"
    }
    SignalSpy {
        id: rejected
        signalName: "rejected"
    }
    SignalSpy {
        id: discarded
        signalName: "discarded"
    }
    SignalSpy {
        id: clickedIndex
        signalName: "buttonClicked"
    }

    readonly property var threeButtons: [{
            "text": "Cancel",
            "role": Alert.Cancel,
            "objectName": "cancel"
        }, {
            "text": "Delete",
            "role": Alert.Destructive,
            "objectName": "delete"
        }, {
            "text": "Keep",
            "role": Alert.Default,
            "objectName": "keep"
        }]

    function openAlert(buttons) {
        const alert = createTemporaryObject(alertComponent, testCase, buttons ? {
                "buttons": buttons
            } : {});
        verify(alert);
        for (const spy of [accepted, rejected, discarded, clickedIndex]) {
            spy.clear();
            spy.target = alert;
        }
        alert.open();
        tryCompare(alert, "opened", true);
        return alert;
    }

    function test_buttonRoles_data() {
        return [{
                "tag": "cancel",
                "button": "cancel",
                "index": 0,
                "signals": [0, 1, 0]
            }, {
                "tag": "destructive",
                "button": "delete",
                "index": 1,
                "signals": [0, 0, 1]
            }, {
                "tag": "default",
                "button": "keep",
                "index": 2,
                "signals": [1, 0, 0]
            }];
    }
    // Each button emits its index and its role's signal once, and closes the alert.
    function test_buttonRoles(data) {
        const alert = openAlert(threeButtons);
        mouseClick(findChild(alert, data.button));
        compare([accepted.count, rejected.count, discarded.count], data.signals);
        compare(clickedIndex.count, 1);
        compare(clickedIndex.signalArguments[0][0], data.index);
        tryCompare(alert, "visible", false);
    }

    // The signal comes while the alert is still open, so that its content can still be read.
    function test_signalBeforeClosing() {
        const alert = openAlert();
        let openWhenAccepted = false;
        alert.accepted.connect(() => {
                openWhenAccepted = alert.opened;
            });
        mouseClick(findChild(alert, "alertButtons").children[0]);
        verify(openWhenAccepted);
        compare(accepted.count, 1);
    }

    function test_touch() {
        const alert = openAlert(threeButtons);
        const button = findChild(alert, "delete");
        touchEvent(button).press(0, button, 10, 10).commit();
        touchEvent(button).release(0, button, 10, 10).commit();
        compare(discarded.count, 1);
    }

    function test_escape_data() {
        return [{
                "tag": "with a cancel button",
                "buttons": [{
                        "text": "Cancel",
                        "role": Alert.Cancel
                    }, {
                        "text": "OK",
                        "role": Alert.Default
                    }],
                "closes": true
            }, {
                "tag": "without one",
                "buttons": [{
                        "text": "OK",
                        "role": Alert.Default
                    }],
                "closes": false
            }];
    }
    function test_escape(data) {
        const alert = openAlert(data.buttons);
        keyClick(Qt.Key_Escape);
        if (data.closes) {
            tryCompare(alert, "visible", false);
            compare(rejected.count, 1);
        } else {
            wait(50);
            verify(alert.visible);
            compare(rejected.count, 0);
        }
        compare(accepted.count, 0);
    }

    // A tap beside the alert neither closes it nor reaches what is under it.
    function test_modal() {
        let pressedBehind = 0;
        const behind = createTemporaryObject(buttonBehindComponent, testCase);
        behind.clicked.connect(() => pressedBehind++);
        const alert = openAlert(threeButtons);
        mouseClick(testCase, 10, 10);
        wait(50);
        verify(alert.visible);
        compare(pressedBehind, 0);
    }

    Component {
        id: buttonBehindComponent
        TextButton {
            text: "Behind"
        }
    }

    function test_layout_data() {
        return [{
                "tag": "one",
                "count": 1,
                "sideBySide": false
            }, {
                "tag": "two",
                "count": 2,
                "sideBySide": true
            }, {
                "tag": "three",
                "count": 3,
                "sideBySide": false
            }];
    }
    function test_layout(data) {
        const alert = openAlert(threeButtons.slice(0, data.count));
        const buttons = Array.from(findChild(alert, "alertButtons").children).filter(button => button.visible);
        compare(buttons.length, data.count);
        for (const button of buttons)
            verify(button.height >= Theme.minimumTouchTarget);
        if (data.count > 1) {
            const sameRow = buttons[0].y === buttons[1].y;
            compare(sameRow, data.sideBySide);
        }
        // In the given order.
        for (let i = 1; i < buttons.length; ++i)
            verify(buttons[i].x + buttons[i].y > buttons[i - 1].x + buttons[i - 1].y);
    }

    function test_accessibility() {
        const alert = openAlert(threeButtons);
        const popupItem = alert.contentItem.parent;
        compare(TestSupport.accessibleRole(popupItem), Accessible.Dialog);
        compare(TestSupport.accessibleName(popupItem), "Delete participant?");
        const button = findChild(alert, "delete");
        compare(TestSupport.accessibleRole(button), Accessible.Button);
        compare(TestSupport.accessibleName(button), "Delete");
        TestSupport.doAccessibleAction(button, "Press");
        compare(discarded.count, 1);
    }

    function test_textsArePlain() {
        const alert = openAlert();
        alert.title = "<b>Hi</b>";
        alert.message = "<i>there</i>";
        compare(findChild(alert, "alertTitle").text, "<b>Hi</b>");
        compare(findChild(alert, "alertTitle").textFormat, Text.PlainText);
        compare(findChild(alert, "alertMessage").text, "<i>there</i>");
        compare(findChild(alert, "alertMessage").textFormat, Text.PlainText);
    }
}
