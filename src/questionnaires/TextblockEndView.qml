import QtQuick
import Vantaline.Ui

// The closing text of a questionnaire: a green seal above the text, which needs no answer.
Column {
    id: block

    property string text

    topPadding: 32
    bottomPadding: 32
    spacing: 16

    Icon {
        objectName: "closingSeal"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 56
        height: 56
        name: "checkmark.seal.fill"
        size: 56
        color: Theme.green
    }

    PlainLabel {
        objectName: "closingText"
        width: block.width
        text: block.text
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font: Theme.font(Theme.textSize.title2, Font.DemiBold)
        Accessible.role: Accessible.Heading
    }
}
