import QtQuick
import QtQuick.Layouts
import Vantaline.Ui
import Vantaline.Settings

// One device of the All devices page: connection, battery and signal chips with its name, the
// wearer and phase Korvix reports, Start/Stop and "Resend study info", and, folded away, every
// value Korvix reports for it.
ColumnLayout {
    id: card

    // One entry of AllDevicesSettings.devices.
    required property var device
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
        Item {
            Layout.fillWidth: true
        }
        PlainLabel {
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

        Repeater {
            model: [{
                    "name": "recordingButton",
                    "symbol": card.device.isRecording ? "stop.circle.fill" : "record.circle",
                    "text": card.device.isRecording ? qsTr("Stop") : qsTr("Start"),
                    "tint": Theme.red,
                    "strong": card.device.isRecording
                }, {
                    "name": "resendButton",
                    "symbol": "arrow.clockwise.circle",
                    "text": qsTr("Resend study info"),
                    "tint": Theme.orange,
                    "strong": true
                }]

            ButtonBase {
                id: action
                required property var modelData
                required property int index
                objectName: modelData.name
                text: modelData.text
                leftPadding: 10
                rightPadding: 10
                onClicked: index === 0 ? card.devices.toggleRecording(card.device.deviceId) : card.devices.resendStudyInfo(card.device.deviceId)

                contentItem: RowLayout {
                    spacing: 5
                    Icon {
                        name: action.modelData.symbol
                        color: action.modelData.tint
                        size: 16
                    }
                    PlainLabel {
                        text: action.modelData.text
                        color: action.modelData.tint
                        font: Theme.font(Theme.textSize.subheadline, Font.DemiBold)
                        Accessible.ignored: true
                    }
                }
                background: Rectangle {
                    readonly property color tint: action.modelData.tint
                    implicitHeight: 32
                    anchors.verticalCenter: parent.verticalCenter
                    height: 32
                    width: parent.width
                    radius: height / 2
                    color: Qt.rgba(tint.r, tint.g, tint.b, action.modelData.strong ? 0.12 : 0.08)
                    border.color: Qt.rgba(tint.r, tint.g, tint.b, action.modelData.strong ? 0.35 : 0.25)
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
        model: card.showsValues ? card.device.valueRows : []

        RowLayout {
            required property var modelData
            Layout.fillWidth: true
            spacing: 12
            PlainLabel {
                text: modelData.label
                font: Theme.font(Theme.textSize.footnote)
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
