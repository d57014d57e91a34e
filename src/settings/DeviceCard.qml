import QtQuick
import QtQuick.Layouts
import Vantaline.Ui
import Vantaline.Settings

// One device of the All devices page: connection, battery and signal chips with its name, the
// wearer and phase Korvix reports, Start/Stop and "Resend study info", and, folded away, every
// value Korvix reports for it.
ColumnLayout {
    id: card

    // One row of DeviceCardModel: its card, and its value rows (read only while they show).
    required property var device
    property var valueRows: []
    required property AllDevicesSettings devices
    property bool showsValues: false

    objectName: "deviceCard_" + device.deviceId
    spacing: 10
    Accessible.role: Accessible.Grouping
    Accessible.name: device.name

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        StatusChip {
            symbol: "antenna.radiowaves.left.and.right"
            text: card.device.online ? qsTr("Online") : qsTr("Offline")
            tint: card.device.online ? Theme.green : Theme.red
        }
        StatusChip {
            symbol: "battery.100"
            text: card.device.batteryText
            tint: Theme.named(card.device.batteryColour)
        }
        StatusChip {
            symbol: "waveform.path"
            text: card.device.qualityText
            tint: Theme.named(card.device.qualityColour)
        }
        // The room the chips leave, the name at its end: a long name is cut short there.
        PlainLabel {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
            text: card.device.name
            font: Theme.font(Theme.textSize.subheadline, Font.DemiBold)
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 6
        Icon {
            name: "person.crop.circle"
            color: Theme.secondaryLabel
            size: 14
        }
        PlainLabel {
            Layout.fillWidth: true
            text: card.device.wearerName !== "" ? card.device.wearerName : qsTr("No wearer assigned")
            color: card.device.wearerName !== "" ? Theme.label : Theme.secondaryLabel
            font: Theme.font(Theme.textSize.caption)
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        StatusChip {
            objectName: "phaseChip"
            symbol: card.device.wearerName !== "" ? "circle.dashed" : "questionmark.circle"
            text: card.device.phaseText
            tint: card.device.wearerName !== "" ? Theme.secondaryLabel : Theme.orange
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        // The two buttons stay while the device's values move: only their texts and symbols
        // follow it.
        Repeater {
            model: 2

            ButtonBase {
                id: action
                required property int index
                readonly property bool isRecordingButton: index === 0
                readonly property string symbol: isRecordingButton ? (card.device.isRecording ? "stop.circle.fill" : "record.circle") : "arrow.clockwise.circle"
                readonly property color tint: isRecordingButton ? Theme.red : Theme.orange
                readonly property bool strong: isRecordingButton ? card.device.isRecording : true
                objectName: isRecordingButton ? "recordingButton" : "resendButton"
                text: isRecordingButton ? (card.device.isRecording ? qsTr("Stop") : qsTr("Start")) : qsTr("Resend study info")
                leftPadding: 10
                rightPadding: 10
                onClicked: isRecordingButton ? card.devices.toggleRecording(card.device.deviceId) : card.devices.resendStudyInfo(card.device.deviceId)

                contentItem: RowLayout {
                    spacing: 5
                    Icon {
                        name: action.symbol
                        color: action.tint
                        size: 16
                    }
                    PlainLabel {
                        text: action.text
                        color: action.tint
                        font: Theme.font(Theme.textSize.subheadline, Font.DemiBold)
                        Accessible.ignored: true
                    }
                }
                background: Rectangle {
                    implicitHeight: 32
                    anchors.verticalCenter: parent.verticalCenter
                    height: 32
                    width: parent.width
                    radius: height / 2
                    color: Qt.rgba(action.tint.r, action.tint.g, action.tint.b, action.strong ? 0.12 : 0.08)
                    border.color: Qt.rgba(action.tint.r, action.tint.g, action.tint.b, action.strong ? 0.35 : 0.25)
                    border.width: 1
                    opacity: action.pressed ? 0.6 : 1
                }
            }
        }
        Item {
            Layout.fillWidth: true
        }
    }

    SettingsActionRow {
        objectName: "allDeviceValuesDisclosure"
        Layout.leftMargin: -Theme.rowPadding
        symbol: "list.bullet"
        text: qsTr("All device values")
        tint: Theme.secondaryLabel
        textSize: Theme.textSize.caption
        implicitHeight: Theme.minimumTouchTarget
        trailingSymbol: card.showsValues ? "chevron.down" : "chevron.right"
        onClicked: card.showsValues = !card.showsValues
    }

    Repeater {
        model: card.showsValues ? card.valueRows : []

        RowLayout {
            required property var modelData
            Layout.fillWidth: true
            spacing: 12
            // A host's long metadata key leaves its value room.
            PlainLabel {
                Layout.preferredWidth: Math.min(implicitWidth, 160)
                text: modelData.label
                font: Theme.font(Theme.textSize.footnote)
                elide: Text.ElideRight
            }
            PlainLabel {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignRight
                wrapMode: Text.Wrap
                text: modelData.value
                color: Theme.secondaryLabel
                font: Theme.font(Theme.textSize.footnote)
            }
        }
    }
}
