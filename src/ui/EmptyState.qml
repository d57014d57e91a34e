import QtQuick
import Vantaline.Ui

// What a screen or a list shows when it has nothing to show: a grey symbol, a title and a
// message, centred in the space it is given, the texts wrapped. It is read as one text: the
// title, with the message as its description.
//     EmptyState { anchors.fill: parent; symbol: "person.3.sequence"; title: qsTr("No participants") }
Item {
    id: emptyState

    property string symbol
    property string title
    property string message

    implicitWidth: 420 + 2 * Theme.screenMargin
    implicitHeight: content.implicitHeight

    Accessible.role: Accessible.StaticText
    Accessible.name: title
    Accessible.description: message

    Column {
        id: content
        anchors.centerIn: parent
        width: Math.min(420, Math.max(0, emptyState.width - 2 * Theme.screenMargin))
        spacing: 8

        Icon {
            objectName: "emptyStateSymbol"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: emptyState.symbol !== ""
            name: emptyState.symbol
            color: Theme.secondaryLabel
            size: 48
        }

        // Room between the symbol and the title.
        Item {
            width: 1
            height: 4
            visible: emptyState.symbol !== ""
        }

        PlainLabel {
            objectName: "emptyStateTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: emptyState.title
            font: Theme.font(Theme.textSize.title2, Font.Bold)
            Accessible.ignored: true
        }

        PlainLabel {
            objectName: "emptyStateMessage"
            width: parent.width
            visible: emptyState.message !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: emptyState.message
            font: Theme.font(Theme.textSize.callout)
            color: Theme.secondaryLabel
            Accessible.ignored: true
        }
    }
}
