import QtQuick
import QtTest
import Vantaline.Queue
import Vantaline.Test

// A board card animates only while the animation shows something: the wiggle in edit mode, the
// ring while its participant presents. An idle card, or one out of sight, runs nothing, so an idle
// board draws no frames. A host's huge name and emoji stay inside the card.
TestCase {
    id: testCase
    name: "ParticipantCard"
    width: 400
    height: 300
    when: windowShown
    visible: true

    Component {
        id: cardComponent
        ParticipantCard {}
    }

    function cleanupTestCase() {
        TestSupport.removeParticipants();
    }

    function test_animationsRunOnlyWhileShown_data() {
        return [{
                "tag": "idle",
                "isEditing": false,
                "isPresenting": false,
                "shown": true,
                "wiggles": false,
                "pulses": false
            }, {
                "tag": "edit mode",
                "isEditing": true,
                "isPresenting": false,
                "shown": true,
                "wiggles": true,
                "pulses": false
            }, {
                "tag": "presenting",
                "isEditing": false,
                "isPresenting": true,
                "shown": true,
                "wiggles": false,
                "pulses": true
            }, {
                "tag": "hidden, editing and presenting",
                "isEditing": true,
                "isPresenting": true,
                "shown": false,
                "wiggles": false,
                "pulses": false
            }];
    }

    function test_animationsRunOnlyWhileShown(data) {
        const card = createTemporaryObject(cardComponent, testCase, {
                "participant": TestSupport.addParticipant("Ada Park", "🦊", "transparent"),
                "isEditing": data.isEditing,
                "isPresenting": data.isPresenting,
                "visible": data.shown
            });
        verify(card);
        compare(findChild(card, "editWiggle").running, data.wiggles);
        compare(findChild(card, "presentationPulseAnimation").running, data.pulses);

        // Leaving edit mode and the presentation stops both and puts the card straight.
        card.isEditing = false;
        card.isPresenting = false;
        verify(!findChild(card, "editWiggle").running);
        verify(!findChild(card, "presentationPulseAnimation").running);
        compare(findChild(card, "cardStack").rotation, 0);
    }

    // A name of a megabyte and a thousand emoji: the avatar shows one emoji inside its circle,
    // the name one line inside the card's 150 points, and nothing is drawn beside the card.
    function test_hugeTextsStayInsideTheCard() {
        const card = createTemporaryObject(cardComponent, testCase, {
                "participant": TestSupport.addParticipant("Ada Park ".repeat(120000), "\u{1F98A}".repeat(1000), "")
            });
        verify(card);
        waitForRendering(card);
        compare(card.width, 150);

        const face = findChild(card, "avatarEmoji");
        verify(face.visible);
        compare(face.text, "\u{1F98A}");
        verify(face.clip);
        const avatar = face.parent;
        compare(avatar.width, 70);
        const corner = face.mapToItem(avatar, 0, 0);
        compare(corner.x, 0);
        compare(corner.y, 0);
        compare(face.width, avatar.width);
        compare(face.height, avatar.height);
        verify(face.contentWidth <= avatar.width, face.contentWidth);

        const name = findChild(card, "cardName");
        compare(name.width, 150);
        verify(name.clip);
        verify(name.text.length <= 400, name.text.length);

        // Beside the card the window stays blank.
        const image = grabImage(testCase);
        for (let y = 0; y < Math.min(card.height, image.height); y += 2) {
            for (let x = card.width + 4; x < image.width; x += 4) {
                const pixel = image.pixel(x, y);
                verify(pixel.a === 0 || (pixel.r > 0.98 && pixel.g > 0.98 && pixel.b > 0.98), "drawn at " + x + ", " + y + ": " + pixel);
            }
        }
    }
}
