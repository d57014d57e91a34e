import QtQuick
import Vantaline.Ui
import Vantaline.Settings

// The gear that opens the settings card. It only ever opens it: a press while the card is shown
// changes nothing, and on a screen that does not draw the card it shows on the next one that does.
SymbolButton {
    objectName: "settingsToolbarButton"
    symbol: "gearshape"
    text: qsTr("Settings")
    onClicked: SettingsPresenter.present()
}
