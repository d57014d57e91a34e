import QtQuick
import QtQuick.Layouts
import Vantaline.Ui

// A group of rows on a settings page: an optional header above a white card holding the rows,
// and an optional footer under it (`footerColor` for a red error).
//     SettingsGroup { header: qsTr("Actions"); footer: message; SettingsActionRow { … } }
ColumnLayout {
    id: group

    property string header
    property string footer
    property color footerColor: Theme.secondaryLabel
    default property alias rows: rowColumn.data

    spacing: 0

    SectionHeader {
        Layout.fillWidth: true
        visible: group.header !== ""
        text: group.header
    }

    Item {
        Layout.fillWidth: true
        Layout.topMargin: group.header === "" ? 16 : 0
        implicitHeight: rowColumn.implicitHeight

        CardBackground {
            anchors.fill: parent
        }

        ColumnLayout {
            id: rowColumn
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0
        }
    }

    PlainLabel {
        Layout.fillWidth: true
        visible: group.footer !== ""
        leftPadding: Theme.rowPadding
        rightPadding: Theme.rowPadding
        topPadding: 6
        text: group.footer
        color: group.footerColor
        font: Theme.font(Theme.textSize.footnote)
        wrapMode: Text.Wrap
    }
}
