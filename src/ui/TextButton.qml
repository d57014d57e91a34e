import QtQuick
import Vantaline.Ui

// A button that says what it does, in one of four styles:
//   TextButton.Plain        blue text only (the way out of a sheet, a bar's actions);
//   TextButton.Bordered     blue text on a light blue rounded fill;
//   TextButton.Prominent    white semibold text on a blue fill (the main action of a screen);
//   TextButton.Destructive  red text on a light red fill (an action that deletes or ends).
// The text is shown as plain text, on one line, elided; it is also the accessible name. An
// optional `symbol` stands before the text, in the text's colour, `symbolSize` points square.
//     TextButton { text: qsTr("Start"); style: TextButton.Prominent; onClicked: controller.start() }
//     TextButton { text: qsTr("Refresh"); symbol: "arrow.clockwise"; onClicked: list.reload() }
ButtonBase {
    id: control

    enum Style {
        Plain,
        Bordered,
        Prominent,
        Destructive
    }

    property int style: TextButton.Plain
    property string symbol
    property real symbolSize: font.pixelSize

    readonly property bool isFilled: style !== TextButton.Plain
    readonly property color tint: style === TextButton.Destructive ? Theme.red : Theme.blue
    readonly property color foreground: {
        if (!control.enabled)
            return Theme.tertiaryLabel;
        return control.style === TextButton.Prominent ? Theme.white : control.tint;
    }

    horizontalPadding: isFilled ? 20 : 8
    spacing: 6
    font: Theme.font(Theme.textSize.body, style === TextButton.Prominent ? Font.DemiBold : Font.Normal)

    // The symbol sits in the text's padding, so that the text and its symbol stay one centred
    // group and only the text elides when room runs short. Nothing in it has an id: one would
    // make the content item immediate.
    contentItem: PlainLabel {
        objectName: "buttonText"

        readonly property bool hasSymbol: control.symbol !== ""
        // Where the text starts as laid out (centred in the room its padding leaves).
        readonly property real textX: leftPadding + (width - leftPadding - rightPadding - contentWidth) / 2

        text: control.text
        font: control.font
        leftPadding: hasSymbol ? control.symbolSize + control.spacing : 0
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        color: control.foreground
        opacity: !control.isFilled && control.pressed ? 0.35 : 1
        Accessible.ignored: true

        Icon {
            objectName: "buttonSymbol"
            x: parent.textX - parent.leftPadding
            anchors.verticalCenter: parent.verticalCenter
            visible: control.symbol !== ""
            name: control.symbol
            color: control.foreground
            size: control.symbolSize
        }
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
