import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantaline.Ui

// A row of a card: its title (`text`), an optional `subtitle` under it, an optional leading
// `symbol`, an optional trailing `detail` text and chevron. A tap, Space, Return or Enter, or
// assistive technology's "Press" emit `clicked()`. It is read as a list item (Qt's role for it)
// named by its title, with the subtitle and the detail as its description. The last row of a
// card sets `showsSeparator` false.
//     ListRow { text: name; subtitle: code; showsChevron: true; onClicked: controller.open(code) }
T.ItemDelegate {
    id: control

    property string subtitle
    property string symbol
    property color symbolColor: Theme.blue
    property string detail
    property bool showsChevron: false
    property bool showsSeparator: true

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(Theme.minimumTouchTarget, implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)

    leftPadding: Theme.rowPadding
    rightPadding: Theme.rowPadding
    topPadding: 10
    bottomPadding: 10
    spacing: 12
    focusPolicy: Qt.TabFocus
    font: Theme.font(Theme.textSize.body)

    Accessible.role: Accessible.ListItem
    Accessible.name: text
    Accessible.description: subtitle !== "" && detail !== "" ? subtitle + ", " + detail : subtitle + detail
    Accessible.onPressAction: {
        if (control.enabled)
            control.clicked();
    }
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    contentItem: RowLayout {
        spacing: control.spacing

        Icon {
            objectName: "rowSymbol"
            visible: control.symbol !== ""
            name: control.symbol
            color: control.enabled ? control.symbolColor : Theme.tertiaryLabel
            size: Theme.rowSymbolSize
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            PlainLabel {
                objectName: "rowTitle"
                Layout.fillWidth: true
                text: control.text
                font: control.font
                elide: Text.ElideRight
                maximumLineCount: 1
                color: control.enabled ? Theme.label : Theme.tertiaryLabel
                Accessible.ignored: true
            }

            PlainLabel {
                objectName: "rowSubtitle"
                Layout.fillWidth: true
                visible: control.subtitle !== ""
                text: control.subtitle
                font: Theme.font(Theme.textSize.subheadline)
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.secondaryLabel
                Accessible.ignored: true
            }
        }

        PlainLabel {
            objectName: "rowDetail"
            Layout.maximumWidth: control.availableWidth / 2
            visible: control.detail !== ""
            text: control.detail
            font: control.font
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.secondaryLabel
            Accessible.ignored: true
        }

        Icon {
            objectName: "rowChevron"
            visible: control.showsChevron
            name: "chevron.right"
            color: Theme.tertiaryLabel
            size: 14
        }
    }

    background: RowBackground {
        row: control
        showsSeparator: control.showsSeparator
        separatorInset: control.leftPadding + (control.symbol !== "" ? Theme.rowSymbolSize + control.spacing : 0)
    }
}
