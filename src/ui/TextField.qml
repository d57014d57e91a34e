import QtQuick
import QtQuick.Templates as T
import Vantaline.Ui

// A one-line text field on a white rounded background, with an optional `label` at its leading
// edge (forms set one `labelWidth` on all their fields so that the texts line up) and a
// `placeholderText` shown while it is empty. Its accessible name is the label, else the
// placeholder text, unless `Accessible.name` says otherwise; read what was typed from `text`,
// which also changes when assistive technology sets it (without `textEdited()`). Typed text is
// always plain text. `inputMethodHints`, `echoMode`, `validator` and `maximumLength` are the
// template's own. A password field is not marked `Accessible.passwordEdit`: Qt 6.4 reads no name
// for a field so marked, and assistive technology finds fields by their names.
//     TextField { label: qsTr("Code"); placeholderText: "AB12"; inputMethodHints: Qt.ImhUppercaseOnly }
T.TextField {
    id: control

    property string label
    property real labelWidth: labelText.implicitWidth

    readonly property real sideInset: 12

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, leftPadding + rightPadding + 80)
    implicitHeight: Math.max(Theme.minimumTouchTarget, implicitBackgroundHeight + topInset + bottomInset, contentHeight + topPadding + bottomPadding)

    leftPadding: sideInset + (label !== "" ? labelWidth + sideInset : 0)
    rightPadding: sideInset
    topPadding: 8
    bottomPadding: 8
    verticalAlignment: TextInput.AlignVCenter
    font: Theme.font(Theme.textSize.body)
    color: enabled ? Theme.label : Theme.secondaryLabel
    placeholderTextColor: Theme.placeholderText
    selectionColor: Qt.rgba(Theme.blue.r, Theme.blue.g, Theme.blue.b, 0.25)
    selectedTextColor: Theme.label

    Accessible.role: Accessible.EditableText
    Accessible.name: label !== "" ? label : placeholderText
    Accessible.description: label !== "" ? placeholderText : ""

    PlainLabel {
        id: labelText
        objectName: "fieldLabel"
        x: control.sideInset
        width: control.labelWidth
        height: control.height
        visible: control.label !== ""
        text: control.label
        font: control.font
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: control.enabled ? Theme.label : Theme.secondaryLabel
        Accessible.ignored: true
    }

    PlainLabel {
        id: placeholder
        objectName: "fieldPlaceholder"
        x: control.leftPadding
        y: control.topPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.height - control.topPadding - control.bottomPadding
        visible: control.length === 0 && control.preeditText === ""
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: control.verticalAlignment
        elide: Text.ElideRight
        Accessible.ignored: true
    }

    background: Rectangle {
        implicitWidth: 240
        implicitHeight: Theme.minimumTouchTarget
        radius: Theme.cardCornerRadius
        color: Theme.secondarySystemGroupedBackground
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? Theme.blue : Theme.separator
    }
}
