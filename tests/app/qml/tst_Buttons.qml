import QtQuick
import QtTest
import Vantaline.Ui
import Vantaline.Test

// The app's buttons alike: a tap, a touch, Space, Return, Enter or assistive technology's
// "Press" activate them; nothing does while disabled; a press dragged away before its release
// does not; a tap leaves the keyboard focus where it was.
TestCase {
    id: testCase
    name: "Buttons"
    width: 800
    height: 600
    when: windowShown
    visible: true

    Component {
        id: textButtonComponent
        TextButton {
            x: 100
            y: 100
            text: "Start"
        }
    }

    Component {
        id: symbolButtonComponent
        SymbolButton {
            x: 100
            y: 100
            symbol: "house"
            text: "Home"
        }
    }

    Component {
        id: listRowComponent
        ListRow {
            x: 100
            y: 100
            width: 400
            text: "Anna"
        }
    }

    Component {
        id: fieldComponent
        TextField {
            x: 400
            y: 400
            label: "Code"
        }
    }

    SignalSpy {
        id: clicks
        signalName: "clicked"
    }

    function init() {
        clicks.clear();
        clicks.target = null;
    }

    function buttons_data() {
        return [{
                "tag": "plain text button",
                "component": textButtonComponent,
                "properties": {
                    "style": TextButton.Plain
                },
                "name": "Start"
            }, {
                "tag": "bordered text button",
                "component": textButtonComponent,
                "properties": {
                    "style": TextButton.Bordered
                },
                "name": "Start"
            }, {
                "tag": "prominent text button",
                "component": textButtonComponent,
                "properties": {
                    "style": TextButton.Prominent
                },
                "name": "Start"
            }, {
                "tag": "destructive text button",
                "component": textButtonComponent,
                "properties": {
                    "style": TextButton.Destructive,
                    "text": "Delete"
                },
                "name": "Delete"
            }, {
                "tag": "outlined text button with a symbol",
                "component": textButtonComponent,
                "properties": {
                    "style": TextButton.Outlined,
                    "symbol": "play.fill"
                },
                "name": "Start"
            }, {
                "tag": "symbol button",
                "component": symbolButtonComponent,
                "properties": {},
                "name": "Home"
            }, {
                "tag": "list row",
                "component": listRowComponent,
                "properties": {
                    "subtitle": "AB12",
                    "showsChevron": true
                },
                "name": "Anna",
                "role": Accessible.ListItem
            }];
    }

    function makeButton(data, extra) {
        const button = createTemporaryObject(data.component, testCase, Object.assign({}, data.properties, extra || {}));
        verify(button);
        clicks.target = button;
        return button;
    }

    function touchTap(item) {
        const x = item.width / 2;
        const y = item.height / 2;
        touchEvent(item).press(0, item, x, y).commit();
        touchEvent(item).release(0, item, x, y).commit();
    }

    function test_mouseClick_data() {
        return buttons_data();
    }
    function test_mouseClick(data) {
        const button = makeButton(data);
        mouseClick(button);
        compare(clicks.count, 1);
    }

    function test_touchTap_data() {
        return buttons_data();
    }
    function test_touchTap(data) {
        const button = makeButton(data);
        touchTap(button);
        compare(clicks.count, 1);
    }

    function test_keyboard_data() {
        return buttons_data();
    }
    // Tab reaches it and shows the focus ring; Space, Return and Enter each press it once.
    function test_keyboard(data) {
        const button = makeButton(data);
        const field = createTemporaryObject(fieldComponent, testCase);
        field.forceActiveFocus();
        keyClick(Qt.Key_Tab);
        verify(button.activeFocus);
        verify(button.visualFocus);
        keyClick(Qt.Key_Space);
        compare(clicks.count, 1);
        keyClick(Qt.Key_Return);
        compare(clicks.count, 2);
        keyClick(Qt.Key_Enter);
        compare(clicks.count, 3);
    }

    function test_accessibility_data() {
        return buttons_data();
    }
    function test_accessibility(data) {
        const button = makeButton(data);
        // A row of a list is read as a list item that can be pressed.
        const role = data.role === undefined ? Accessible.Button : data.role;
        compare(button.Accessible.role, role);
        compare(TestSupport.accessibleRole(button), role);
        compare(TestSupport.accessibleName(button), data.name);
        verify(TestSupport.accessibleActions(button).includes("Press"));
        verify(TestSupport.doAccessibleAction(button, "Press"));
        compare(clicks.count, 1);
        // Its own texts are not read a second time.
        compare(TestSupport.accessibleChildNames(button), []);
    }

    function test_disabled_data() {
        return buttons_data();
    }
    function test_disabled(data) {
        const button = makeButton(data, {
                "enabled": false
            });
        mouseClick(button);
        touchTap(button);
        button.forceActiveFocus();
        keyClick(Qt.Key_Space);
        keyClick(Qt.Key_Return);
        TestSupport.doAccessibleAction(button, "Press");
        compare(clicks.count, 0);
    }

    function test_dragAwayCancels_data() {
        return buttons_data();
    }
    // A finger that slides off the button before it lifts does not press it.
    function test_dragAwayCancels(data) {
        const button = makeButton(data);
        mousePress(button, button.width / 2, button.height / 2);
        verify(button.pressed);
        mouseMove(button, button.width + 60, button.height + 60);
        mouseRelease(button, button.width + 60, button.height + 60);
        verify(!button.pressed);
        compare(clicks.count, 0);
        touchEvent(button).press(0, button, button.width / 2, button.height / 2).commit();
        touchEvent(button).move(0, button, button.width + 60, button.height + 60).commit();
        touchEvent(button).release(0, button, button.width + 60, button.height + 60).commit();
        compare(clicks.count, 0);
    }

    function test_tapKeepsTheFieldFocused_data() {
        return buttons_data();
    }
    function test_tapKeepsTheFieldFocused(data) {
        const button = makeButton(data);
        const field = createTemporaryObject(fieldComponent, testCase);
        mouseClick(field);
        verify(field.activeFocus);
        mouseClick(button);
        compare(clicks.count, 1);
        verify(field.activeFocus);
        verify(!button.visualFocus);
    }

    function test_touchTarget_data() {
        return buttons_data();
    }
    function test_touchTarget(data) {
        const button = makeButton(data, {
                "text": "x"
            });
        verify(button.width >= Theme.minimumTouchTarget, button.width);
        verify(button.height >= Theme.minimumTouchTarget, button.height);
    }

    // Markup in a text is shown as written.
    function test_textIsPlain() {
        const button = makeButton(buttons_data()[0], {
                "text": "<b>Start</b>"
            });
        const label = findChild(button, "buttonText");
        compare(label.textFormat, Text.PlainText);
        compare(label.text, "<b>Start</b>");
        compare(TestSupport.accessibleName(button), "<b>Start</b>");
    }

    function test_textButtonStyles_data() {
        return [{
                "tag": "plain",
                "style": TextButton.Plain,
                "text": Theme.blue,
                "filled": false
            }, {
                "tag": "bordered",
                "style": TextButton.Bordered,
                "text": Theme.blue,
                "filled": true
            }, {
                "tag": "prominent",
                "style": TextButton.Prominent,
                "text": Theme.white,
                "filled": true
            }, {
                "tag": "destructive",
                "style": TextButton.Destructive,
                "text": Theme.red,
                "filled": true
            }, {
                "tag": "outlined",
                "style": TextButton.Outlined,
                "text": Theme.blue,
                "filled": true
            }, {
                "tag": "bordered in orange",
                "style": TextButton.Bordered,
                "tint": Theme.orange,
                "text": Theme.orange,
                "filled": true
            }, {
                "tag": "prominent in orange",
                "style": TextButton.Prominent,
                "tint": Theme.orange,
                "text": Theme.white,
                "filled": true
            }];
    }
    // As drawn: colours made from fractions may differ below what a pixel shows.
    function sameColor(a, b) {
        return String(a) === String(b);
    }

    function test_textButtonStyles(data) {
        const properties = {
            "style": data.style
        };
        if (data.tint !== undefined)
            properties.tint = data.tint;
        const button = createTemporaryObject(textButtonComponent, testCase, properties);
        verify(sameColor(findChild(button, "buttonText").color, data.text));
        compare(findChild(button, "buttonBackground").visible, data.filled);
        // An outline is drawn in the text's colour, on no fill.
        const background = findChild(button, "buttonBackground");
        compare(background.border.width > 0, data.style === TextButton.Outlined);
        if (data.style === TextButton.Outlined) {
            verify(sameColor(background.border.color, data.text));
            compare(background.color.a, 0);
        } else if (data.tint !== undefined) {
            verify(sameColor(Qt.rgba(background.color.r, background.color.g, background.color.b, 1), data.tint));
        }
        // Disabled, every style greys its text.
        button.enabled = false;
        verify(sameColor(findChild(button, "buttonText").color, Theme.tertiaryLabel));
    }

    // A symbol stands before the text in the text's colour; the two stay one group, centred,
    // and only the text gives way when room runs short. Without one, nothing changes.
    function test_textButtonSymbol() {
        const plain = createTemporaryObject(textButtonComponent, testCase, {
                "style": TextButton.Bordered
            });
        verify(!findChild(plain, "buttonSymbol").visible);
        compare(findChild(plain, "buttonText").leftPadding, 0);

        const button = createTemporaryObject(textButtonComponent, testCase, {
                "style": TextButton.Bordered,
                "symbol": "arrow.clockwise"
            });
        const icon = findChild(button, "buttonSymbol");
        const label = findChild(button, "buttonText");
        verify(icon.visible);
        verify(icon.isAvailable);
        compare(icon.size, button.font.pixelSize);
        compare(button.implicitWidth, plain.implicitWidth + icon.size + button.spacing);
        verify(sameColor(icon.color, label.color));

        button.width = 300;
        const iconX = icon.mapToItem(button, 0, 0).x;
        const textEnd = iconX + icon.size + button.spacing + label.contentWidth;
        fuzzyCompare(iconX, button.width - textEnd, 1);

        button.width = 90;
        verify(label.truncated);
        verify(icon.mapToItem(button, 0, 0).x >= button.leftPadding - 0.5);

        button.enabled = false;
        verify(sameColor(icon.color, Theme.tertiaryLabel));
    }

    function test_textButtonSymbolPlacement_data() {
        return [{
                "tag": "before the text, centred",
                "after": false,
                "alignment": Text.AlignHCenter
            }, {
                "tag": "after the text, centred",
                "after": true,
                "alignment": Text.AlignHCenter
            }, {
                "tag": "before the text, at the leading edge",
                "after": false,
                "alignment": Text.AlignLeft
            }];
    }
    function test_textButtonSymbolPlacement(data) {
        const button = createTemporaryObject(textButtonComponent, testCase, {
                "width": 300,
                "style": TextButton.Prominent,
                "symbol": "chevron.forward",
                "symbolAfterText": data.after,
                "horizontalAlignment": data.alignment
            });
        const icon = findChild(button, "buttonSymbol");
        const label = findChild(button, "buttonText");
        const groupWidth = icon.size + button.spacing + label.contentWidth;
        const groupX = data.alignment === Text.AlignHCenter ? (button.width - groupWidth) / 2 : button.leftPadding;
        const iconX = icon.mapToItem(button, 0, 0).x;
        fuzzyCompare(iconX, data.after ? groupX + groupWidth - icon.size : groupX, 1);
    }

    // The text wraps onto as many lines as it is given, then elides.
    function test_textButtonLines() {
        const button = createTemporaryObject(textButtonComponent, testCase, {
                "width": 150,
                "text": "Start the questionnaire of the second phase of the study",
                "maximumLineCount": 2
            });
        const label = findChild(button, "buttonText");
        compare(label.lineCount, 2);
        verify(label.truncated);
        verify(button.height >= label.implicitHeight);
        button.maximumLineCount = 1;
        compare(label.lineCount, 1);
    }

    function test_busy_data() {
        return [{
                "tag": "text button",
                "component": textButtonComponent,
                "properties": {
                    "symbol": "arrow.clockwise"
                },
                "symbol": "buttonSymbol"
            }, {
                "tag": "text button without a symbol",
                "component": textButtonComponent,
                "properties": {},
                "symbol": ""
            }, {
                "tag": "symbol button",
                "component": symbolButtonComponent,
                "properties": {},
                "symbol": "symbolIcon"
            }];
    }
    // While busy, a wheel turns where the symbol was; the button is still read by its name alone,
    // and the screen alone decides whether it can be used.
    function test_busy(data) {
        const button = makeButton(data, {
                "busy": true
            });
        const wheel = findChild(button, "busyIndicator");
        verify(wheel.visible);
        verify(wheel.running);
        if (data.symbol !== "")
            verify(!findChild(button, data.symbol).visible);
        compare(TestSupport.accessibleChildNames(button), []);
        mouseClick(button);
        compare(clicks.count, 1);
        button.busy = false;
        verify(!wheel.visible);
        if (data.symbol !== "")
            verify(findChild(button, data.symbol).visible);
    }

    function test_symbolButtonLooks() {
        const button = createTemporaryObject(symbolButtonComponent, testCase, {
                "symbolColor": Theme.red,
                "symbolSize": 60
            });
        const icon = findChild(button, "symbolIcon");
        compare(icon.name, "house");
        verify(icon.isAvailable);
        verify(sameColor(icon.color, Theme.red));
        compare(icon.size, 60);
        // A symbol larger than the touch target widens it.
        compare(button.width, 60);
        compare(button.height, 60);
        button.symbolSize = 22;
        compare(button.width, Theme.minimumTouchTarget);
    }

    function test_listRowParts_data() {
        return [{
                "tag": "title only",
                "properties": {},
                "shown": ["rowTitle"],
                "hidden": ["rowSubtitle", "rowSymbol", "rowDetail", "rowChevron"],
                "description": ""
            }, {
                "tag": "everything",
                "properties": {
                    "subtitle": "AB12",
                    "symbol": "person.3.sequence",
                    "detail": "Waiting",
                    "showsChevron": true
                },
                "shown": ["rowTitle", "rowSubtitle", "rowSymbol", "rowDetail", "rowChevron"],
                "hidden": [],
                "description": "AB12, Waiting"
            }, {
                "tag": "detail only",
                "properties": {
                    "detail": "3"
                },
                "shown": ["rowTitle", "rowDetail"],
                "hidden": ["rowSubtitle", "rowSymbol", "rowChevron"],
                "description": "3"
            }];
    }
    function test_listRowParts(data) {
        const row = createTemporaryObject(listRowComponent, testCase, data.properties);
        for (const name of data.shown)
            verify(findChild(row, name).visible, name);
        for (const name of data.hidden)
            verify(!findChild(row, name).visible, name);
        compare(TestSupport.accessibleDescription(row), data.description);
        verify(row.height >= Theme.minimumTouchTarget);
    }

    // The separator starts under the title, after the symbol when there is one, and the last
    // row of a card has none.
    function test_listRowSeparator() {
        const row = createTemporaryObject(listRowComponent, testCase, {
                "symbol": "house"
            });
        const separator = findChild(row, "rowSeparator");
        const title = findChild(row, "rowTitle");
        verify(separator.visible);
        fuzzyCompare(separator.mapToItem(row, 0, 0).x, title.mapToItem(row, 0, 0).x, 0.5);
        row.symbol = "";
        compare(separator.x, Theme.rowPadding);
        row.showsSeparator = false;
        verify(!separator.visible);
    }

    // While pressed, a row shows its highlight inside its bounds.
    function test_listRowHighlight() {
        const row = createTemporaryObject(listRowComponent, testCase);
        const highlight = findChild(row, "rowHighlight");
        verify(!highlight.visible);
        mousePress(row);
        verify(highlight.visible);
        mouseRelease(row);
        verify(!highlight.visible);
    }
}
