import QtQuick
import Vantaline.Ui

// The ring drawn around a control while it has the keyboard focus (`visualFocus`, which a tap
// does not set), 3 points outside the shape it follows. Place it in the control's background:
//     FocusRing { anchors.fill: parent; shapeRadius: 12; visible: control.visualFocus }
Rectangle {
    // The corner radius of the shape it surrounds.
    property real shapeRadius: 0

    anchors.margins: -3
    radius: shapeRadius > 0 ? shapeRadius + 3 : 0
    color: "transparent"
    border.color: Theme.focusRing
    border.width: 2
    Accessible.ignored: true
}
