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

    ContentView {
        objectName: "contentView"
        anchors.fill: parent
    }
}
