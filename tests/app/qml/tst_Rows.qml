import QtQuick
import QtQuick.Templates as T
import QtTest
import Vantaline.Ui
import Vantaline.Test

// The rows that hold a choice: a tap anywhere on the row, a touch, Space or assistive
// technology's "Toggle" or "Press" flip it and say so; nothing does while disabled.
TestCase {
    id: testCase
    name: "Rows"
    width: 800
    height: 600
    when: windowShown
    visible: true

    Component {
        id: toggleRowComponent
        ToggleRow {
            x: 50
            y: 50
            width: 500
            text: "Sound"
        }
    }

    Component {
        id: checkRowComponent
        CheckRow {
            x: 50
            y: 50
            width: 500
            text: "Morning"
        }
    }

    SignalSpy {
        id: toggles
        signalName: "toggled"
    }

    function rows_data() {
        return [{
                "tag": "toggle row",
                "component": toggleRowComponent
            }, {
                "tag": "check row",
                "component": checkRowComponent
            }];
    }

    function makeRow(data, properties) {
        const row = createTemporaryObject(data.component, testCase, properties || {});
        verify(row);
        toggles.clear();
        toggles.target = row;
        return row;
    }

    function test_tapTogglesAnywhere_data() {
        return rows_data();
    }
    function test_tapTogglesAnywhere(data) {
        const row = makeRow(data);
        verify(!row.checked);
        // On the title, far from the switch or the mark.
        mouseClick(row, 30, row.height / 2);
        verify(row.checked);
        compare(toggles.count, 1);
        mouseClick(row, row.width - 30, row.height / 2);
        verify(!row.checked);
        compare(toggles.count, 2);
    }

    function test_touchToggles_data() {
        return rows_data();
    }
    function test_touchToggles(data) {
        const row = makeRow(data);
        touchEvent(row).press(0, row, 30, row.height / 2).commit();
        touchEvent(row).release(0, row, 30, row.height / 2).commit();
        verify(row.checked);
        compare(toggles.count, 1);
    }

    function test_keyboard_data() {
        return rows_data();
    }
    function test_keyboard(data) {
        const row = makeRow(data);
        keyClick(Qt.Key_Tab);
        verify(row.activeFocus);
        verify(row.visualFocus);
        keyClick(Qt.Key_Space);
        verify(row.checked);
        compare(toggles.count, 1);
    }

    function test_accessibility_data() {
        return [{
                "tag": "toggle row, toggle",
                "component": toggleRowComponent,
                "action": "Toggle"
            }, {
                "tag": "toggle row, press",
                "component": toggleRowComponent,
                "action": "Press"
            }, {
                "tag": "check row, toggle",
                "component": checkRowComponent,
                "action": "Toggle"
            }, {
                "tag": "check row, press",
                "component": checkRowComponent,
                "action": "Press"
            }];
    }
    function test_accessibility(data) {
        const row = makeRow(data);
        compare(TestSupport.accessibleRole(row), Accessible.CheckBox);
        compare(TestSupport.accessibleName(row), row.text);
        verify(!TestSupport.accessibleChecked(row));
        verify(TestSupport.accessibleActions(row).includes(data.action));
        TestSupport.doAccessibleAction(row, data.action);
        verify(row.checked);
        verify(TestSupport.accessibleChecked(row));
        compare(toggles.count, 1);
        TestSupport.doAccessibleAction(row, data.action);
        verify(!row.checked);
        compare(toggles.count, 2);
        compare(TestSupport.accessibleChildNames(row), []);
    }

    function test_disabled_data() {
        return rows_data();
    }
    function test_disabled(data) {
        const row = makeRow(data, {
                "enabled": false
            });
        mouseClick(row, 30, row.height / 2);
        row.forceActiveFocus();
        keyClick(Qt.Key_Space);
        TestSupport.doAccessibleAction(row, "Toggle");
        TestSupport.doAccessibleAction(row, "Press");
        verify(!row.checked);
        compare(toggles.count, 0);
    }

    function test_height_data() {
        return rows_data();
    }
    function test_height(data) {
        const row = makeRow(data);
        verify(row.height >= Theme.minimumTouchTarget);
        compare(findChild(row, "rowTitle").textFormat, Text.PlainText);
    }

    // The knob slides to the trailing end and the track turns green.
    function test_switchLooks() {
        const row = makeRow(rows_data()[0]);
        const track = findChild(row, "switchTrack");
        const knob = findChild(row, "switchKnob");
        verify(track.x + track.width <= row.width - Theme.rowPadding + 0.5);
        compare(knob.x, 2);
        mouseClick(row);
        tryCompare(knob, "x", track.width - knob.width - 2);
        tryVerify(() => Qt.colorEqual(track.color, Theme.green));
    }

    // The mark keeps its room while hidden, so the title does not move when it appears.
    function test_checkMark() {
        const row = makeRow(rows_data()[1]);
        const mark = findChild(row, "checkMark");
        const title = findChild(row, "rowTitle");
        const width = title.width;
        compare(mark.opacity, 0);
        mouseClick(row);
        compare(mark.opacity, 1);
        compare(title.width, width);
    }

    Component {
        id: groupComponent
        Item {
            property alias morning: morning
            property alias evening: evening
            T.ButtonGroup {
                id: group
            }
            CheckRow {
                id: morning
                width: 400
                text: "Morning"
                checked: true
                T.ButtonGroup.group: group
            }
            CheckRow {
                id: evening
                y: 60
                width: 400
                text: "Evening"
                T.ButtonGroup.group: group
            }
        }
    }

    // In a one-choice group the checked row stays checked however it is pressed; the other one
    // takes the check over.
    function test_oneChoiceGroup() {
        const group = createTemporaryObject(groupComponent, testCase);
        mouseClick(group.morning);
        verify(group.morning.checked);
        TestSupport.doAccessibleAction(group.morning, "Toggle");
        verify(group.morning.checked);
        TestSupport.doAccessibleAction(group.evening, "Press");
        verify(group.evening.checked);
        verify(!group.morning.checked);
        mouseClick(group.morning);
        verify(group.morning.checked);
        verify(!group.evening.checked);
    }
}
