import QtQuick
import Vantaline.Ui

// A button that says what it does, in one of four styles:
//   TextButton.Plain        blue text only (the way out of a sheet, a bar's actions);
//   TextButton.Bordered     blue text on a light blue rounded fill;
//   TextButton.Prominent    white semibold text on a blue fill (the main action of a screen);
//   TextButton.Destructive  red text on a light red fill (an action that deletes or ends).
// The text is shown as plain text, on one line, elided; it is also the accessible name.
//     TextButton { text: qsTr("Start"); style: TextButton.Prominent; onClicked: controller.start() }
ButtonBase {
    id: control

    enum Style {
        Plain,
        Bordered,
        Prominent,
        Destructive
    }

    property int style: TextButton.Plain

    readonly property bool isFilled: style !== TextButton.Plain
    readonly property color tint: style === TextButton.Destructive ? Theme.red : Theme.blue

    horizontalPadding: isFilled ? 20 : 8
    font: Theme.font(Theme.textSize.body, style === TextButton.Prominent ? Font.DemiBold : Font.Normal)

    contentItem: PlainLabel {
        objectName: "buttonText"
        text: control.text
        font: control.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        color: {
            if (!control.enabled)
                return Theme.tertiaryLabel;
            return control.style === TextButton.Prominent ? Theme.white : control.tint;
        }
        opacity: !control.isFilled && control.pressed ? 0.35 : 1
        Accessible.ignored: true
    }

    background: Rectangle {
        objectName: "buttonBackground"
        implicitHeight: Theme.minimumTouchTarget
        radius: Theme.buttonCornerRadius
        visible: control.isFilled || control.visualFocus
        color: {
            if (!control.isFilled)
                return "transparent";
            if (!control.enabled)
                return Theme.tertiaryFill;
            if (control.style === TextButton.Prominent)
                return control.pressed ? Qt.darker(control.tint, 1.25) : control.hovered ? Qt.darker(control.tint, 1.08) : control.tint;
            return Qt.rgba(control.tint.r, control.tint.g, control.tint.b, control.pressed ? 0.26 : control.hovered ? 0.19 : 0.15);
        }

        FocusRing {
            anchors.fill: parent
            shapeRadius: parent.radius
            visible: control.visualFocus
        }
    }
}
