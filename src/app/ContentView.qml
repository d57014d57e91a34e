import QtQuick
import QtQuick.Layouts
import Vantaline.App
import Vantaline.Ui

// The root screen: the home screen with the connection badge and four tiles, or, once a tile is
// chosen, that destination's screen in its place. Every destination returns through
// GoHomeKey.goHome(); there is no back stack.
Item {
    id: root

    enum AppDestination {
        NewParticipant,
        QueueManagement,
        PickParticipant,
        InformedConsent
    }

    // What the app entry hands every screen: the Korvix service, the store's context and the
    // phase timers. Without them the screen shows a disconnected badge and mirrors nothing.
    property QtObject korvixService: null
    property QtObject modelContext: null
    property QtObject phaseTimerStore: null

    // The destination shown instead of the home screen; null on the home screen.
    property var activeDestination: null
    // The Korvix connection as the badge shows it (a ConnectionStateValue).
    property var connectionState: controller.connectionState

    readonly property bool isHome: activeDestination === null

    function open(destination) {
        activeDestination = destination
    }

    function goHome() {
        activeDestination = null
    }

    // Each destination's screen, built afresh every time it is entered.
    function destinationView(destination) {
        switch (destination) {
        case ContentView.NewParticipant:
            return newParticipantScreen
        case ContentView.QueueManagement:
            return queueManagementScreen
        case ContentView.PickParticipant:
            return pickParticipantScreen
        case ContentView.InformedConsent:
            return informedConsentScreen
        }
        return null
    }

    ContentViewController {
        id: controller
        objectName: "contentViewController"
        korvixService: root.korvixService
        modelContext: root.modelContext
        phaseTimerStore: root.phaseTimerStore
    }

    Component.onCompleted: controller.startRootTask()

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

        KorvixStatusBadge {
            objectName: "korvixStatusBadge"
            x: 20
            y: 10
            connectionState: root.connectionState
            isContentView: true
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            Item {
                Layout.fillHeight: true
            }

            PlainLabel {
                objectName: "greeting"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Hi!")
                font: Theme.font(Theme.textSize.largeTitle, Font.Bold)
            }

            PlainLabel {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("What are you interested in today?")
                font: Theme.font(Theme.textSize.subheadline)
                color: Theme.secondaryLabel
            }

            Item {
                Layout.preferredHeight: 30
            }

            GridLayout {
                Layout.alignment: Qt.AlignHCenter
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

            Item {
                Layout.fillHeight: true
            }
        }
    }

    Loader {
        id: destination
        objectName: "destination"
        anchors.fill: parent
        active: !root.isHome
        sourceComponent: root.destinationView(root.activeDestination)
        GoHomeKey.action: () => root.goHome()
    }

    Component {
        id: newParticipantScreen
        EmptyDestinationView {
            objectName: "newParticipantScreen"
            title: qsTr("New participant")
        }
    }

    Component {
        id: queueManagementScreen
        EmptyDestinationView {
            objectName: "queueManagementScreen"
            title: qsTr("Queue Management")
        }
    }

    Component {
        id: pickParticipantScreen
        EmptyDestinationView {
            objectName: "pickParticipantScreen"
            title: qsTr("Questionnaires")
        }
    }

    Component {
        id: informedConsentScreen
        EmptyDestinationView {
            objectName: "informedConsentScreen"
            title: qsTr("Informed consent")
        }
    }
}
