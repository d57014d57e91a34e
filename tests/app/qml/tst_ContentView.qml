import QtQuick
import QtTest
import Vantaline.App
import Vantaline.Ui
import Vantaline.Test

TestCase {
    id: testCase
    name: "ContentView"
    width: 1180
    height: 820
    when: windowShown
    visible: true

    Component {
        id: contentViewComponent
        ContentView {
            anchors.fill: parent
        }
    }

    function makeContentView(properties) {
        const view = createTemporaryObject(contentViewComponent, testCase, properties || {});
        verify(view);
        return view;
    }

    function test_launchShowsHome() {
        const view = makeContentView();
        verify(view.isHome);
        verify(findChild(view, "homeScreen").visible);
        compare(findChild(view, "greeting").text, "Hi!");
        const badgeText = findChild(findChild(view, "korvixStatusBadge"), "statusText");
        compare(badgeText.text, "Disconnected");
        verify(!findChild(view, "destination").item);
    }

    function test_badgeFollowsTheConnection() {
        const view = makeContentView({
                "connectionState": TestSupport.connecting()
            });
        const badgeText = findChild(findChild(view, "korvixStatusBadge"), "statusText");
        compare(badgeText.text, "Connecting\u2026");
        view.connectionState = TestSupport.error("health check failed on every host");
        compare(badgeText.text, "Error: health check failed on every host");
    }

    function test_tiles_data() {
        return [{
                "tag": "Questionnaires",
                "tile": "tile.pickParticipant",
                "screen": "pickParticipantScreen",
                "destination": ContentView.PickParticipant
            }, {
                "tag": "Queue Management",
                "tile": "tile.queueManagement",
                "screen": "queueManagementScreen",
                "destination": ContentView.QueueManagement
            }, {
                "tag": "New participant",
                "tile": "tile.newParticipant",
                "screen": "newParticipantScreen",
                "destination": ContentView.NewParticipant
            }, {
                "tag": "Informed consent",
                "tile": "tile.informedConsent",
                "screen": "informedConsentScreen",
                "destination": ContentView.InformedConsent
            }];
    }

    // Each tile opens its destination in place of the home screen; its way home comes back.
    function test_tiles(data) {
        const view = makeContentView();
        const tile = findChild(view, data.tile);
        compare(tile.text, data.tag);
        mouseClick(tile);
        compare(view.activeDestination, data.destination);
        verify(!findChild(view, "homeScreen").visible);
        const loader = findChild(view, "destination");
        tryVerify(() => loader.item !== null);
        compare(loader.item.objectName, data.screen);
        const first = loader.item;
        mouseClick(findChild(first, "homeButton"));
        verify(view.isHome);
        verify(findChild(view, "homeScreen").visible);
        compare(loader.item, null);

        // Entered again, the destination is a fresh screen.
        mouseClick(tile);
        tryVerify(() => loader.item !== null);
        verify(loader.item !== first);
    }

    // GoHomeKey reaches the root screen from anywhere inside a destination.
    function test_goHomeFromDeepInsideADestination() {
        const view = makeContentView();
        view.open(ContentView.QueueManagement);
        const loader = findChild(view, "destination");
        tryVerify(() => loader.item !== null);
        const deep = Qt.createQmlObject("import QtQuick; Item { Item { objectName: 'leaf' } }", loader.item);
        findChild(deep, "leaf").GoHomeKey.goHome();
        verify(view.isHome);
    }

    function test_windowOpensInTabletLandscape() {
        const component = Qt.createComponent("qrc:/qt/qml/Vantaline/App/Main.qml");
        compare(component.status, Component.Ready, component.errorString());
        const window = component.createObject(null, {
                "visible": false,
                "korvixService": null,
                "modelContext": null,
                "phaseTimerStore": null,
                "questionnaireCache": null
            });
        verify(window);
        compare(window.width, 1180);
        compare(window.height, 820);
        verify(window.width > window.height);
        window.destroy();
    }
}
