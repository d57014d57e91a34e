import QtQuick
import QtQuick.Layouts
import Vantaline.Ui
import Vantaline.Settings

// The All devices page: one card per device of Korvix's current status, by name; an empty-state
// line while Korvix reports none. Pulling the page down refreshes the status (the page does it).
ColumnLayout {
    id: section

    required property AllDevicesSettings devices

    spacing: 0

    SettingsGroup {
        Layout.fillWidth: true
        visible: section.devices.deviceIds.length === 0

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

    // One card per device id: a card stays while its device does and follows its values.
    Repeater {
        model: section.devices.deviceIds

        SettingsGroup {
            id: group
            required property var modelData
            readonly property var device: {
                section.devices.devices; // every new status
                return section.devices.card(modelData);
            }
            Layout.fillWidth: true
            visible: group.device.deviceId !== undefined

            DeviceCard {
                Layout.fillWidth: true
                Layout.margins: 12
                Layout.leftMargin: Theme.rowPadding
                device: group.device
                devices: section.devices
            }
        }
    }
}
