import QtQuick
import QtTest
import Vantaline.Ui
import Vantaline.Test

// The parts of a screen that show rather than act: the header bar, section headers, the busy
// indicator and the card background.
TestCase {
    id: testCase
    name: "ScreenParts"
    width: 1000
    height: 700
    when: windowShown
    visible: true

    Component {
        id: headerBarComponent
        HeaderBar {
            width: 1000
            title: "Queue Management"
            leading: SymbolButton {
                objectName: "homeButton"
                symbol: "house"
                text: "Home"
            }
            trailing: [
                TextButton {
                    objectName: "editButton"
                    text: "Edit"
                },
                SymbolButton {
                    objectName: "addButton"
                    symbol: "plus.circle"
                    text: "Add"
                }
            ]
        }
    }

    function test_headerBar() {
        const bar = createTemporaryObject(headerBarComponent, testCase);
        const title = findChild(bar, "headerTitle");
        const home = findChild(bar, "homeButton");
        const edit = findChild(bar, "editButton");
        const add = findChild(bar, "addButton");
        verify(bar.height >= Theme.minimumTouchTarget);
        // The title in the middle, the items at their edges in the given order.
        fuzzyCompare(title.mapToItem(bar, title.width / 2, 0).x, bar.width / 2, 1);
        verify(home.mapToItem(bar, 0, 0).x < 20);
        verify(edit.mapToItem(bar, 0, 0).x < add.mapToItem(bar, 0, 0).x);
        verify(add.mapToItem(bar, add.width, 0).x > bar.width - 20);
        compare(title.textFormat, Text.PlainText);
        compare(TestSupport.accessibleRole(bar), Accessible.ToolBar);
        compare(TestSupport.accessibleName(bar), "Queue Management");
        compare(TestSupport.accessibleRole(title), Accessible.Heading);
        compare(TestSupport.accessibleName(title), "Queue Management");
        // Its items are reachable by assistive technology.
        const names = TestSupport.accessibleChildNames(bar);
        for (const name of ["Home", "Queue Management", "Edit", "Add"])
            verify(names.includes(name), name);
    }

    // A long title stays centred and stops before the side items.
    function test_headerBarLongTitle() {
        const bar = createTemporaryObject(headerBarComponent, testCase, {
                "width": 500,
                "title": "A title that is far too long for the bar it is shown in, by a long way"
            });
        const title = findChild(bar, "headerTitle");
        verify(title.truncated);
        fuzzyCompare(title.mapToItem(bar, title.width / 2, 0).x, bar.width / 2, 1);
        const add = findChild(bar, "addButton");
        const edit = findChild(bar, "editButton");
        verify(title.mapToItem(bar, title.width, 0).x <= edit.mapToItem(bar, 0, 0).x);
        verify(title.mapToItem(bar, 0, 0).x >= findChild(bar, "homeButton").mapToItem(bar, Theme.minimumTouchTarget, 0).x);
        verify(add.visible);
    }

    Component {
        id: sectionHeaderComponent
        SectionHeader {
            text: "Devices <1>"
        }
    }

    function test_sectionHeader() {
        const header = createTemporaryObject(sectionHeaderComponent, testCase);
        compare(header.textFormat, Text.PlainText);
        compare(header.font.capitalization, Font.AllUppercase);
        compare(header.font.pixelSize, Theme.textSize.footnote);
        compare(header.leftPadding, Theme.rowPadding);
        compare(TestSupport.accessibleRole(header), Accessible.Heading);
        // Read as written, not in capitals.
        compare(TestSupport.accessibleName(header), "Devices <1>");
    }

    Component {
        id: busyComponent
        BusyIndicator {
        }
    }

    Component {
        id: namedBusyComponent
        BusyIndicator {
            Accessible.name: "Downloading questionnaires"
        }
    }

    function test_busyIndicator() {
        const busy = createTemporaryObject(busyComponent, testCase);
        const wheel = findChild(busy, "busyWheel");
        verify(busy.running);
        verify(wheel.visible);
        verify(busy.width > 0);
        compare(TestSupport.accessibleRole(busy), Accessible.Indicator);
        compare(TestSupport.accessibleName(busy), "Loading");
        // It turns while running, and only then.
        const turning = findChild(busy, "busyTurning");
        verify(turning.running);
        busy.running = false;
        verify(!wheel.visible);
        verify(!turning.running);
        const named = createTemporaryObject(namedBusyComponent, testCase);
        compare(TestSupport.accessibleName(named), "Downloading questionnaires");
    }

    Component {
        id: cardComponent
        CardBackground {
            x: 20
            y: 20
            width: 300
            height: 120
        }
    }

    // One shadow, under the card and a little below it.
    function test_cardBackground() {
        const card = createTemporaryObject(cardComponent, testCase);
        compare(card.children.length, 1);
        const shadow = findChild(card, "cardShadow");
        verify(shadow.visible);
        verify(shadow.z < 0);
        verify(shadow.y > 0);
        verify(Qt.colorEqual(card.color, Theme.secondarySystemGroupedBackground));
        card.shadowOffset = 0;
        verify(!shadow.visible);
    }
}
