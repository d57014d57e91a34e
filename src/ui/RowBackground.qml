import QtQuick
import QtQuick.Templates as T
import Vantaline.Ui

// The background the rows of a card share: a rounded highlight while the row is pressed (inset,
// so that it stays inside the card's corners), a hairline separator along its bottom from
// `separatorInset` to the trailing edge, and the keyboard focus ring.
Item {
    id: background

    required property T.AbstractButton row
    property real separatorInset: Theme.rowPadding
    property bool showsSeparator: true

    implicitHeight: Theme.minimumTouchTarget

    Rectangle {
        objectName: "rowHighlight"
        anchors.fill: parent
        anchors.margins: 4
        radius: 8
        visible: background.row.down
        color: Theme.pressedHighlight
    }

    Rectangle {
        objectName: "rowSeparator"
        x: background.separatorInset
        y: parent.height - height
        width: parent.width - x
        height: 1
        visible: background.showsSeparator
        color: Theme.separator
    }

    FocusRing {
        anchors.fill: parent
        anchors.margins: 2
        shapeRadius: 5
        visible: background.row.visualFocus
    }
}
