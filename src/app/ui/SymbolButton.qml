import QtQuick
import Vantaline.Ui
import QtQuick.Templates as T

// A toolbar button drawn as one system symbol, blue unless told otherwise, with a touch target of
// at least 44 points. `text` is its accessible name.
//     SymbolButton { symbol: "house"; text: "Home"; onClicked: GoHomeKey.goHome() }
T.AbstractButton {
    id: control

    property string symbol
    property color symbolColor: Theme.blue
    property real symbolSize: Theme.toolbarSymbolSize

    implicitWidth: Math.max(Theme.minimumTouchTarget, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(Theme.minimumTouchTarget, implicitContentHeight + topPadding + bottomPadding)
    padding: 0
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: text

    contentItem: Icon {
        objectName: "symbolIcon"
        name: control.symbol
        color: control.symbolColor
        size: control.symbolSize
        opacity: control.pressed ? 0.35 : (control.enabled ? 1 : 0.4)
    }
}
