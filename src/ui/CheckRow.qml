import QtQuick
import QtQuick.Templates as T
import Vantaline.Ui

// A row of a card with a title (`text`) and a check mark at its trailing edge while `checked`; a
// tap, Space or assistive technology's "Toggle" or "Press" flip it and emit `toggled()`. Rows
// that allow one choice only share a ButtonGroup (or set `autoExclusive`). The last row of a card
// sets `showsSeparator` false.
//     CheckRow { text: qsTr("Morning"); checked: slot === "morning"; onToggled: slot = "morning" }
T.CheckBox {
    id: control

    property bool showsSeparator: true

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(Theme.minimumTouchTarget, implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding, implicitIndicatorHeight + topPadding + bottomPadding)

    leftPadding: Theme.rowPadding
    rightPadding: Theme.rowPadding
    topPadding: 10
    bottomPadding: 10
    spacing: 12
    focusPolicy: Qt.TabFocus
    font: Theme.font(Theme.textSize.body)

    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onToggleAction: toggleFromAssistiveTechnology()
    Accessible.onPressAction: toggleFromAssistiveTechnology()

    // As a tap does it: flip, then say so; the checked row of a one-choice group stays checked.
    function toggleFromAssistiveTechnology() {
        if (!enabled)
            return;
        const group = T.ButtonGroup.group;
        const exclusive = autoExclusive || (group !== null && group.exclusive);
        if (!(checked && exclusive)) {
            toggle();
            toggled();
        }
        clicked();
    }

    indicator: Icon {
        objectName: "checkMark"
        x: control.width - width - control.rightPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        name: "checkmark"
        size: 20
        color: control.enabled ? Theme.blue : Theme.tertiaryLabel
        // Its room stays when unchecked, so the title does not move.
        opacity: control.checked ? 1 : 0
    }

    contentItem: PlainLabel {
        objectName: "rowTitle"
        rightPadding: control.indicator.width + control.spacing
        text: control.text
        font: control.font
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        color: control.enabled ? Theme.label : Theme.tertiaryLabel
        Accessible.ignored: true
    }

    background: RowBackground {
        row: control
        showsSeparator: control.showsSeparator
    }
}
