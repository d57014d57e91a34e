import QtQuick
import QtQuick.Layouts
import Vantaline.Ui

// The slot's introduction on the first question: an information symbol beside the text, on a
// light blue card.
Rectangle {
    id: card

    property string text

    implicitHeight: row.implicitHeight + 28
    radius: 12
    color: Qt.rgba(Theme.blue.r, Theme.blue.g, Theme.blue.b, 0.08)
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 14
        anchors.bottomMargin: 14
        spacing: 10

        Icon {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 2
            name: "info.circle.fill"
            size: Theme.textSize.title3
            color: Theme.blue
        }

        PlainLabel {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            text: card.text
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
    }
}
