import QtQuick
import QtTest
import Vantaline.App
import Vantaline.Queue
import Vantaline.Settings
import Vantaline.Ui
import Vantaline.Test

// The settings card with real mouse and keyboard input: opened from the home screen and from the
// queue board, its sections switched from the sidebar (the page's title follows; the connection
// page lists the hosts found), a port typed into its field, "Done"; and the single form of a
// screen without a selected section.
TestCase {
    id: testCase
    name: "SettingsView"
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
    Component {
        id: boardComponent
        QueueManagementView {
            anchors.fill: parent
        }
    }
    Component {
        id: bareViewComponent
        SettingsView {
            width: 720
            height: 640
        }
    }

    function cleanup() {
        SettingsPresenter.isPresented = false;
        TestSupport.clearStatus();
    }

    // Opens the card through the gear of `screen` and gives the settings screen inside it.
    function openCard(screen) {
        const gear = findChild(screen, "settingsToolbarButton");
        verify(gear, "the screen shows the gear");
        mouseClick(gear);
        verify(SettingsPresenter.isPresented);
        let card = null;
        tryVerify(() => {
            const loader = findChild(screen, "settingsCardLoader");
            card = loader ? loader.item : null;
            return card !== null && card.appearance === 1;
        });
        const view = findChild(card, "settingsCard");
        verify(view);
        return view;
    }

    function title(card) {
        return findChild(card, "settingsTitle").text;
    }

    function select(card, key) {
        const row = findChild(card, "sectionRow_" + key);
        verify(row, key);
        mouseClick(row);
    }

    function test_fromHomeSectionsAndDone() {
        const home = createTemporaryObject(contentViewComponent, testCase);
        const card = openCard(home);
        compare(title(card), "Timers");
        verify(findChild(card, "settingsSidebar").visible);
        verify(findChild(card, "cooldownTimerRow"));
        compare(findChild(findChild(card, "anticipationTimerRow"), "timerValue").text, "No participant in this phase");
        verify(!findChild(card, "openAnticipationTimerButton").enabled);

        select(card, "contact");
        compare(title(card), "Contact");
        verify(findChild(card, "supportEmailRow"));

        // The connection page asks for a search and lists what it found, with its badge.
        select(card, "korvixConnection");
        compare(title(card), "Korvix connection");
        tryVerify(() => findChild(card, "discoveryRow_10.0.0.7:18080") !== null);
        const row = findChild(card, "discoveryRow_10.0.0.7:18080");
        compare(row.Accessible.name, "Korvix Desk 7");
        compare(findChild(row, "sourceBadge").text, "UDP");
        compare(findChild(card, "discoverySearchButton").text, "Search again");

        // "Test questionnaire": the runner of q1 in test mode over the whole window, until the
        // runner itself exits.
        select(card, "questionnaires");
        mouseClick(findChild(card, "testQuestionnaireButton"));
        const cover = findChild(card, "testQuestionnaireCover");
        const runnerLoader = findChild(cover, "testQuestionnaireRunner");
        tryVerify(() => cover.visible && runnerLoader.item !== null);
        const runner = runnerLoader.item;
        compare(runner.slot, "q1");
        verify(runner.isTestMode);
        compare(runner.existingParticipant, null);
        runner.exit();
        tryVerify(() => !cover.visible);

        select(card, "allDevices");
        compare(title(card), "All devices");
        verify(findChild(card, "noDevicesLabel").visible);

        mouseClick(findChild(card, "settingsDoneButton"));
        verify(!SettingsPresenter.isPresented);
    }

    // A study's thousand devices: the All devices page makes the cards in view, not one per
    // device, and a new status changes each card in place; the last device is a scroll away.
    function test_allDevicesAtAThousand() {
        TestSupport.publishDevices(1000, 80);
        const home = createTemporaryObject(contentViewComponent, testCase);
        const card = openCard(home);
        select(card, "allDevices");
        const list = findChild(card, "allDevicesList");
        verify(list);
        compare(list.count, 1000);
        compare(list.highlightItem, null);
        tryVerify(() => findChild(list, "deviceCard_1") !== null);
        const cardsMade = () => Array.prototype.filter.call(list.contentItem.children, child => child.card !== undefined).length;
        verify(cardsMade() > 0);
        verify(cardsMade() < 30, "cards made: " + cardsMade());

        const first = findChild(list, "deviceCard_1");
        compare(first.device.batteryText, "80%");
        TestSupport.publishDevices(1000, 20);
        compare(findChild(list, "deviceCard_1"), first);
        compare(first.device.batteryText, "20%");
        verify(cardsMade() < 30);

        list.positionViewAtEnd();
        tryVerify(() => findChild(list, "deviceCard_1000") !== null);
        verify(cardsMade() < 30);
    }

    function test_typingAPort() {
        const home = createTemporaryObject(contentViewComponent, testCase);
        let card = openCard(home);
        select(card, "korvixConnection");
        mouseClick(findChild(card, "connectionSettingsDisclosure"));
        let field = findChild(card, "portField");
        verify(field);
        compare(field.text, "18080");
        mouseClick(field);
        field.selectAll();
        for (const key of [Qt.Key_8, Qt.Key_0, Qt.Key_8, Qt.Key_1])
            keyClick(key);
        compare(field.text, "8081");
        verify(findChild(card, "save_port").enabled);
        keyClick(Qt.Key_9); // 80819 is no port
        compare(field.text, "80819");
        verify(!findChild(card, "save_port").enabled);
        keyClick(Qt.Key_Backspace);
        verify(findChild(card, "save_port").enabled);

        // The port was stored as typed: a new card starts with it.
        mouseClick(findChild(card, "settingsDoneButton"));
        tryVerify(() => findChild(home, "settingsCardLoader").item === null);
        card = openCard(home);
        select(card, "korvixConnection");
        mouseClick(findChild(card, "connectionSettingsDisclosure"));
        compare(findChild(card, "portField").text, "8081");
        // Back to the default for the other tests.
        field = findChild(card, "portField");
        field.text = "18080";
    }

    function test_fromTheQueueBoard() {
        const board = createTemporaryObject(boardComponent, testCase);
        waitForRendering(board);
        const card = openCard(board);
        compare(title(card), "Timers");
        select(card, "questionnaires");
        compare(title(card), "Questionnaires");
        verify(findChild(card, "testQuestionnaireButton"));
        mouseClick(findChild(card, "settingsDoneButton"));
        verify(!SettingsPresenter.isPresented);
    }

    // Without a selected section: every section in one form titled "Settings", "Done" included.
    function test_singleForm() {
        const view = createTemporaryObject(bareViewComponent, testCase, {
                "selectedSection": ""
            });
        compare(findChild(view, "settingsTitle").text, "Settings");
        verify(!findChild(view, "settingsSidebar").visible);
        verify(findChild(view, "cooldownTimerRow"));
        verify(findChild(view, "supportEmailRow"));
        verify(findChild(view, "attemptReconnectionButton"));
        let dismissed = false;
        view.dismiss.connect(() => dismissed = true);
        mouseClick(findChild(view, "settingsDoneButton"));
        verify(dismissed);
    }
}
