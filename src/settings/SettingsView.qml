import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantaline.Ui
import Vantaline.Participants
import Vantaline.Settings

// The settings screen inside the card: the five sections in a sidebar beside the page of the one
// selected, with its title and "Done" (which emits `dismiss()`); on a narrow card, or without a
// selected section, one form with every page. It holds each section's controller for as long as
// the card is open, the three alerts, the full-screen anticipation countdown and the test
// questionnaire. Selecting the Korvix connection section asks for a discovery run.
Item {
    id: view

    // The section shown ("timers", …); empty shows every section in one form.
    property string selectedSection: "timers"
    readonly property bool isSplit: sections.selectedSection !== "" && width >= 560
    // The All devices page is a list of its own, which scrolls (and is pulled to refresh) itself.
    readonly property bool showsDeviceList: isSplit && sections.selectedSection === "allDevices"

    signal dismiss

    SettingsSections {
        id: sections
        selectedSection: view.selectedSection
        onSelectedSectionChanged: {
            view.selectedSection = selectedSection;
            view.runSectionTask();
        }
    }
    TimersSettings {
        id: timersSettings
        modelContext: ModelContext
        phaseTimerStore: PhaseTimerStore
    }
    QuestionnaireSourcesSettings {
        id: sourcesSettings
        questionnaireCache: QuestionnaireCacheStore
    }
    KorvixConnectionSettings {
        id: connectionSettings
        korvixService: KorvixServiceInterface
        modelContext: ModelContext
        phaseTimerStore: PhaseTimerStore
    }
    AllDevicesSettings {
        id: devicesSettings
        korvixService: KorvixServiceInterface
        modelContext: ModelContext
    }
    SupportSettings {
        id: supportSettings
        korvixService: KorvixServiceInterface
    }

    // The page's task: the connection page looks for hosts (from the recent search when there is
    // one).
    function runSectionTask() {
        if (isSplit && sections.selectedSection === "korvixConnection")
            connectionSettings.startDiscovery(false);
    }
    Component.onCompleted: runSectionTask()
    // The split form comes with the card's first layout.
    onIsSplitChanged: runSectionTask()

    Component {
        id: timersPage
        TimersSection {
            timers: timersSettings
        }
    }
    Component {
        id: questionnairesPage
        QuestionnairesSection {
            sources: sourcesSettings
        }
    }
    Component {
        id: connectionPage
        KorvixConnectionSection {
            connection: connectionSettings
        }
    }
    // Inside the single form the device list scrolls in a box of its own; on its own page it is
    // the page (below).
    Component {
        id: devicesPage
        AllDevicesSection {
            devices: devicesSettings
            fillsPage: false
        }
    }
    Component {
        id: contactPage
        ContactSection {
            support: supportSettings
        }
    }

    function pageOf(key) {
        switch (key) {
        case "timers":
            return timersPage;
        case "questionnaires":
            return questionnairesPage;
        case "korvixConnection":
            return connectionPage;
        case "allDevices":
            return devicesPage;
        case "contact":
            return contactPage;
        }
        return null;
    }

    Rectangle {
        id: sidebar
        objectName: "settingsSidebar"
        visible: view.isSplit
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: Math.max(240, Math.min(300, view.width * 0.36))
        color: Theme.systemGroupedBackground
        radius: 18
        Accessible.role: Accessible.List
        Accessible.name: qsTr("Settings")

        // Square off the side that meets the page.
        Rectangle {
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 18
            color: parent.color
        }
        Rectangle {
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 0.5
            color: Theme.separator
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 10
            spacing: 2

            PlainLabel {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredHeight: Theme.headerBarHeight - 10
                verticalAlignment: Text.AlignVCenter
                text: qsTr("Settings")
                font: Theme.font(Theme.textSize.headline, Font.DemiBold)
                Accessible.role: Accessible.Heading
            }

            Repeater {
                model: sections.sections

                ListRow {
                    id: sectionRow
                    required property var modelData
                    readonly property bool isSelected: sections.selectedSection === modelData.key
                    objectName: "sectionRow_" + modelData.key
                    Layout.fillWidth: true
                    text: modelData.title
                    symbol: modelData.symbol
                    symbolColor: Theme.named(modelData.tint)
                    showsSeparator: false
                    Accessible.checkable: true
                    Accessible.checked: isSelected
                    onClicked: sections.selectedSection = modelData.key
                    background: Rectangle {
                        radius: Theme.cardCornerRadius
                        color: sectionRow.isSelected ? Qt.rgba(0, 122 / 255, 1, 0.16) : (sectionRow.pressed ? Theme.pressedHighlight : "transparent")
                    }
                }
            }

            Item {
                Layout.fillHeight: true
            }
        }
    }

    Item {
        id: detail
        anchors.left: view.isSplit ? sidebar.right : parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        Item {
            id: bar
            anchors.left: parent.left
            anchors.right: parent.right
            height: Theme.headerBarHeight

            PlainLabel {
                objectName: "settingsTitle"
                anchors.centerIn: parent
                text: view.isSplit ? sections.title : qsTr("Settings")
                font: Theme.font(Theme.textSize.headline, Font.DemiBold)
                Accessible.role: Accessible.Heading
            }
            TextButton {
                objectName: "settingsDoneButton"
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                anchors.rightMargin: 8
                text: qsTr("Done")
                font: Theme.font(Theme.textSize.body, Font.DemiBold)
                onClicked: view.dismiss()
            }
        }

        Loader {
            objectName: "deviceListPage"
            anchors.top: bar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            active: view.showsDeviceList
            visible: active
            sourceComponent: AllDevicesSection {
                devices: devicesSettings
                bottomMargin: 24
            }
        }

        Flickable {
            id: page
            objectName: "settingsPage"
            anchors.top: bar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            visible: !view.showsDeviceList
            clip: true
            contentWidth: width
            contentHeight: pageColumn.implicitHeight + 24
            boundsBehavior: Flickable.DragOverBounds

            ColumnLayout {
                id: pageColumn
                x: 16
                width: page.width - 32
                spacing: 0

                Loader {
                    objectName: "sectionPage"
                    Layout.fillWidth: true
                    active: view.isSplit && !view.showsDeviceList
                    sourceComponent: view.pageOf(sections.selectedSection)
                }

                // The single form: every page under its title.
                Repeater {
                    model: view.isSplit ? [] : sections.sections

                    ColumnLayout {
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 0
                        PlainLabel {
                            Layout.topMargin: 18
                            text: modelData.title
                            font: Theme.font(Theme.textSize.title3, Font.DemiBold)
                            Accessible.role: Accessible.Heading
                        }
                        Loader {
                            Layout.fillWidth: true
                            sourceComponent: view.pageOf(modelData.key)
                        }
                    }
                }
            }
        }
    }

    Alert {
        objectName: "supportAlert"
        title: qsTr("Support email")
        message: supportSettings.supportAlert
        visible: supportSettings.supportAlert !== ""
        buttons: [{
                "text": qsTr("OK"),
                "role": Alert.Cancel
            }]
        onClosed: supportSettings.supportAlert = ""
    }
    Alert {
        objectName: "questionnaireFetchAlert"
        title: qsTr("Questionnaire update failed")
        message: sourcesSettings.questionnaireFetchError
        visible: sourcesSettings.questionnaireFetchError !== ""
        buttons: [{
                "text": qsTr("OK"),
                "role": Alert.Cancel
            }]
        onClosed: sourcesSettings.questionnaireFetchError = ""
    }
    Alert {
        objectName: "deviceActionAlert"
        title: qsTr("Device action failed")
        message: devicesSettings.deviceActionError
        visible: devicesSettings.deviceActionError !== ""
        buttons: [{
                "text": qsTr("OK"),
                "role": Alert.Cancel
            }]
        onClosed: devicesSettings.deviceActionError = ""
    }

    AnticipationTimerOverlay {
        objectName: "anticipationTimerOverlay"
        timers: timersSettings
    }

    // The test questionnaire over the whole window; only the runner's own exit closes it.
    T.Popup {
        id: testCover
        objectName: "testQuestionnaireCover"
        parent: T.Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        modal: true
        closePolicy: T.Popup.NoAutoClose
        visible: sourcesSettings.isShowingTestQuestionnaire
        onClosed: sourcesSettings.isShowingTestQuestionnaire = false

        // The runner, once a URL is given: the card's module needs none of the questionnaire
        // screens.
        Loader {
            id: runner
            objectName: "testQuestionnaireRunner"
            anchors.fill: parent
            active: testCover.visible && SettingsPresenter.hasQuestionnaireRunner
            onActiveChanged: {
                if (active)
                    setSource(SettingsPresenter.questionnaireRunnerUrl, {
                            "slot": sourcesSettings.testQuestionnaireSlot,
                            "existingParticipant": null,
                            "isTestMode": true,
                            "settingsButton": gearButton
                        });
            }

            Connections {
                target: runner.item
                ignoreUnknownSignals: true

                function onExit() {
                    sourcesSettings.isShowingTestQuestionnaire = false;
                }
            }
        }
    }

    Component {
        id: gearButton
        SettingsToolbarButton {}
    }
}
