import QtQuick
import Vantaline.Ui

// The screen of a destination that the app does not offer yet: its title and the way home.
Rectangle {
    id: screen

    property string title

    color: Theme.systemGroupedBackground

    SymbolButton {
        objectName: "homeButton"
        x: Theme.screenMargin - 10
        y: 10
        symbol: "house"
        text: qsTr("Home")
        onClicked: GoHomeKey.goHome()
    }

    PlainLabel {
        objectName: "destinationTitle"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 10 + (Theme.minimumTouchTarget - height) / 2
        text: screen.title
        font: Theme.font(Theme.textSize.headline, Font.DemiBold)
    }
}
