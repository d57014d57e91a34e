import QtQuick
import Vantaline.Ui

// The explainer of a new section: callout text on a pale yellow band between two red lines.
Rectangle {
    id: banner

    property string text

    implicitHeight: label.implicitHeight + 28
    color: Qt.rgba(Theme.yellow.r, Theme.yellow.g, Theme.yellow.b, 0.5)
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 4
        color: Theme.red
    }

    PlainLabel {
        id: label
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 14
        anchors.bottomMargin: 14
        text: banner.text
        font: Theme.font(Theme.textSize.callout)
        wrapMode: Text.Wrap
        Accessible.ignored: true
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 4
        color: Theme.red
    }
}
