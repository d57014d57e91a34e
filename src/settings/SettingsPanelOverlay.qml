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

    Loader {
        id: loader
        objectName: "settingsCardLoader"
        anchors.fill: parent
        active: overlay.cardLoaded
        sourceComponent: SettingsCardOverlay {
            presented: SettingsPresenter.isPresented
            onHidden: overlay.cardLoaded = false
        }
    }
}
