import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantaline.Ui
import Vantaline.Settings

// The full-screen countdown to the end of the anticipation phase: "Showtime in..." over the time
// left of the earliest anticipation timer, blue, red at 10 s or less, "No timer" without one. It
// stays open at 0:00 until its close button is pressed.
T.Popup {
    id: overlay

    required property TimersSettings timers

    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    closePolicy: T.Popup.NoAutoClose
    visible: timers.showAnticipationOverlay
    onClosed: timers.showAnticipationOverlay = false

    background: Rectangle {
        color: Theme.systemGroupedBackground
    }

    contentItem: Item {
        Accessible.role: Accessible.Dialog
        Accessible.name: qsTr("Showtime in...")

        ColumnLayout {
            anchors.centerIn: parent
            width: parent.width
            spacing: 16

            PlainLabel {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Showtime in...")
                font: Theme.font(Theme.textSize.largeTitle, Font.DemiBold)
                color: Theme.secondaryLabel
            }
            PlainLabel {
                objectName: "anticipationCountdown"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: parent.width - 40
                text: overlay.timers.countdownText
                font: {
                    const digits = Theme.font(136, Font.Bold);
                    digits.features = {
                        "tnum": 1
                    };
                    return digits;
                }
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 136 * 0.6
                color: Theme.named(overlay.timers.countdownColour)
            }
        }

        SymbolButton {
            objectName: "closeAnticipationTimerButton"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 28
            symbol: "xmark.circle.fill"
            symbolColor: Theme.secondaryLabel
            symbolSize: 34
            text: qsTr("Close")
            onClicked: overlay.timers.showAnticipationOverlay = false
        }
    }
}
