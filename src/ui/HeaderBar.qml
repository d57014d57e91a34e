import QtQuick
import Vantaline.Ui

// A screen's top bar: its `title` centred (elided before it reaches the side items), the
// `leading` items at the leading edge and the `trailing` items at the trailing edge, each a row
// of buttons or badges, and a hairline along its bottom. It is read as a tool bar named by the
// title, the title itself as a heading.
//     HeaderBar {
//         title: qsTr("Queue Management")
//         leading: PasswordProtectedHomeButton {}
//         trailing: [TextButton { text: qsTr("Edit") }, SymbolButton { symbol: "plus.circle" }]
//     }
Item {
    id: bar

    property string title
    property alias leading: leadingRow.data
    property alias trailing: trailingRow.data
    property bool showsSeparator: true
    // Between a side item's touch target and the edge, so that a symbol sits 20 points in.
    readonly property real sideInset: Theme.screenMargin - 10

    // The title keeps the same distance from both sides, so that it stays centred.
    readonly property real sideWidth: Math.max(leadingRow.width, trailingRow.width) + sideInset + 8

    implicitWidth: 2 * sideWidth + titleLabel.implicitWidth
    implicitHeight: Math.max(Theme.headerBarHeight, leadingRow.implicitHeight, trailingRow.implicitHeight)

    Accessible.role: Accessible.ToolBar
    Accessible.name: title

    Row {
        id: leadingRow
        objectName: "headerLeading"
        x: bar.sideInset
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }

    PlainLabel {
        id: titleLabel
        objectName: "headerTitle"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, Math.max(0, bar.width - 2 * bar.sideWidth))
        text: bar.title
        font: Theme.font(Theme.textSize.headline, Font.DemiBold)
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.role: Accessible.Heading
    }

    Row {
        id: trailingRow
        objectName: "headerTrailing"
        anchors.right: parent.right
        anchors.rightMargin: bar.sideInset
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }

    Rectangle {
        objectName: "headerSeparator"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        visible: bar.showsSeparator
        color: Theme.separator
    }
}
