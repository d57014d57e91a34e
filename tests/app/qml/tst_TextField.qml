import QtQuick
import QtTest
import Vantaline.Ui
import Vantaline.Test

TestCase {
    id: testCase
    name: "TextField"
    width: 800
    height: 600
    when: windowShown
    visible: true

    Component {
        id: fieldComponent
        TextField {
            x: 50
            y: 50
            width: 400
        }
    }

    SignalSpy {
        id: edits
        signalName: "textEdited"
    }

    function makeField(properties) {
        const field = createTemporaryObject(fieldComponent, testCase, properties || {});
        verify(field);
        edits.clear();
        edits.target = field;
        return field;
    }

    function type(text) {
        for (const c of text)
            keyClick(c);
    }

    function test_tapAndType() {
        const field = makeField({
                "placeholderText": "Name"
            });
        const placeholder = findChild(field, "fieldPlaceholder");
        verify(placeholder.visible);
        mouseClick(field);
        verify(field.activeFocus);
        type("Ann");
        compare(field.text, "Ann");
        compare(edits.count, 3);
        verify(!placeholder.visible);
        verify(field.height >= Theme.minimumTouchTarget);
    }

    function test_touchFocuses() {
        const field = makeField();
        touchEvent(field).press(0, field, 100, field.height / 2).commit();
        touchEvent(field).release(0, field, 100, field.height / 2).commit();
        verify(field.activeFocus);
    }

    function test_accessibleName_data() {
        return [{
                "tag": "label",
                "properties": {
                    "label": "Code",
                    "placeholderText": "AB12"
                },
                "name": "Code",
                "description": "AB12"
            }, {
                "tag": "placeholder only",
                "properties": {
                    "placeholderText": "Password"
                },
                "name": "Password",
                "description": ""
            }, {
                "tag": "markup stays text",
                "properties": {
                    "label": "<i>Code</i>"
                },
                "name": "<i>Code</i>",
                "description": ""
            }];
    }
    function test_accessibleName(data) {
        const field = makeField(data.properties);
        compare(TestSupport.accessibleRole(field), Accessible.EditableText);
        compare(TestSupport.accessibleName(field), data.name);
        compare(TestSupport.accessibleDescription(field), data.description);
        // The typed text is its value, not its name.
        field.text = "secret";
        compare(TestSupport.accessibleName(field), data.name);
        const label = findChild(field, "fieldLabel");
        compare(label.textFormat, Text.PlainText);
        compare(findChild(field, "fieldPlaceholder").textFormat, Text.PlainText);
    }

    Component {
        id: namedFieldComponent
        TextField {
            placeholderText: "Search"
            Accessible.name: "Find a participant"
        }
    }

    function test_explicitAccessibleName() {
        const field = createTemporaryObject(namedFieldComponent, testCase);
        compare(TestSupport.accessibleName(field), "Find a participant");
    }

    // Text set by assistive technology arrives in `text` without `textEdited()`.
    function test_textSetThroughAccessibility() {
        const field = makeField({
                "label": "Code"
            });
        TestSupport.setAccessibleValue(field, "XY99");
        compare(field.text, "XY99");
        compare(edits.count, 0);
    }

    // The label takes the leading room; the text starts after it, at the same place in fields
    // that share a label width.
    function test_labelLinesUp() {
        const age = makeField({
                "label": "Age",
                "labelWidth": 120
            });
        const firstName = createTemporaryObject(fieldComponent, testCase, {
                "y": 120,
                "label": "First name",
                "labelWidth": 120
            });
        verify(findChild(age, "fieldLabel").visible);
        compare(age.leftPadding, firstName.leftPadding);
        verify(age.leftPadding >= 120);
        const bare = createTemporaryObject(fieldComponent, testCase, {
                "y": 200
            });
        verify(!findChild(bare, "fieldLabel").visible);
        verify(bare.leftPadding < 20);
    }

    function test_passthroughs() {
        const field = makeField({
                "inputMethodHints": Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText,
                "echoMode": TextInput.Password,
                "maximumLength": 4,
                "placeholderText": "PIN"
            });
        verify(field.inputMethodHints & Qt.ImhDigitsOnly);
        verify(field.inputMethodHints & Qt.ImhNoPredictiveText);
        // Still found by its name.
        compare(TestSupport.accessibleName(field), "PIN");
        mouseClick(field);
        type("123456");
        compare(field.text, "1234");
        verify(field.displayText !== "1234");
    }

    function test_disabledTakesNoText() {
        const field = makeField({
                "enabled": false
            });
        mouseClick(field);
        type("abc");
        compare(field.text, "");
    }
}
