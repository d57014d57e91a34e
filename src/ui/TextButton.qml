import QtQuick
import Vantaline.Ui

// A button that says what it does, in one of five styles:
//   TextButton.Plain        blue text only (the way out of a sheet, a bar's actions);
//   TextButton.Bordered     blue text on a light blue rounded fill;
//   TextButton.Prominent    white semibold text on a blue fill (the main action of a screen);
//   TextButton.Destructive  red text on a light red fill (an action that deletes or ends);
//   TextButton.Outlined     blue text inside a blue rounded outline (an action over content).
// `tint` takes the place of a style's blue or red. The text is shown as plain text, on one line
// (or up to `maximumLineCount` lines), elided; it is also the accessible name. An optional
// `symbol` stands before the text (after it with `symbolAfterText`), in the text's colour,
// `symbolSize` points square; while `busy`, a spinning wheel takes its place. The text and its
// symbol are centred, or start at the leading edge with `horizontalAlignment: Text.AlignLeft`.
//     TextButton { text: qsTr("Start"); style: TextButton.Prominent; onClicked: controller.start() }
//     TextButton { text: qsTr("Refresh"); symbol: "arrow.clockwise"; onClicked: list.reload() }
//     TextButton { text: qsTr("Next"); symbol: "chevron.forward"; symbolAfterText: true }
ButtonBase {
    id: control

    enum Style {
        Plain,
        Bordered,
        Prominent,
        Destructive,
        Outlined
    }

    property int style: TextButton.Plain
    property color tint: style === TextButton.Destructive ? Theme.red : Theme.blue
    property string symbol
    property real symbolSize: font.pixelSize
    property bool symbolAfterText: false
    property int maximumLineCount: 1
    property int horizontalAlignment: Text.AlignHCenter

    // Whether it draws a shape around its text (every style but Plain).
    readonly property bool isFilled: style !== TextButton.Plain
    readonly property color foreground: {
        if (!control.enabled)
            return Theme.tertiaryLabel;
        return control.style === TextButton.Prominent ? Theme.white : control.tint;
    }

    horizontalPadding: isFilled ? 20 : 8
    spacing: 6
    font: Theme.font(Theme.textSize.body, style === TextButton.Prominent ? Font.DemiBold : Font.Normal)

    // The symbol sits in the text's padding on its side, so that the text and its symbol stay
    // one group and only the text elides when room runs short. Nothing in it has an id: one would
    // make the content item immediate.
    contentItem: PlainLabel {
        objectName: "buttonText"

        readonly property bool hasSymbol: control.symbol !== "" || control.busy
        readonly property real symbolSpace: hasSymbol ? control.symbolSize + control.spacing : 0
        // Where the text starts as laid out (centred in the room its padding leaves, or not).
        readonly property real textX: leftPadding + (horizontalAlignment === Text.AlignHCenter ? (width - leftPadding - rightPadding - contentWidth) / 2 : 0)
        readonly property real symbolX: control.symbolAfterText ? textX + contentWidth + control.spacing : textX - symbolSpace

        text: control.text
        font: control.font
        leftPadding: control.symbolAfterText ? 0 : symbolSpace
        rightPadding: control.symbolAfterText ? symbolSpace : 0
        horizontalAlignment: control.horizontalAlignment
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        wrapMode: control.maximumLineCount > 1 ? Text.Wrap : Text.NoWrap
        maximumLineCount: control.maximumLineCount
        color: control.foreground
        opacity: !control.isFilled && control.pressed ? 0.35 : 1
        Accessible.ignored: true

        Icon {
            objectName: "buttonSymbol"
            x: parent.symbolX
            anchors.verticalCenter: parent.verticalCenter
            visible: control.symbol !== "" && !control.busy
            name: control.symbol
            color: control.foreground
            size: control.symbolSize
        }

        BusyIndicator {
            objectName: "busyIndicator"
            x: parent.symbolX
            anchors.verticalCenter: parent.verticalCenter
            size: control.symbolSize
            running: control.busy
            visible: running
            Accessible.ignored: true
        }
    }

    background: Rectangle {
        objectName: "buttonBackground"
        implicitHeight: Theme.minimumTouchTarget
        radius: Theme.buttonCornerRadius
        visible: control.isFilled || control.visualFocus
        border.width: control.style === TextButton.Outlined ? 2 : 0
        border.color: control.foreground
        color: {
            if (!control.isFilled)
                return "transparent";
            if (control.style === TextButton.Outlined && (!control.enabled || !(control.pressed || control.hovered)))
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
