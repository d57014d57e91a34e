import QtQuick
import QtQuick.Templates as T
import Vantaline.Ui

// A row of a card with a title (`text`) and a switch at its trailing edge; a tap anywhere on the
// row, a drag of the knob, Space or assistive technology's "Toggle" or "Press" flip `checked` and
// emit `toggled()`. The last row of a card sets `showsSeparator` false.
//     ToggleRow { text: qsTr("Sound"); checked: settings.sound; onToggled: settings.sound = checked }
T.Switch {
    id: control

    property bool showsSeparator: true

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(Theme.minimumTouchTarget, implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding, implicitIndicatorHeight + topPadding + bottomPadding)

    leftPadding: Theme.rowPadding
    rightPadding: Theme.rowPadding
    topPadding: 6
    bottomPadding: 6
    spacing: 12
    focusPolicy: Qt.TabFocus
    font: Theme.font(Theme.textSize.body)

    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onToggleAction: toggleFromAssistiveTechnology()
    Accessible.onPressAction: toggleFromAssistiveTechnology()

    // As a tap does it: flip, then say so.
    function toggleFromAssistiveTechnology() {
        if (!enabled)
            return;
        toggle();
        toggled();
        clicked();
    }

    indicator: Rectangle {
        objectName: "switchTrack"
        implicitWidth: 51
        implicitHeight: 31
        x: control.width - width - control.rightPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? Theme.green : Theme.fill
        opacity: control.enabled ? 1 : 0.5

        Behavior on color {
            ColorAnimation {
                duration: 150
            }
        }

        Rectangle {
            objectName: "switchKnob"
            x: 2 + control.visualPosition * (parent.width - width - 4)
            y: 2
            width: parent.height - 4
            height: width
            radius: width / 2
            color: Theme.white
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.06)

            Behavior on x {
                enabled: !control.pressed
                NumberAnimation {
                    duration: 150
                    easing.type: Easing.OutCubic
                }
            }
        }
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
