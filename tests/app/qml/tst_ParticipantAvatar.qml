import QtQuick
import QtTest
import Vantaline.Ui
import Vantaline.Participants
import Vantaline.Test

TestCase {
    id: testCase
    name: "ParticipantAvatar"
    width: 400
    height: 300
    when: windowShown
    visible: true

    Component {
        id: avatarComponent
        ParticipantAvatar {
        }
    }

    function makeAvatar(properties) {
        const avatar = createTemporaryObject(avatarComponent, testCase, properties);
        verify(avatar);
        return avatar;
    }

    function visibleFace(avatar) {
        const faces = ["avatarPicture", "avatarEmoji", "avatarInitials"].filter(name => findChild(avatar, name).visible);
        compare(faces.length, 1, faces.join());
        return faces[0];
    }

    function test_face_data() {
        return [{
                "tag": "picture over emoji",
                "picture": true,
                "emoji": "🦊",
                "face": "avatarPicture"
            }, {
                "tag": "emoji without a picture",
                "picture": false,
                "emoji": "🦊",
                "face": "avatarEmoji"
            }, {
                "tag": "initials without either",
                "picture": false,
                "emoji": "",
                "face": "avatarInitials"
            }];
    }

    function test_face(data) {
        const avatar = makeAvatar({
                "name": "Ada Lovelace",
                "emoji": data.emoji
            });
        if (data.picture)
            avatar.picture = TestSupport.picture(40, 20, "red");
        compare(visibleFace(avatar), data.face);
        compare(findChild(avatar, "avatarEmoji").text, data.emoji);
    }

    function test_initials_data() {
        return [{
                "tag": "two of three words",
                "name": "ann marie smith",
                "initials": "AM"
            }, {
                "tag": "spaces around",
                "name": "  bob",
                "initials": "B"
            }, {
                "tag": "empty name",
                "name": "",
                "initials": "?"
            }];
    }

    function test_initials(data) {
        const avatar = makeAvatar({
                "name": data.name
            });
        const initials = findChild(avatar, "avatarInitials");
        compare(initials.text, data.initials);
        compare(initials.textFormat, Text.PlainText);
    }

    // The disc and ring in the participant's colour, the initials too.
    function test_colours() {
        const avatar = makeAvatar({
                "name": "Ada",
                "color": "#ff9500"
            });
        const disc = findChild(avatar, "avatarDisc");
        compare(String(disc.border.color), "#ff9500");
        compare(disc.border.width, 3);
        fuzzyCompare(disc.color.a, 0.15, 0.01);
        compare(String(findChild(avatar, "avatarInitials").color), "#ff9500");
        compare(avatar.width, 70);
        compare(avatar.height, 70);
    }

    // Drawn: the picture fills the circle in its colour; the corners stay the background's.
    function test_pictureIsRound() {
        const avatar = makeAvatar({
                "name": "Ada",
                "color": "#0000ff"
            });
        avatar.picture = TestSupport.picture(80, 40, "#ff0000");
        waitForRendering(avatar);
        const image = grabImage(avatar);
        const centre = image.pixel(35, 35);
        verify(centre.r > 0.9 && centre.g < 0.1 && centre.b < 0.1, String(centre));
        const corner = image.pixel(1, 1);
        verify(!(corner.r > 0.9 && corner.g < 0.1), String(corner));
    }

    // The emoji is drawn in the colour emoji font, also those the text fonts have black and white
    // glyphs of (the lightning with and without its emoji selector).
    function test_emojiIsInColour_data() {
        return ["\u{1F60E}", "\u{1F60A}", "\u{1F607}", "\u26A1", "\u26A1\uFE0F", "\u{1F3A7}"].map(emoji => ({
                    "tag": emoji,
                    "emoji": emoji
                }));
    }

    function test_emojiIsInColour(data) {
        const avatar = makeAvatar({
                "name": "Ada",
                "emoji": data.emoji,
                "color": "white"
            });
        const face = findChild(avatar, "avatarEmoji");
        compare(face.font.family, Theme.emojiFamily);
        // Text drawn in magenta: a black and white glyph would be.
        face.color = "#ff00ff";
        waitForRendering(avatar);
        const pixels = TestSupport.emojiPixels(face, "#ff00ff");
        verify(pixels.drawn > 150, JSON.stringify(pixels));
        compare(pixels.inTextColour, 0, JSON.stringify(pixels));
    }

    // A host's megabyte of emoji: one, the first, whole.
    function test_oneEmojiOfMany_data() {
        return [{
                "tag": "a megabyte of foxes",
                "emoji": "\u{1F98A}".repeat(250000),
                "shown": "\u{1F98A}"
            }, {
                "tag": "an astronaut with a skin tone, then more",
                "emoji": "\u{1F469}\u{1F3FD}\u200D\u{1F680}\u{1F98A}",
                "shown": "\u{1F469}\u{1F3FD}\u200D\u{1F680}"
            }, {
                "tag": "two flags",
                "emoji": "\u{1F1F3}\u{1F1F1}\u{1F1E7}\u{1F1EA}",
                "shown": "\u{1F1F3}\u{1F1F1}"
            }];
    }

    function test_oneEmojiOfMany(data) {
        const avatar = makeAvatar({
                "name": "Ada",
                "emoji": data.emoji
            });
        const face = findChild(avatar, "avatarEmoji");
        compare(face.text, data.shown);
        verify(face.clip);
        compare(face.width, avatar.width);
        compare(face.height, avatar.height);
    }
}
