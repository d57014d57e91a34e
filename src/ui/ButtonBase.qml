import QtQuick

// The base of the app's own buttons: a tap area with `pressed`, `clicked()`, keyboard activation
// (Space, Return) and an accessible name (`text`). It needs nothing beyond QtQuick, so the root
// screen starts without loading Qt Quick Controls; screens with text fields and dialogs use those.
Item {
    id: control

    property string text
    readonly property alias pressed: area.pressed

    signal clicked

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.focusable: true
    Accessible.onPressAction: control.clicked()

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true;
            control.clicked();
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        enabled: control.enabled
        onClicked: control.clicked()
    }
}
