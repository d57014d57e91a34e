import QtQuick
import QtTest
import Vantaline.App
import Vantaline.Participants
import Vantaline.Settings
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

    // The root screen's controller works on the shared objects the app registered.
    function test_controllerUsesTheSharedObjects() {
        const view = makeContentView();
        const controller = findChild(view, "contentViewController");
        verify(controller.korvixService === TestSupport.korvixService);
        verify(controller.korvixService === KorvixServiceInterface);
        verify(controller.modelContext === ModelContext);
        verify(controller.phaseTimerStore === PhaseTimerStore);
        verify(controller.modelContext !== null);
        verify(controller.phaseTimerStore !== null);
    }

    // The badge shows the state of the registered service as it changes.
    function test_badgeFollowsTheService() {
        const view = makeContentView();
        const badgeText = findChild(findChild(view, "korvixStatusBadge"), "statusText");
        compare(badgeText.text, "Disconnected");
        TestSupport.setServiceConnection("connecting");
        compare(badgeText.text, "Connecting\u2026");
        TestSupport.setServiceConnection("connected");
        compare(badgeText.text, "Korvix connected");
        TestSupport.setServiceConnection("no host answered");
        compare(badgeText.text, "Error: no host answered");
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
                "locked": true,
                "tile": "tile.pickParticipant",
                "screen": "pickParticipantScreen",
                "destination": ContentView.PickParticipant
            }, {
                "tag": "Queue Management",
                "locked": false,
                "tile": "tile.queueManagement",
                "screen": "queueManagementScreen",
                "destination": ContentView.QueueManagement
            }, {
                "tag": "New participant",
                "locked": true,
                "tile": "tile.newParticipant",
                "screen": "newParticipantScreen",
                "destination": ContentView.NewParticipant
            }, {
                "tag": "Informed consent",
                "locked": false,
                "tile": "tile.informedConsent",
                "screen": "informedConsentScreen",
                "destination": ContentView.InformedConsent
            }];
    }

    // Each tile opens its destination in place of the home screen; its way home comes back.
    function test_tiles(data) {
        verify(TestSupport.setHomeCode("4071"));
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
        const home = findChild(first, "homeButton");
        mouseClick(home);
        if (data.locked) {
            // Handed to a participant: the way home asks for the home code first.
            verify(!view.isHome);
            const field = findChild(home, "homePasswordField");
            tryVerify(() => field && field.visible);
            home.passwordInput = "4071";
            mouseClick(findChild(home, "homePasswordConfirm"));
            tryVerify(() => view.isHome);
        }
        verify(view.isHome);
        verify(findChild(view, "homeScreen").visible);
        compare(loader.item, null);

        // Entered again, the destination is a fresh screen.
        mouseClick(tile);
        tryVerify(() => loader.item !== null);
        verify(loader.item !== first);
    }

    // The destination table: each destination once, each screen's QML file loads from its module
    // and shows the table's title and the way home.
    function test_everyDestinationLoads() {
        const view = makeContentView();
        const destinations = [ContentView.NewParticipant, ContentView.QueueManagement, ContentView.PickParticipant, ContentView.InformedConsent];
        compare(view.destinations.length, destinations.length);
        for (const destination of destinations)
            compare(view.destinations.filter(entry => entry.destination === destination).length, 1, "destination " + destination);
        for (const entry of view.destinations) {
            const component = Qt.createComponent(entry.url);
            compare(component.status, Component.Ready, entry.url + ": " + component.errorString());
            const screen = createTemporaryObject(component, testCase, {
                    "objectName": entry.objectName,
                    "title": entry.title
                });
            verify(screen, entry.url);
            compare(screen.objectName, entry.objectName);
            // A placeholder's title, or the title in a screen's header bar; the intake is the
            // questionnaire runner, whose top bar shows the page instead.
            const title = findChild(screen, "destinationTitle") || findChild(screen, "headerTitle");
            if (entry.destination === ContentView.NewParticipant)
                verify(findChild(screen, "runnerTopBar"), entry.url);
            else
                compare(title.text, entry.title);
            verify(findChild(screen, "homeButton"), entry.url);
        }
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

    function cleanup() {
        SettingsPresenter.isPresented = false;
        TestSupport.setServiceConnection("disconnected");
    }

    function settingsCard(view) {
        const loader = findChild(view, "settingsCardLoader");
        return loader.item;
    }

    // The gear opens the card over the home screen; a tap inside the card keeps it, a tap
    // beside it closes it; a gear pressed while it is open changes nothing.
    function test_settingsCardFromTheGear() {
        const view = makeContentView();
        const gear = findChild(view, "settingsToolbarButton");
        compare(gear.Accessible.name, "Settings");
        compare(settingsCard(view), null);
        mouseClick(gear);
        verify(SettingsPresenter.isPresented);
        tryVerify(() => settingsCard(view) !== null && settingsCard(view).appearance === 1);
        const card = findChild(settingsCard(view), "settingsCard");
        compare(card.width, 720);
        compare(card.height, 720);

        mouseClick(card, 100, card.height - 100);
        verify(SettingsPresenter.isPresented);
        // The backdrop covers the gear now; another screen's gear may still be pressed.
        gear.clicked();
        verify(SettingsPresenter.isPresented);
        compare(settingsCard(view).appearance, 1);

        mouseClick(view, 20, view.height - 20);
        verify(!SettingsPresenter.isPresented);
        tryVerify(() => settingsCard(view) === null);
    }

    // "Done" closes the card; every opening starts on the timers section.
    function test_settingsCardOpensFresh() {
        const view = makeContentView();
        SettingsPresenter.present();
        tryVerify(() => settingsCard(view) !== null);
        settingsCard(view).selectedSection = "allDevices";
        mouseClick(findChild(settingsCard(view), "settingsDoneButton"));
        verify(!SettingsPresenter.isPresented);
        tryVerify(() => settingsCard(view) === null);
        SettingsPresenter.present();
        tryVerify(() => settingsCard(view) !== null);
        compare(settingsCard(view).selectedSection, "timers");
    }

    function test_leftEdgeSwipe_data() {
        return [{
                "tag": "from the edge, far to the right",
                "from": 6,
                "to": 400,
                "opens": true
            }, {
                "tag": "from 100 points in",
                "from": 100,
                "to": 500,
                "opens": false
            }, {
                "tag": "from the edge, 40 points",
                "from": 6,
                "to": 46,
                "opens": false
            }];
    }

    // A slow drag, so that the rule's prediction adds little to where it was let go.
    function test_leftEdgeSwipe(data) {
        const view = makeContentView();
        const y = view.height / 2;
        mousePress(view, data.from, y);
        const steps = 10;
        for (let step = 1; step <= steps; ++step)
            mouseMove(view, data.from + (data.to - data.from) * step / steps, y, 20);
        mouseRelease(view, data.to, y, Qt.LeftButton, Qt.NoModifier, 20);
        compare(SettingsPresenter.isPresented, data.opens);
        verify(view.isHome);
    }

    // Inside a destination the root screen adds no swipe and shows no card; the flag raised there
    // shows the card as soon as the home screen is back.
    function test_settingsCardWaitsForTheHomeScreen() {
        const view = makeContentView();
        // (The queue board carries the swipe and the card itself: a destination without them.)
        view.open(ContentView.InformedConsent);
        const y = view.height / 2;
        mousePress(view, 6, y);
        for (let step = 1; step <= 10; ++step)
            mouseMove(view, 6 + 40 * step, y, 20);
        mouseRelease(view, 406, y, Qt.LeftButton, Qt.NoModifier, 20);
        verify(!SettingsPresenter.isPresented);

        SettingsPresenter.present();
        verify(!findChild(view, "settingsOverlay").visible);
        view.goHome();
        verify(findChild(view, "settingsOverlay").visible);
        tryVerify(() => settingsCard(view) !== null);
    }

    function test_windowOpensInTabletLandscape() {
        const component = Qt.createComponent("qrc:/qt/qml/Vantaline/App/Main.qml");
        compare(component.status, Component.Ready, component.errorString());
        const window = component.createObject(null, {
                "visible": false
            });
        verify(window);
        compare(window.width, 1180);
        compare(window.height, 820);
        verify(window.width > window.height);
        window.destroy();
    }
}
