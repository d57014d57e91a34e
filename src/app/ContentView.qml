import QtQuick
import Vantaline.App
import Vantaline.Participants
import Vantaline.Settings
import Vantaline.Ui

// The root screen: the home screen with the connection badge, the settings gear and four tiles,
// or, once a tile is chosen, that destination's screen in its place. Every destination returns
// through GoHomeKey.goHome(); there is no back stack. The home screen carries the settings card
// and its swipe from the left edge; a destination that offers the card carries them itself. The
// Korvix service, the store's context and the phase timers are the app's shared singletons.
Item {
    id: root

    enum AppDestination {
        NewParticipant,
        QueueManagement,
        PickParticipant,
        InformedConsent
    }

    // The destination shown instead of the home screen; null on the home screen.
    property var activeDestination: null
    // The Korvix connection as the badge shows it (a ConnectionStateValue).
    property var connectionState: controller.connectionState

    readonly property bool isHome: activeDestination === null

    // Every destination: its screen's QML file in its feature's module, and the name and title the
    // screen is created with. A screen is loaded only when its tile is chosen (so the app starts
    // without compiling the screens) and built afresh every time it is entered.
    readonly property var destinations: [{
            "destination": ContentView.NewParticipant,
            "title": qsTr("New participant"),
            "url": "qrc:/qt/qml/Vantaline/Questionnaires/NewParticipantView.qml",
            "objectName": "newParticipantScreen"
        }, {
            "destination": ContentView.QueueManagement,
            "title": qsTr("Queue Management"),
            "url": "qrc:/qt/qml/Vantaline/Queue/QueueManagementView.qml",
            "objectName": "queueManagementScreen",
            // The board runs questionnaires in its own place; their screen comes from here, as
            // feature modules do not import each other.
            "questionnaireRunnerUrl": "qrc:/qt/qml/Vantaline/Questionnaires/ActualQuestionnaireView.qml"
        }, {
            "destination": ContentView.PickParticipant,
            "title": qsTr("Questionnaires"),
            "url": "qrc:/qt/qml/Vantaline/Questionnaires/PickParticipantView.qml",
            "objectName": "pickParticipantScreen"
        }, {
            "destination": ContentView.InformedConsent,
            "title": qsTr("Informed consent form"),
            "url": "qrc:/qt/qml/Vantaline/Consent/InformedConsentView.qml",
            "objectName": "informedConsentScreen"
        }]

    function open(destination) {
        activeDestination = destination;
    }

    function goHome() {
        activeDestination = null;
    }

    // The table's entry of a destination; undefined for none.
    function entryOf(destination) {
        return destinations.find(entry => entry.destination === destination);
    }

    // The questionnaire runner's component, made the first time a destination needs it and kept
    // (owned by the root screen) for every later one.
    property Component questionnaireRunner: null

    function questionnaireRunnerFrom(url) {
        if (!questionnaireRunner)
            questionnaireRunner = Qt.createComponent(url, Component.PreferSynchronous, root);
        return questionnaireRunner;
    }

    onActiveDestinationChanged: {
        const entry = entryOf(activeDestination);
        if (entry) {
            const properties = {
                "objectName": entry.objectName,
                "title": entry.title
            };
            if (entry.questionnaireRunnerUrl)
                properties.questionnaireRunner = questionnaireRunnerFrom(entry.questionnaireRunnerUrl);
            destination.setSource(entry.url, properties);
        } else
            destination.source = "";
    }

    // The settings card's "Test questionnaire" runs the questionnaire runner of its own module.
    Component.onCompleted: SettingsPresenter.questionnaireRunnerUrl = "qrc:/qt/qml/Vantaline/Questionnaires/ActualQuestionnaireView.qml"

    ContentViewController {
        id: controller
        objectName: "contentViewController"
        korvixService: KorvixServiceInterface
        modelContext: ModelContext
        phaseTimerStore: PhaseTimerStore
    }

    // The root task starts once the screen is first shown.
    Connections {
        target: root.Window.window
        enabled: !controller.hasStartedRootTask

        function onFrameSwapped() {
            controller.startRootTask();
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.systemGroupedBackground
    }

    Item {
        id: homeScreen
        objectName: "homeScreen"
        anchors.fill: parent
        visible: root.isHome
        enabled: visible

        // The header: the connection badge at the leading edge, the settings gear at the trailing
        // one.
        Item {
            id: header
            width: parent.width
            height: Math.max(badge.y + badge.height, settingsButton.y + settingsButton.height)

            KorvixStatusBadge {
                id: badge
                objectName: "korvixStatusBadge"
                x: 20
                y: 10
                connectionState: root.connectionState
                isContentView: true
            }

            // Its symbol 20 points from the trailing edge and 16 from the top, its touch target
            // around it.
            SettingsToolbarButton {
                id: settingsButton
                anchors.right: parent.right
                anchors.rightMargin: 20 - (width - symbolSize) / 2
                y: 16 - (height - symbolSize) / 2
            }
        }

        // The greeting and the tiles, centred in the space below the header.
        Item {
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom

            Column {
                anchors.centerIn: parent
                spacing: 0

                PlainLabel {
                    objectName: "greeting"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Hi!")
                    font: Theme.font(Theme.textSize.largeTitle, Font.Bold)
                }

                PlainLabel {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("What are you interested in today?")
                    font: Theme.font(Theme.textSize.subheadline)
                    color: Theme.secondaryLabel
                }

                Item {
                    width: 1
                    height: 30
                }

                Grid {
                    anchors.horizontalCenter: parent.horizontalCenter
                    columns: 2
                    columnSpacing: 15
                    rowSpacing: 14

                    HomeTile {
                        objectName: "tile.pickParticipant"
                        text: qsTr("Questionnaires")
                        symbol: "pencil.and.list.clipboard"
                        onClicked: root.open(ContentView.PickParticipant)
                    }

                    HomeTile {
                        objectName: "tile.queueManagement"
                        text: qsTr("Queue Management")
                        symbol: "person.3.sequence"
                        onClicked: root.open(ContentView.QueueManagement)
                    }

                    HomeTile {
                        objectName: "tile.newParticipant"
                        text: qsTr("New participant")
                        symbol: "plus.circle"
                        onClicked: root.open(ContentView.NewParticipant)
                    }

                    HomeTile {
                        objectName: "tile.informedConsent"
                        text: qsTr("Informed consent")
                        symbol: "signature"
                        onClicked: root.open(ContentView.InformedConsent)
                    }
                }
            }
        }
    }

    LeftEdgeSwipeArea {
        objectName: "leftEdgeSwipe"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        visible: root.isHome
        enabled: visible
    }

    SettingsPanelOverlay {
        objectName: "settingsOverlay"
        anchors.fill: parent
        visible: root.isHome
    }

    Loader {
        id: destination
        objectName: "destination"
        anchors.fill: parent
        GoHomeKey.action: () => root.goHome()
    }
}
