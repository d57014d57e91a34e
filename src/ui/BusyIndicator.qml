import QtQuick
import QtQuick.Templates as T
import Vantaline.Ui

// The spinning wheel of eight fading spokes shown while something loads; it is drawn (and
// turns) only while `running`. It is read as "Loading" unless `Accessible.name` says otherwise.
//     BusyIndicator { running: controller.isLoading; anchors.centerIn: parent }
T.BusyIndicator {
    id: control

    // The wheel's diameter, in points.
    property real size: 28

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    Accessible.role: Accessible.Indicator
    Accessible.name: qsTr("Loading")

    // Its own component, so that the ids inside it do not make the content item immediate.
    component Wheel: Item {
        id: wheel

        required property real size
        required property bool running

        objectName: "busyWheel"
        implicitWidth: wheel.size
        implicitHeight: wheel.size
        visible: wheel.running

        Repeater {
            model: 8

            Rectangle {
                id: spoke

                required property int index

                x: (wheel.size - width) / 2
                width: Math.max(2, wheel.size * 0.1)
                height: wheel.size * 0.28
                radius: width / 2
                color: Theme.gray
                // The spoke at the front is darkest, the ones behind it fade out.
                opacity: 0.25 + 0.75 * spoke.index / 7
                transform: Rotation {
                    origin.x: spoke.width / 2
                    origin.y: wheel.size / 2
                    angle: spoke.index * 45
                }
            }
        }

        RotationAnimator on rotation {
            objectName: "busyTurning"
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: wheel.running && wheel.visible
        }
    }

    contentItem: Wheel {
        size: control.size
        running: control.running
    }
}
