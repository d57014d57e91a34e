import QtQuick
import QtQuick.Layouts
import Vantaline.Ui
import Vantaline.Settings

// The All devices page: one card per device of Korvix's current status, by name; an empty-state
// line while Korvix reports none. A list that makes only the cards in view, each following its
// own device: a study's thousand devices open as fast as ten. Pulling the list down past its top
// refreshes the status.
ListView {
    id: section

    required property AllDevicesSettings devices
    // Whether the list fills a page of its own; inside a longer form it takes at most `formHeight`.
    property bool fillsPage: true
    property real formHeight: 640

    objectName: "allDevicesList"
    implicitHeight: fillsPage ? 0 : Math.min(contentHeight, formHeight)
    clip: true
    spacing: 0
    boundsBehavior: Flickable.DragOverBounds
    Accessible.role: Accessible.List
    Accessible.name: qsTr("All devices")

    model: section.devices.cardModel
    // The list has no current row: its unseen default highlight would animate after a size
    // change, drawing frames while nothing on screen changes.
    currentIndex: -1

    onDragEnded: {
        if (contentY - originY < -70)
            section.devices.startRefresh();
    }

    BusyIndicator {
        anchors.horizontalCenter: parent.horizontalCenter
        y: section.originY - 36
        size: 22
        running: section.devices.isRefreshing
        visible: running
    }

    header: SettingsGroup {
        width: section.width
        visible: section.count === 0
        height: visible ? implicitHeight : 0

        RowLayout {
            Layout.margins: 14
            Layout.leftMargin: Theme.rowPadding
            spacing: 8
            Icon {
                name: "antenna.radiowaves.left.and.right.slash"
                color: Theme.secondaryLabel
                size: 18
            }
            PlainLabel {
                objectName: "noDevicesLabel"
                text: qsTr("No devices visible from Korvix yet.")
                color: Theme.secondaryLabel
            }
        }
    }

    delegate: SettingsGroup {
        id: group
        required property var card
        required property var valueRows
        width: ListView.view.width

        DeviceCard {
            Layout.fillWidth: true
            Layout.margins: 12
            Layout.leftMargin: Theme.rowPadding
            device: group.card
            valueRows: group.valueRows
            devices: section.devices
        }
    }
}
