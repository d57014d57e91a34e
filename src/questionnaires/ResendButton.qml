import QtQuick
import Vantaline.Ui

// "Retry sending study info": white on orange (`large`, under an error) or orange on a light
// orange capsule; "Retrying…" with a spinner while a resend runs, when it is disabled.
ButtonBase {
    id: control

    property bool large: false
    property bool retrying: false

    enabled: !retrying
    text: retrying ? qsTr("Retrying…") : qsTr("Retry sending study info")
    horizontalPadding: 16
    topPadding: large ? 12 : 8
    bottomPadding: large ? 12 : 8
    width: large ? Math.min(280, implicitWidth + 40) : implicitWidth

    contentItem: Row {
        spacing: control.large ? 8 : 6
        BusyIndicator {
            anchors.verticalCenter: parent.verticalCenter
            size: 16
            visible: control.retrying
            running: visible
            Accessible.ignored: true
        }
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: !control.retrying
            name: control.large ? "arrow.clockwise.circle.fill" : "arrow.clockwise.circle"
            size: 18
            color: control.large ? Theme.white : Theme.orange
        }
        PlainLabel {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: Theme.font(control.large ? Theme.textSize.body : Theme.textSize.subheadline, control.large ? Font.DemiBold : Font.Medium)
            color: control.large ? Theme.white : Theme.orange
            Accessible.ignored: true
        }
    }
    background: Rectangle {
        radius: control.large ? 12 : height / 2
        color: control.large ? Theme.orange : Qt.rgba(1, 0.584, 0, 0.15)
        border.width: control.large ? 0 : 1
        border.color: Qt.rgba(1, 0.584, 0, 0.35)
        opacity: control.pressed ? 0.7 : 1
    }
}
