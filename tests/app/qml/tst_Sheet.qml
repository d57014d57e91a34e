import QtQuick
import QtTest
import Vantaline.Ui
import Vantaline.Test

TestCase {
    id: testCase
    name: "Sheet"
    width: 1180
    height: 820
    when: windowShown
    visible: true

    Component {
        id: sheetComponent
        Sheet {
            title: "Participant"

            Column {
                objectName: "sheetContent"
                width: 400

                ListRow {
                    objectName: "contentRow"
                    width: parent.width
                    text: "Anna"
                    showsSeparator: false
                }
            }
        }
    }

    Component {
        id: cancelSheetComponent
        Sheet {
            title: "New participant"
            leading: TextButton {
                objectName: "sheetCancelButton"
                text: "Cancel"
            }

            Item {
                implicitWidth: 300
                implicitHeight: 200
            }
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

    function openSheet(component) {
        const sheet = createTemporaryObject(component || sheetComponent, testCase);
        verify(sheet);
        accepted.clear();
        accepted.target = sheet;
        rejected.clear();
        rejected.target = sheet;
        verify(!sheet.visible);
        sheet.open();
        tryCompare(sheet, "opened", true);
        return sheet;
    }

    function test_doneCloses() {
        const sheet = openSheet();
        const done = findChild(sheet, "sheetDoneButton");
        compare(done.text, "Done");
        mouseClick(done);
        tryCompare(sheet, "visible", false);
        compare(accepted.count, 1);
        compare(rejected.count, 0);
    }

    function test_touchOnDone() {
        const sheet = openSheet();
        const done = findChild(sheet, "sheetDoneButton");
        touchEvent(done).press(0, done, 10, 10).commit();
        touchEvent(done).release(0, done, 10, 10).commit();
        tryCompare(sheet, "visible", false);
        compare(accepted.count, 1);
    }

    function test_escapeCloses() {
        const sheet = openSheet();
        keyClick(Qt.Key_Escape);
        tryCompare(sheet, "visible", false);
        compare(rejected.count, 1);
        compare(accepted.count, 0);
    }

    // A tap on the dimmed screen beside it changes nothing.
    function test_tapBesideStays() {
        const sheet = openSheet();
        mouseClick(testCase, 10, 10);
        wait(50);
        verify(sheet.visible);
        compare(rejected.count, 0);
    }

    function test_contentAndTitle() {
        const sheet = openSheet();
        const row = findChild(sheet, "contentRow");
        verify(row);
        verify(row.visible);
        compare(findChild(sheet, "headerTitle").text, "Participant");
        // Content under the bar, inside the sheet.
        const header = findChild(sheet, "sheetHeader");
        verify(row.mapToItem(header, 0, 0).y >= header.height);
        verify(sheet.width <= Theme.sheetWidth);
        // Centred.
        const centre = sheet.contentItem.parent.mapToItem(testCase, sheet.width / 2, sheet.height / 2);
        fuzzyCompare(centre.x, testCase.width / 2, 1);
        fuzzyCompare(centre.y, testCase.height / 2, 1);
    }

    function test_accessibility() {
        const sheet = openSheet();
        const popupItem = sheet.contentItem.parent;
        compare(TestSupport.accessibleRole(popupItem), Accessible.Dialog);
        compare(TestSupport.accessibleName(popupItem), "Participant");
        const done = findChild(sheet, "sheetDoneButton");
        compare(TestSupport.accessibleName(done), "Done");
        TestSupport.doAccessibleAction(done, "Press");
        tryCompare(sheet, "visible", false);
        compare(accepted.count, 1);
    }

    function test_leadingItems() {
        const sheet = openSheet(cancelSheetComponent);
        const cancel = findChild(sheet, "sheetCancelButton");
        const done = findChild(sheet, "sheetDoneButton");
        verify(cancel.mapToItem(testCase, 0, 0).x < done.mapToItem(testCase, 0, 0).x);
        let cancelled = 0;
        cancel.clicked.connect(() => {
                cancelled++;
                sheet.reject();
            });
        mouseClick(cancel);
        compare(cancelled, 1);
        tryCompare(sheet, "visible", false);
        compare(rejected.count, 1);
    }

    function test_opensAgain() {
        const sheet = openSheet();
        sheet.close();
        tryCompare(sheet, "visible", false);
        sheet.open();
        tryCompare(sheet, "opened", true);
        verify(findChild(sheet, "contentRow").visible);
    }
}
