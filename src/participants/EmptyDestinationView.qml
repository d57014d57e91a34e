import QtQuick
import Vantaline.Ui

// The screen of a destination that the app does not offer yet: its title and the way home, which
// asks for the home code on the destinations that are handed to participants.
Rectangle {
    id: screen

    property string title
    property bool asksForHomeCode: false

    color: Theme.systemGroupedBackground

    Component {
        id: plainHome

        SymbolButton {
            objectName: "homeButton"
            symbol: "house"
            text: qsTr("Home")
            onClicked: GoHomeKey.goHome()
        }
    }

    Component {
        id: lockedHome

        PasswordProtectedHomeButton {
            objectName: "homeButton"
        }
    }

    Loader {
        x: Theme.screenMargin - 10
        y: 10
        sourceComponent: screen.asksForHomeCode ? lockedHome : plainHome
    }

    PlainLabel {
        objectName: "destinationTitle"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 10 + (Theme.minimumTouchTarget - height) / 2
        text: screen.title
        font: Theme.font(Theme.textSize.headline, Font.DemiBold)
    }
}
