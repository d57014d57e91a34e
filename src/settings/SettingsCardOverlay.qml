import QtQuick
import Vantaline.Ui
import Vantaline.Settings

// The settings card floating over a screen: an invisible backdrop that closes it when tapped
// beside the card, and the card itself with the settings screen. It fades and scales in when
// built and out when `presented` turns false, then says `hidden()`.
Item {
    id: cardOverlay

    property bool presented: true
    // The section the settings screen shows; every new card starts on the timers.
    property string selectedSection: "timers"
    // 0 while hidden, 1 while fully shown.
    property real appearance: 0

    signal hidden

    function close() {
        SettingsPresenter.dismiss();
    }

    Behavior on appearance {
        // Close to the platform's spring of 0.32 s that settles without overshoot.
        NumberAnimation {
            duration: 320
            easing.type: Easing.OutCubic
        }
    }

    function hideWhenGone() {
        if (appearance === 0 && !presented)
            hidden();
    }

    onAppearanceChanged: hideWhenGone()
    // Closed before it had begun to appear.
    onPresentedChanged: hideWhenGone()
    Component.onCompleted: appearance = Qt.binding(() => presented ? 1 : 0)

    // Nearly transparent so that it does not dim the screen, but it takes every touch beside the
    // card.
    MouseArea {
        objectName: "settingsBackdrop"
        anchors.fill: parent
        onClicked: cardOverlay.close()

        Rectangle {
            anchors.fill: parent
            color: Theme.black
            opacity: 0.001
        }
    }

    Item {
        id: card
        objectName: "settingsCard"
        z: 20
        Accessible.role: Accessible.Dialog
        Accessible.name: qsTr("Settings")
        anchors.centerIn: parent
        width: Math.min(720, Math.max(480, cardOverlay.width))
        height: Math.min(720, Math.max(480, cardOverlay.height))
        opacity: cardOverlay.appearance
        scale: 0.94 + 0.06 * cardOverlay.appearance

        // The shadow: black fading out over 28 points around the card, 8 points down; the
        // layers add up to 22 % at the card's edge.
        Repeater {
            model: 8
            Rectangle {
                required property int index
                readonly property real spread: (index + 1) * 3.5
                anchors.fill: parent
                anchors.margins: -spread
                anchors.topMargin: 8 - spread
                anchors.bottomMargin: -8 - spread
                radius: 18 + spread
                color: Qt.rgba(0, 0, 0, 0.22 / 8)
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: 18
            color: Theme.systemGroupedBackground
            border.color: Qt.rgba(0, 0, 0, 0.08)
            border.width: 0.5
        }

        // Taps inside the card stay in it.
        MouseArea {
            anchors.fill: parent
        }

        SettingsView {
            anchors.fill: parent
            anchors.margins: 0.5
            selectedSection: cardOverlay.selectedSection
            onSelectedSectionChanged: cardOverlay.selectedSection = selectedSection
            onDismiss: cardOverlay.close()
        }
    }
}
