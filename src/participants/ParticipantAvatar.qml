import QtQuick
import Vantaline.Ui
import Vantaline.Participants

// A participant's face in a circle: a disc of the participant's colour at 15 % inside a 3-point
// ring of it, and on top the picture (covering the circle, clipped to it), else the emoji (its
// first character only, in colour, clipped to the avatar), else the initials of the name in the
// participant's colour.
//     ParticipantAvatar { name: model.name; picture: model.picture; emoji: model.emoji; color: model.color }
Item {
    id: avatar

    property string name
    // The picture as an image (the list model's `picture` role); nothing or a null image for none.
    property alias picture: pictureItem.picture
    property string emoji
    property color color: Theme.blue
    property real emojiSize: 35

    // What the face shows: "picture", "emoji" or "initials".
    readonly property string face: pictureItem.hasPicture ? "picture" : (emoji.length > 0 ? "emoji" : "initials")

    implicitWidth: 70
    implicitHeight: 70

    Rectangle {
        objectName: "avatarDisc"
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(avatar.color.r, avatar.color.g, avatar.color.b, 0.15)
        border.color: avatar.color
        border.width: 3
    }

    AvatarPicture {
        id: pictureItem
        objectName: "avatarPicture"
        anchors.fill: parent
        visible: avatar.face === "picture"
    }

    // One emoji, whatever the text holds: a host may send a megabyte of them.
    PlainLabel {
        objectName: "avatarEmoji"
        anchors.fill: parent
        clip: true
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        visible: avatar.face === "emoji"
        text: ShownText.emoji(avatar.emoji)
        font: Theme.emojiFont(avatar.emojiSize)
    }

    PlainLabel {
        objectName: "avatarInitials"
        anchors.centerIn: parent
        visible: avatar.face === "initials"
        text: AvatarInitials.initials(avatar.name)
        font: Theme.font(Theme.textSize.title2, Font.DemiBold)
        color: avatar.color
    }
}
