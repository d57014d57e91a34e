import QtQuick
import QtQuick.Layouts
import Vantaline.Ui
import Vantaline.Settings

// The Korvix connection page: the hosts found on this network (a tap makes one the primary host
// and reconnects), the primary host, the fallback host and port behind "Connection settings",
// "Attempt reconnection" and "Sync participants with korvix", whose results share one line.
ColumnLayout {
    id: section

    required property KorvixConnectionSettings connection

    spacing: 0

    SettingsGroup {
        objectName: "discoveryGroup"
        Layout.fillWidth: true
        header: qsTr("Korvixs on this network")
        footer: section.connection.discoveryError !== "" ? section.connection.discoveryError : qsTr("LAN discovery (mDNS + UDP probe). Tap a row to use that korvix as the primary connection.")
        footerColor: section.connection.discoveryError !== "" ? Theme.red : Theme.secondaryLabel

        Repeater {
            model: section.connection.candidates

            ButtonBase {
                id: candidateRow
                required property var modelData
                required property int index
                objectName: "discoveryRow_" + modelData.id
                Layout.fillWidth: true
                implicitHeight: 56
                leftPadding: Theme.rowPadding
                rightPadding: Theme.rowPadding
                text: modelData.displayName !== "" ? modelData.displayName : modelData.id
                Accessible.description: modelData.detail + ", " + modelData.badge
                onClicked: section.connection.useDiscoveredCandidate(index)

                contentItem: RowLayout {
                    spacing: 12
                    Icon {
                        name: "antenna.radiowaves.left.and.right"
                        color: Theme.teal
                        size: 20
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        PlainLabel {
                            Layout.fillWidth: true
                            text: candidateRow.modelData.displayName
                            font: Theme.font(Theme.textSize.body)
                            elide: Text.ElideRight
                            Accessible.ignored: true
                        }
                        PlainLabel {
                            Layout.fillWidth: true
                            text: candidateRow.modelData.detail
                            font: Theme.font(Theme.textSize.caption)
                            color: Theme.secondaryLabel
                            maximumLineCount: 1
                            elide: Text.ElideMiddle
                            Accessible.ignored: true
                        }
                    }
                    PlainLabel {
                        objectName: "sourceBadge"
                        readonly property color tint: Theme.named(candidateRow.modelData.badgeColour)
                        Layout.leftMargin: 8
                        leftPadding: 6
                        rightPadding: 6
                        topPadding: 2
                        bottomPadding: 2
                        text: candidateRow.modelData.badge
                        color: tint
                        font: Theme.font(Theme.textSize.caption2, Font.DemiBold)

                        Rectangle {
                            z: -1
                            anchors.fill: parent
                            radius: height / 2
                            color: Qt.rgba(parent.tint.r, parent.tint.g, parent.tint.b, 0.15)
                        }
                    }
                }
                background: Rectangle {
                    color: candidateRow.pressed ? Theme.pressedHighlight : "transparent"
                }
            }
        }

        SettingsActionRow {
            objectName: "discoverySearchButton"
            readonly property bool hasRows: section.connection.candidates.length > 0
            busy: section.connection.isDiscovering
            symbol: hasRows ? "arrow.clockwise" : "magnifyingglass"
            text: hasRows ? (section.connection.isDiscovering ? qsTr("Searching…") : qsTr("Search again")) : (section.connection.isDiscovering ? qsTr("Searching for korvixs…") : qsTr("Find korvixs on this network"))
            enabled: !section.connection.isDiscovering
            onClicked: section.connection.startDiscovery(true)
        }
    }

    SettingsGroup {
        Layout.fillWidth: true
        header: qsTr("Connection")

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.rowPadding
            Layout.rightMargin: 8
            Layout.minimumHeight: Theme.minimumTouchTarget
            PlainLabel {
                Layout.fillWidth: true
                text: qsTr("Primary host")
            }
            Repeater {
                model: section.connection.primaryHostOptions
                TextButton {
                    required property string modelData
                    required property int index
                    objectName: "primaryHostChoice_" + index
                    text: modelData
                    style: section.connection.primaryHostChoice === index ? TextButton.Prominent : TextButton.Bordered
                    font: Theme.font(Theme.textSize.footnote)
                    leftPadding: 10
                    rightPadding: 10
                    Accessible.checkable: true
                    Accessible.checked: section.connection.primaryHostChoice === index
                    onClicked: section.connection.primaryHostChoice = index
                }
            }
        }

        RowLayout {
            objectName: "customHostRow"
            visible: section.connection.primaryHostChoice === 2
            Layout.fillWidth: true
            Layout.leftMargin: Theme.rowPadding
            Layout.rightMargin: 8
            spacing: 10
            PlainLabel {
                Layout.fillWidth: true
                text: qsTr("Custom host")
                font: Theme.font(Theme.textSize.caption)
                color: Theme.secondaryLabel
            }
            TextField {
                objectName: "customHostField"
                Layout.preferredWidth: 190
                placeholderText: qsTr("Hostname or IP")
                Accessible.name: placeholderText
                horizontalAlignment: TextInput.AlignRight
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhPreferNumbers
                text: section.connection.primaryHostText
                onTextChanged: section.connection.primaryHostText = text
            }
            SymbolButton {
                objectName: "savePrimaryHostButton"
                symbol: "checkmark.circle.fill"
                symbolColor: Theme.green
                symbolSize: 22
                text: qsTr("Save primary host")
                enabled: section.connection.canSavePrimaryHost
                onClicked: section.connection.savePrimaryHost()
            }
        }
    }

    SettingsGroup {
        Layout.fillWidth: true
        header: qsTr("Advanced")

        SettingsActionRow {
            objectName: "connectionSettingsDisclosure"
            symbol: "slider.horizontal.3"
            text: qsTr("Connection settings")
            trailingSymbol: section.connection.isNetworkConfigExpanded ? "chevron.down" : "chevron.right"
            onClicked: section.connection.isNetworkConfigExpanded = !section.connection.isNetworkConfigExpanded
        }

        Repeater {
            model: section.connection.isNetworkConfigExpanded ? [{
                    "label": qsTr("Fallback host"),
                    "placeholder": qsTr("IP address or hostname"),
                    "save": qsTr("Save fallback host"),
                    "name": "fallbackHost"
                }, {
                    "label": qsTr("Port"),
                    "placeholder": qsTr("HTTP/WebSocket port"),
                    "save": qsTr("Save port"),
                    "name": "port"
                }] : []

            RowLayout {
                required property var modelData
                readonly property bool isPort: modelData.name === "port"
                Layout.fillWidth: true
                Layout.leftMargin: Theme.rowPadding
                Layout.rightMargin: 8
                spacing: 8
                PlainLabel {
                    Layout.fillWidth: true
                    text: modelData.label
                }
                TextField {
                    objectName: modelData.name + "Field"
                    Layout.preferredWidth: isPort ? 140 : 180
                    placeholderText: modelData.placeholder
                    Accessible.name: placeholderText
                    horizontalAlignment: TextInput.AlignRight
                    inputMethodHints: isPort ? Qt.ImhDigitsOnly : (Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhPreferNumbers)
                    text: isPort ? section.connection.portText : section.connection.fallbackHostText
                    onTextChanged: {
                        if (isPort)
                            section.connection.portText = text;
                        else
                            section.connection.fallbackHostText = text;
                    }
                }
                SymbolButton {
                    objectName: "save_" + modelData.name
                    symbol: "checkmark.circle.fill"
                    symbolColor: Theme.green
                    symbolSize: 22
                    text: modelData.save
                    enabled: isPort ? section.connection.canSavePort : section.connection.canSaveFallbackHost
                    onClicked: isPort ? section.connection.savePort() : section.connection.saveFallbackHost()
                }
            }
        }
    }

    SettingsGroup {
        Layout.fillWidth: true
        header: qsTr("Actions")
        footer: section.connection.networkMessage

        SettingsActionRow {
            objectName: "attemptReconnectionButton"
            busy: section.connection.isConnecting
            symbol: "arrow.clockwise"
            text: qsTr("Attempt reconnection")
            enabled: !section.connection.isConnecting
            onClicked: section.connection.attemptReconnection()
        }
        SettingsActionRow {
            objectName: "syncParticipantsButton"
            busy: section.connection.isSyncingParticipants
            symbol: "arrow.triangle.2.circlepath"
            text: qsTr("Sync participants with korvix")
            enabled: !section.connection.isSyncingParticipants
            onClicked: section.connection.startParticipantSync()
        }
    }
}
