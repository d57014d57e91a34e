import QtQuick

// The yardstick: a window of the app's size with one rectangle and one text.
Window {
    width: 1180
    height: 820
    visible: true
    color: "#F2F2F7"

    Text {
        anchors.centerIn: parent
        text: "Hi!"
        font.pixelSize: 34
    }
}
