import QtQuick
import Vantaline.Ui

// The app's one window, at the landscape size of the study desk's tablet.
Window {
    id: window

    width: 1180
    height: 820
    minimumWidth: 800
    minimumHeight: 560
    visible: true
    title: qsTr("Vantaline")
    color: Theme.systemGroupedBackground

    // Created once by the app entry for the whole run.
    required property QtObject korvixService
    required property QtObject modelContext
    required property QtObject phaseTimerStore
    required property QtObject questionnaireCache

    ContentView {
        objectName: "contentView"
        anchors.fill: parent
        korvixService: window.korvixService
        modelContext: window.modelContext
        phaseTimerStore: window.phaseTimerStore
        questionnaireCache: window.questionnaireCache
    }
}
