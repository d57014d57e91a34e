import QtQuick
import Vantaline.Ui

// The queue board's error banner: an orange warning symbol, the message (plain text, at most two
// lines) and a close button that calls `dismissed()`, on a light orange rounded card.
Item {
    id: banner

    property string message

    signal dismissed

    implicitHeight: row.implicitHeight + 12

    Accessible.role: Accessible.AlertMessage
    Accessible.name: message

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Qt.rgba(1, 149 / 255, 0, 0.12)
        border.color: Qt.rgba(1, 149 / 255, 0, 0.4)
        border.width: 1
    }

    Row {
        id: row
        x: 10
        y: 6
        width: parent.width - 20
        spacing: 8

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "exclamationmark.triangle.fill"
            color: Theme.orange
            size: Theme.textSize.footnote + 2
        }

        PlainLabel {
            objectName: "bannerMessage"
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 2 * 8 - Theme.textSize.footnote - 2 - closeButton.width
            text: banner.message
            font: Theme.font(Theme.textSize.footnote, Font.Medium)
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }

        SymbolButton {
            id: closeButton
            objectName: "bannerCloseButton"
            anchors.verticalCenter: parent.verticalCenter
            symbol: "xmark"
            symbolSize: Theme.textSize.caption
            symbolColor: Theme.secondaryLabel
            text: qsTr("Dismiss")
            onClicked: banner.dismissed()
        }
    }
}
