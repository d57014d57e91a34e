import QtQuick
import Vantaline.Ui

// The information button beside a question: a small blue circle with a question mark, in a
// 44-point touch target.
ButtonBase {
    id: control

    text: qsTr("More information")

    Accessible.description: qsTr("Shows an explanation for this question")

    contentItem: Item {
        Rectangle {
            anchors.centerIn: parent
            width: 24
            height: 24
            radius: 12
            color: Theme.blue
            opacity: control.pressed ? 0.5 : 1

            Icon {
                anchors.centerIn: parent
                name: "questionmark"
                size: 13
                color: Theme.white
            }
        }
    }

    background: Item {
        FocusRing {
            anchors.fill: parent
            shapeRadius: width / 2
            visible: control.visualFocus
        }
    }
}
