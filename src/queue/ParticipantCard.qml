import QtQuick
import Vantaline.Ui
import Vantaline.Participants
import Vantaline.Queue

// One participant as the queue board shows it: the name, the circular avatar (picture, emoji or
// initials), the code or "unknown id" and the study-information badge. In edit mode it wiggles
// and shows its delete control over the avatar's top-trailing corner; while its presentation is
// timed a ring pulses around the avatar. It only displays: the board handles its gestures.
Item {
    id: card

    // The participant (a store record: not a QML type of its own, so held as var).
    required property var participant
    property bool isEditing: false
    property bool isPresenting: false
    // Whether the delete control has an action (the drag preview has none).
    property bool hasDeleteAction: true
    // While set, the avatar shows the two overrides (a QImage or nothing, an emoji or "") instead
    // of the stored picture and emoji: the status sheet's unsaved avatar edit.
    property bool usesAvatarOverride: false
    property var avatarPictureOverride: undefined
    property string avatarEmojiOverride

    signal deleteRequested

    readonly property alias displayName: texts.displayName

    implicitWidth: 150
    implicitHeight: stack.implicitHeight + 12

    ParticipantCardController {
        id: texts
        participant: card.participant
    }

    Column {
        id: stack
        objectName: "cardStack"
        y: 6
        width: 150
        spacing: 4
        transformOrigin: Item.Center
        rotation: card.isEditing ? wiggle.angle : 0

        QtObject {
            id: wiggle
            property real angle: 0
        }

        SequentialAnimation {
            objectName: "editWiggle"
            running: card.isEditing && card.visible
            loops: Animation.Infinite
            onStopped: wiggle.angle = 0
            NumberAnimation {
                target: wiggle
                property: "angle"
                to: 1.8
                duration: 130
                easing.type: Easing.InOutQuad
            }
            NumberAnimation {
                target: wiggle
                property: "angle"
                to: -1.8
                duration: 130
                easing.type: Easing.InOutQuad
            }
        }

        // One line of each text's font, clipped: a name of stacked combining marks would
        // otherwise draw a column over the board.
        FontMetrics {
            id: nameLine
            font: Theme.font(Theme.textSize.body, Font.Medium)
        }
        FontMetrics {
            id: codeLine
            font: Theme.font(Theme.textSize.footnote)
        }

        PlainLabel {
            objectName: "cardName"
            width: parent.width
            height: Math.ceil(nameLine.height)
            clip: true
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            text: texts.displayName
            color: texts.color
            font: Theme.font(Theme.textSize.body, Font.Medium)
        }

        Item {
            width: parent.width
            height: 70

            Rectangle {
                id: pulseRing
                objectName: "presentationPulse"
                anchors.centerIn: avatar
                width: 70
                height: 70
                radius: 35
                visible: card.isPresenting
                color: "transparent"
                border.color: texts.color
                property real pulse
                border.width: 2 + 2 * pulse
                opacity: 0.18 + 0.64 * pulse
                scale: 1.02 + 0.16 * pulse

                SequentialAnimation on pulse {
                    objectName: "presentationPulseAnimation"
                    running: card.isPresenting && card.visible
                    loops: Animation.Infinite
                    NumberAnimation {
                        to: 1
                        duration: 850
                        easing.type: Easing.InOutQuad
                    }
                    NumberAnimation {
                        to: 0
                        duration: 850
                        easing.type: Easing.InOutQuad
                    }
                }
            }

            ParticipantAvatar {
                id: avatar
                anchors.horizontalCenter: parent.horizontalCenter
                width: 70
                height: 70
                name: card.participant ? card.participant.name : ""
                picture: card.usesAvatarOverride ? card.avatarPictureOverride : texts.picture
                emoji: card.usesAvatarOverride ? card.avatarEmojiOverride : texts.emoji
                color: texts.color
            }

            // Present only in edit mode, over the avatar's top-trailing corner.
            Loader {
                objectName: "deleteControlSlot"
                active: card.isEditing
                x: avatar.x + avatar.width - 28 / 2 - 8 + 14
                y: -8
                sourceComponent: ButtonBase {
                    objectName: "deleteControl"
                    text: texts.deleteAccessibleName
                    onClicked: {
                        if (card.hasDeleteAction)
                            card.deleteRequested();
                    }
                    contentItem: Item {
                        Rectangle {
                            anchors.centerIn: parent
                            width: 28
                            height: 28
                            radius: 14
                            color: Theme.red
                            border.color: Theme.white
                            border.width: 2

                            Icon {
                                anchors.centerIn: parent
                                name: "xmark"
                                color: Theme.white
                                size: 13
                            }
                        }
                    }
                    background: Item {}
                }
            }
        }

        PlainLabel {
            objectName: "cardCode"
            width: parent.width
            height: Math.ceil(codeLine.height)
            clip: true
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            text: texts.codeText
            color: texts.color
            font: Theme.font(Theme.textSize.footnote)
        }

        Row {
            objectName: "studyInfoBadge"
            visible: texts.hasBadge
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 3
            Accessible.role: Accessible.StaticText
            Accessible.name: texts.badgeAccessibleName

            readonly property color badgeColor: {
                switch (texts.badgeColorName) {
                case "red":
                    return Theme.red;
                case "blue":
                    return Theme.blue;
                case "green":
                    return Theme.green;
                case "orange":
                    return Theme.orange;
                default:
                    return Theme.gray;
                }
            }

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 6
                height: 6
                radius: 3
                color: parent.badgeColor
            }

            PlainLabel {
                text: texts.badgeLabel
                color: parent.badgeColor
                font: Theme.font(9, Font.Medium)
                maximumLineCount: 1
                Accessible.ignored: true
            }
        }
    }
}
