import QtQuick
import QtQuick.Layouts
import Vantaline.Ui
import Vantaline.Settings

// The All devices page: one card per device of Korvix's current status, by name; an empty-state
// line while Korvix reports none. Pulling the page down refreshes the status (the page does it).
ColumnLayout {
    id: section

    required property AllDevicesSettings devices
    // Cards keep their unfolded values while their device stays in the status.
    property var unfolded: ({})

    spacing: 0

    SettingsGroup {
        Layout.fillWidth: true
        visible: section.devices.devices.length === 0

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

    Repeater {
        model: section.devices.devices

        SettingsGroup {
            required property var modelData
            Layout.fillWidth: true

            DeviceCard {
                Layout.fillWidth: true
                Layout.margins: 12
                Layout.leftMargin: Theme.rowPadding
                device: modelData
                devices: section.devices
                showsValues: section.unfolded[modelData.deviceId] === true
                onShowsValuesChanged: {
                    const folds = section.unfolded;
                    folds[modelData.deviceId] = showsValues;
                    section.unfolded = folds;
                }
            }
        }
    }
}
