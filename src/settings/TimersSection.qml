import QtQuick
import QtQuick.Layouts
import Vantaline.Ui
import Vantaline.Settings

// The Timers page: the time left of the earliest cooldown and anticipation timers (cooldown
// first), redrawn every second, and the button that opens the full-screen countdown.
ColumnLayout {
    id: section

    required property TimersSettings timers

    spacing: 0

    SettingsGroup {
        Layout.fillWidth: true
        header: qsTr("Phase timers")

        Repeater {
            model: [{
                    "title": section.timers.cooldownTitle,
                    "name": "cooldownTimerRow"
                }, {
                    "title": section.timers.anticipationTitle,
                    "name": "anticipationTimerRow"
                }]

            ColumnLayout {
                required property var modelData
                required property int index
                objectName: modelData.name
                Layout.fillWidth: true
                Layout.margins: 12
                Layout.leftMargin: Theme.rowPadding
                spacing: 4

                PlainLabel {
                    text: modelData.title
                    font: Theme.font(Theme.textSize.body, Font.Medium)
                }
                PlainLabel {
                    objectName: "timerValue"
                    text: index === 0 ? section.timers.cooldownText : section.timers.anticipationText
                    font: Theme.font(Theme.textSize.callout)
                    color: Theme.secondaryLabel
                }
            }
        }
    }

    SettingsGroup {
        Layout.fillWidth: true

        SettingsActionRow {
            objectName: "openAnticipationTimerButton"
            symbol: "play.circle.fill"
            text: qsTr("Open anticipation timer")
            enabled: section.timers.canOpenAnticipationTimer
            onClicked: section.timers.showAnticipationOverlay = true
        }
    }
}
