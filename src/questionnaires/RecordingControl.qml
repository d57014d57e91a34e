import QtQuick
import Vantaline.Ui
import Vantaline.Questionnaires

// The intake's recording control: "Start recording", "Starting…", "Stop recording",
// "Stopping…" or "Try again" (a new start, also after a failed stop).
ButtonBase {
    id: control

    property int recordingState: Q0Intake.Idle

    signal start
    signal stop

    readonly property bool busy: recordingState === Q0Intake.Starting || recordingState === Q0Intake.Stopping
    readonly property bool redFill: recordingState === Q0Intake.Idle || recordingState === Q0Intake.Failed

    topPadding: 16
    bottomPadding: 16
    text: {
        switch (recordingState) {
        case Q0Intake.Starting:
            return qsTr("Starting…");
        case Q0Intake.Recording:
            return qsTr("Stop recording");
        case Q0Intake.Stopping:
            return qsTr("Stopping…");
        case Q0Intake.Failed:
            return qsTr("Try again");
        default:
            return qsTr("Start recording");
        }
    }
    Accessible.role: busy ? Accessible.StaticText : Accessible.Button
    onClicked: {
        if (recordingState === Q0Intake.Recording)
            control.stop();
        else if (!busy)
            control.start();
    }

    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        implicitHeight: children[0].implicitHeight
        Row {
            anchors.centerIn: parent
            spacing: control.busy ? 10 : 8
            BusyIndicator {
                anchors.verticalCenter: parent.verticalCenter
                size: 18
                visible: control.busy
                running: visible
                Accessible.ignored: true
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                visible: !control.busy
                name: control.recordingState === Q0Intake.Recording ? "stop.circle.fill" : control.recordingState === Q0Intake.Failed ? "arrow.clockwise" : "record.circle.fill"
                size: 20
                color: control.redFill ? Theme.white : Theme.red
            }
            PlainLabel {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: Theme.font(Theme.textSize.body, Font.DemiBold)
                color: control.redFill ? Theme.white : control.busy ? Theme.label : Theme.red
                Accessible.ignored: true
            }
        }
    }
    background: Rectangle {
        radius: 14
        color: control.redFill ? (control.pressed ? Qt.darker(Theme.red, 1.2) : Theme.red) : Qt.rgba(0.56, 0.56, 0.58, 0.15)
    }
}
