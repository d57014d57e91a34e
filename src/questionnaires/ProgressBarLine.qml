import QtQuick
import Vantaline.Ui

// A linear progress bar tinted blue: `value` of `total`, full when they are equal.
Rectangle {
    id: bar

    property real value: 0
    property real total: 1
    readonly property real fraction: total > 0 ? Math.max(0, Math.min(1, value / total)) : 0

    implicitHeight: 4
    radius: 2
    color: Theme.fill
    Accessible.role: Accessible.ProgressBar
    Accessible.name: qsTr("Progress")

    Rectangle {
        objectName: "progressFill"
        width: parent.width * bar.fraction
        height: parent.height
        radius: parent.radius
        color: Theme.blue
    }
}
