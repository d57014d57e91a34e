import QtQuick
import Vantaline.Ui

// The small grey heading above a card of rows, shown in capitals (read as written), its text
// lined up with the rows' titles.
//     SectionHeader { text: qsTr("Devices") }
PlainLabel {
    leftPadding: Theme.rowPadding
    rightPadding: Theme.rowPadding
    topPadding: 16
    bottomPadding: 6
    font: {
        const capitals = Theme.font(Theme.textSize.footnote);
        capitals.capitalization = Font.AllUppercase;
        return capitals;
    }
    color: Theme.secondaryLabel
    wrapMode: Text.WordWrap
    Accessible.role: Accessible.Heading
}
