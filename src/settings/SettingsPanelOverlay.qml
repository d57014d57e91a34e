import QtQuick
import Vantaline.Settings

// Draws the settings card over the screen it is placed on while SettingsPresenter.isPresented is
// true. Put it last in the screen, filling it. Every opening builds a fresh card (so it opens on
// its first section); the card stays loaded until it has faded out.
Item {
    id: overlay

    property bool cardLoaded: SettingsPresenter.isPresented

    Connections {
        target: SettingsPresenter

        function onIsPresentedChanged() {
            if (SettingsPresenter.isPresented)
                overlay.cardLoaded = true;
        }
    }

    // The card is named by its file, not its type, so that a screen carrying the overlay does not
    // compile the settings screen before the card first opens.
    Loader {
        id: loader
        objectName: "settingsCardLoader"
        anchors.fill: parent
        active: overlay.cardLoaded
        source: "qrc:/qt/qml/Vantaline/Settings/SettingsCardOverlay.qml"
    }

    Binding {
        target: loader.item
        property: "presented"
        value: SettingsPresenter.isPresented
        when: loader.item !== null
    }

    Connections {
        target: loader.item
        ignoreUnknownSignals: true

        function onHidden() {
            overlay.cardLoaded = false;
        }
    }
}
