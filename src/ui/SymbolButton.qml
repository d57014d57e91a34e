import QtQuick
import Vantaline.Ui

// A toolbar button drawn as one system symbol, blue unless told otherwise, with a touch target of
// at least 44 points. `text` is its accessible name.
//     SymbolButton { symbol: "house"; text: "Home"; onClicked: GoHomeKey.goHome() }
ButtonBase {
    id: control

    property string symbol
    property color symbolColor: Theme.blue
    property real symbolSize: Theme.toolbarSymbolSize

    contentItem: Icon {
        objectName: "symbolIcon"
        name: control.symbol
        color: control.symbolColor
        size: control.symbolSize
        opacity: control.pressed ? 0.35 : (control.enabled ? 1 : 0.4)
    }

    background: Item {
        FocusRing {
            anchors.fill: parent
            shapeRadius: parent.width / 2
            visible: control.visualFocus
        }
    }
}
