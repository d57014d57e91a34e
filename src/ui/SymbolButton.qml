import QtQuick
import Vantaline.Ui

// A toolbar button drawn as one system symbol, blue unless told otherwise, with a touch target of
// at least 44 points; while `busy`, a spinning wheel of the symbol's size takes its place. `text`
// is its accessible name.
//     SymbolButton { symbol: "house"; text: "Home"; onClicked: GoHomeKey.goHome() }
ButtonBase {
    id: control

    property string symbol
    property color symbolColor: Theme.blue
    property real symbolSize: Theme.toolbarSymbolSize

    contentItem: Item {
        implicitWidth: control.symbolSize
        implicitHeight: control.symbolSize

        Icon {
            objectName: "symbolIcon"
            anchors.fill: parent
            visible: !control.busy
            name: control.symbol
            color: control.symbolColor
            size: control.symbolSize
            opacity: control.pressed ? 0.35 : (control.enabled ? 1 : 0.4)
        }

        BusyIndicator {
            objectName: "busyIndicator"
            anchors.centerIn: parent
            size: control.symbolSize
            running: control.busy
            visible: running
            Accessible.ignored: true
        }
    }

    background: Item {
        FocusRing {
            anchors.fill: parent
            shapeRadius: parent.width / 2
            visible: control.visualFocus
        }
    }
}
