import QtQuick
import QtQuick.Layouts
import Vantaline.Ui

// A row of a settings group that acts when tapped: a leading symbol (a small spinner while
// `busy`), its text in `tint`, and an optional trailing symbol. The whole row is the touch target;
// its text is its accessible name.
//     SettingsActionRow { symbol: "arrow.clockwise"; text: qsTr("Search again"); onClicked: … }
ButtonBase {
    id: row

    property string symbol
    property string trailingSymbol
    property color tint: Theme.blue
    property bool busy: false
    property int textSize: Theme.textSize.body

    Layout.fillWidth: true
    implicitHeight: Theme.minimumTouchTarget + 4
    leftPadding: Theme.rowPadding
    rightPadding: Theme.rowPadding

    contentItem: RowLayout {
        spacing: 8
        opacity: row.enabled ? 1 : 0.45

        BusyIndicator {
            visible: row.busy
            running: row.busy
            size: 18
        }
        Icon {
            visible: !row.busy && row.symbol !== ""
            name: row.symbol
            color: row.tint
            size: row.textSize + 3
        }
        PlainLabel {
            Layout.fillWidth: true
            text: row.text
            color: row.tint
            font: Theme.font(row.textSize)
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        Icon {
            visible: row.trailingSymbol !== ""
            name: row.trailingSymbol
            color: row.tint
            size: row.textSize + 3
        }
    }

    background: Rectangle {
        color: row.pressed ? Theme.pressedHighlight : "transparent"
        radius: Theme.cardCornerRadius
        FocusRing {
            anchors.fill: parent
            shapeRadius: Theme.cardCornerRadius
            visible: row.visualFocus
        }
    }
}
