import QtQuick
import QtTest
import Vantaline.Queue
import Vantaline.Test

// A board card animates only while the animation shows something: the wiggle in edit mode, the
// ring while its participant presents. An idle card, or one out of sight, runs nothing, so an idle
// board draws no frames.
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
}
