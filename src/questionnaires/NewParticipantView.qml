import QtQuick
import Vantaline.Ui
import Vantaline.Questionnaires

// The new-participant intake: the runner for slot q0, without a participant (the intake makes
// one). It leaves for the home screen when the runner is done.
ActualQuestionnaireView {
    id: screen

    // Given by the root screen with every destination.
    property string title

    slot: "q0"
    settingsButton: Component {
        Loader {
            objectName: "settingsButtonSlot"
            source: "qrc:/qt/qml/Vantaline/Settings/SettingsToolbarButton.qml"
        }
    }
    onExit: GoHomeKey.goHome()
}
