import QtQuick
import QtQuick.Templates as T
import Vantaline.Ui

// The base of the app's buttons, on Qt Quick Templates' button: `text` (its accessible name),
// `pressed`, `clicked()`. A tap, Space, Return or Enter, or assistive technology's "Press" (while
// enabled) activate it; a tap or a drag that leaves it before the release does not. A tap does
// not take the keyboard focus (a text field keeps it); Tab does. Its touch target is at least 44
// points square. The derived button draws its `contentItem` and `background`; while `busy` it
// shows a spinning wheel in place of its symbol.
T.Button {
    id: control

    // While the work it started runs. It does not disable the button: the screen says when the
    // button can be used.
    property bool busy: false

    implicitWidth: Math.max(Theme.minimumTouchTarget, implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(Theme.minimumTouchTarget, implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)

    padding: 0
    focusPolicy: Qt.TabFocus
    font: Theme.font(Theme.textSize.body)

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: {
        if (control.enabled)
            control.clicked();
    }

    // The template answers Space; Return and Enter activate a focused button too.
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
}
