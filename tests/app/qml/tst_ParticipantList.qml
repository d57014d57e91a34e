import QtQuick
import QtTest
import Vantaline.Participants
import Vantaline.Test

// The participant list model over the shared store, as a screen uses it: one avatar per
// participant, in the store's order, that follows the participant's changes.
TestCase {
    id: testCase
    name: "ParticipantList"
    width: 600
    height: 200
    when: windowShown
    visible: true

    Component {
        id: listComponent
        Row {
            property alias model: participants

            ParticipantListModel {
                id: participants
                modelContext: ModelContext
            }

            Repeater {
                objectName: "avatars"
                model: participants
                Item {
                    id: delegate
                    required property string name
                    required property var code
                    required property var picture
                    required property string emoji
                    required property color color
                    objectName: "avatar." + name
                    width: 70
                    height: 70

                    ParticipantAvatar {
                        anchors.fill: parent
                        name: delegate.name
                        picture: delegate.picture
                        emoji: delegate.emoji
                        color: delegate.color
                    }
                }
            }
        }
    }

    function cleanup() {
        TestSupport.removeParticipants();
    }

    function test_avatarsFollowTheStore() {
        TestSupport.addParticipant("Ada Lovelace", "", "red");
        TestSupport.addParticipant("Grace Hopper", "🐝", "");
        const linusRecord = TestSupport.addParticipant("Linus", "", "");
        const list = createTemporaryObject(listComponent, testCase);
        verify(list);
        compare(list.model.count, 3);
        compare(findChild(list, "avatars").count, 3);
        compare(findChild(findChild(list, "avatar.Ada Lovelace"), "avatarPicture").visible, true);
        compare(findChild(findChild(list, "avatar.Grace Hopper"), "avatarEmoji").text, "🐝");
        const linus = findChild(list, "avatar.Linus");
        compare(findChild(linus, "avatarInitials").text, "L");
        compare(linus.code, undefined);

        linusRecord.name = "Linus Torvalds";
        compare(findChild(findChild(list, "avatar.Linus Torvalds"), "avatarInitials").text, "LT");

        TestSupport.addParticipant("Margaret", "", "");
        list.model.reload();
        compare(findChild(list, "avatars").count, 4);
    }
}
