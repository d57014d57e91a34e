import QtQuick
import Vantaline.Ui

// One participant of the picker: "<name> (<code>)", four progress dots and the progress text,
// a warning line when Korvix has not taken answers the participant gave, and a checkmark when
// chosen (a seal when all its questionnaires are done). A tap chooses it unless all is done; a
// long press or a secondary click on any row asks for its context menu.
Item {
    id: row

    required property var participant
    required property string title
    required property int doneCount
    required property bool isAllDone
    required property string progressText
    required property string notSentText
    required property bool isSelected

    signal chosen
    signal contextMenuRequested

    implicitHeight: button.implicitHeight

    // The title keeps to one line of its font, clipped: stacked combining marks in a name stay in
    // the row.
    FontMetrics {
        id: titleLine
        font: Theme.font(Theme.textSize.body, Font.Medium)
    }
    opacity: isAllDone ? 0.45 : 1

    // The shadow under the card.
    Rectangle {
        x: 0
        y: 2
        width: parent.width
        height: parent.height
        radius: 14
        color: row.isSelected ? Qt.rgba(0, 122 / 255, 1, 0.25) : Qt.rgba(0, 0, 0, 0.05)
    }

    ButtonBase {
        id: button
        objectName: "pickerRowButton"
        width: parent.width
        enabled: !row.isAllDone
        text: row.title + ", " + row.progressText + (row.notSentText !== "" ? ", " + row.notSentText : "")
        horizontalPadding: 20
        verticalPadding: 16
        Accessible.checkable: true
        Accessible.checked: row.isSelected
        onClicked: row.chosen()
        onPressAndHold: row.contextMenuRequested()

        contentItem: Item {
            implicitHeight: Math.max(children[0].implicitHeight, 18)

            // The texts, clear of the trailing mark.
            Column {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.rightMargin: 26
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6

                PlainLabel {
                    objectName: "rowTitle"
                    width: parent.width
                    height: Math.ceil(titleLine.height)
                    clip: true
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    text: row.title
                    font: Theme.font(Theme.textSize.body, Font.Medium)
                    color: row.isSelected ? Theme.white : row.isAllDone ? Theme.secondaryLabel : Theme.label
                    Accessible.ignored: true
                }

                Row {
                    spacing: 5

                    Repeater {
                        model: 4

                        Rectangle {
                            required property int index
                            objectName: "progressDot" + index
                            readonly property bool filled: index < row.doneCount
                            anchors.verticalCenter: parent.verticalCenter
                            width: 7
                            height: 7
                            radius: 3.5
                            color: {
                                if (filled)
                                    return row.isSelected ? Theme.white : Theme.blue;
                                return row.isSelected ? Qt.rgba(1, 1, 1, 0.3) : Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.25);
                            }
                        }
                    }

                    PlainLabel {
                        objectName: "rowProgress"
                        text: row.progressText
                        font: Theme.font(Theme.textSize.caption)
                        color: row.isSelected ? Qt.rgba(1, 1, 1, 0.8) : Theme.secondaryLabel
                        Accessible.ignored: true
                    }
                }

                // Answers stored on the tablet that Korvix has not taken.
                Row {
                    objectName: "rowNotSent"
                    visible: row.notSentText !== ""
                    width: parent.width
                    spacing: 5

                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "exclamationmark.triangle.fill"
                        color: row.isSelected ? Theme.white : Theme.orange
                        size: 12
                    }

                    PlainLabel {
                        objectName: "rowNotSentText"
                        width: parent.width - 17
                        wrapMode: Text.Wrap
                        text: row.notSentText
                        font: Theme.font(Theme.textSize.caption, Font.DemiBold)
                        color: row.isSelected ? Theme.white : Theme.label
                        Accessible.ignored: true
                    }
                }
            }

            Icon {
                objectName: "rowMark"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: row.isSelected || row.isAllDone
                name: row.isSelected ? "checkmark" : "checkmark.seal.fill"
                color: row.isSelected ? Theme.white : Theme.secondaryLabel
                size: 18
            }
        }

        background: Rectangle {
            objectName: "rowBackground"
            radius: 14
            color: row.isSelected ? Theme.blue : Theme.systemBackground
            border.width: 1
            border.color: row.isSelected ? "transparent" : Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.2)

            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: Theme.pressedHighlight
                visible: button.pressed
            }

            FocusRing {
                anchors.fill: parent
                shapeRadius: parent.radius
                visible: button.visualFocus
            }
        }
    }

    // The context menu also on a row that cannot be chosen, and on a secondary click.
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: row.contextMenuRequested()
    }

    TapHandler {
        enabled: row.isAllDone
        onLongPressed: row.contextMenuRequested()
    }
}
