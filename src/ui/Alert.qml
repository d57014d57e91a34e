import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantaline.Ui

// An alert over the dimmed screen: a `title`, a `message` and one to three buttons, each with a
// role. Two buttons stand side by side, one or three one above the other, in the given order.
// A button emits `buttonClicked(index)` and then its role's signal, before the alert closes:
//   Alert.Default      `accepted()`   (blue)
//   Alert.Cancel       `rejected()`   (blue, semibold; Escape presses it; at most one)
//   Alert.Destructive  `discarded()`  (red)
// Two buttons whose texts need more room than half the alert set `stacksButtons`.
// Content declared inside it (a text field) goes under the message. It is read as a dialog named
// by its title.
//     Alert {
//         title: qsTr("Delete participant?")
//         message: qsTr("Their answers stay on the host.")
//         buttons: [{ "text": qsTr("Cancel"), "role": Alert.Cancel },
//                   { "text": qsTr("Delete"), "role": Alert.Destructive }]
//         onDiscarded: controller.deleteParticipant()
//     }
T.Dialog {
    id: control

    enum Role {
        Default,
        Cancel,
        Destructive
    }

    property string message
    // The buttons, in order: { "text", "role", and optionally "objectName" }.
    property var buttons: [{
            "text": qsTr("OK"),
            "role": Alert.Default
        }]

    readonly property bool hasCancelButton: buttons.some(button => button.role === Alert.Cancel)
    // Two buttons stand side by side unless their texts are too long for half the alert.
    property bool stacksButtons: false
    readonly property bool buttonsSideBySide: buttons.length === 2 && !stacksButtons

    signal buttonClicked(int index)

    function press(index) {
        const role = buttons[index].role;
        buttonClicked(index);
        if (role === Alert.Cancel)
            rejected();
        else if (role === Alert.Destructive)
            discarded();
        else
            accepted();
        close();
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Theme.alertWidth
    implicitHeight: implicitContentHeight + topPadding + bottomPadding + implicitFooterHeight
    modal: true
    focus: true
    closePolicy: hasCancelButton ? T.Popup.CloseOnEscape : T.Popup.NoAutoClose
    padding: 16
    topPadding: 20
    bottomPadding: 18

    contentItem: ColumnLayout {
        spacing: 4

        PlainLabel {
            objectName: "alertTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: control.title
            font: Theme.font(Theme.textSize.headline, Font.DemiBold)
            Accessible.ignored: true
        }

        PlainLabel {
            objectName: "alertMessage"
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            visible: control.message !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: control.message
            font: Theme.font(Theme.textSize.footnote)
        }
    }

    footer: GridLayout {
        objectName: "alertButtons"
        columns: control.buttonsSideBySide ? 2 : 1
        rowSpacing: 0
        columnSpacing: 0

        AlertButton {
            alert: control
            index: 0
        }
        AlertButton {
            alert: control
            index: 1
        }
        AlertButton {
            alert: control
            index: 2
        }
    }

    // One of the alert's buttons, under a hairline; beside another, a hairline between them.
    component AlertButton: ButtonBase {
        id: alertButton

        // The alert it belongs to (an inline component does not see the alert's id).
        required property var alert
        required property int index
        readonly property var entry: alert.buttons[index]
        readonly property int role: entry ? entry.role : Alert.Default
        readonly property bool isSideBySide: alert.buttonsSideBySide

        objectName: entry && entry.objectName ? entry.objectName : ""
        visible: entry !== undefined
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        text: entry ? entry.text : ""
        onClicked: alert.press(index)

        contentItem: PlainLabel {
            text: alertButton.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            color: alertButton.role === Alert.Destructive ? Theme.red : Theme.blue
            font: Theme.font(Theme.textSize.body, alertButton.role === Alert.Cancel ? Font.DemiBold : Font.Normal)
            opacity: alertButton.pressed ? 0.35 : 1
            Accessible.ignored: true
        }

        // A pressed button dims its text: a filled highlight would stick out of the rounded
        // corners below it.
        background: Item {
            Rectangle {
                width: parent.width
                height: 1
                color: Theme.separator
            }

            Rectangle {
                visible: alertButton.isSideBySide && alertButton.index > 0
                width: 1
                height: parent.height
                color: Theme.separator
            }

            FocusRing {
                anchors.fill: parent
                anchors.margins: 2
                shapeRadius: 6
                visible: alertButton.visualFocus
            }
        }
    }

    // Assistive technology meets the popup's own item (its content's parent), not the popup
    // itself, and Qt names it by the title only when a screen reader starts after it: it is
    // named here.
    Binding {
        target: control.contentItem && control.contentItem.parent ? control.contentItem.parent.Accessible : null
        property: "name"
        value: control.title
    }

    Binding {
        target: control.contentItem && control.contentItem.parent ? control.contentItem.parent.Accessible : null
        property: "description"
        value: control.message
    }

    background: Rectangle {
        radius: Theme.alertCornerRadius
        color: Theme.systemBackground
    }

    T.Overlay.modal: Rectangle {
        color: Theme.dimming

        Behavior on opacity {
            NumberAnimation {
                duration: 150
            }
        }
    }

    enter: Transition {
        NumberAnimation {
            property: "opacity"
            from: 0
            to: 1
            duration: 150
        }
        NumberAnimation {
            property: "scale"
            from: 1.1
            to: 1
            duration: 200
            easing.type: Easing.OutCubic
        }
    }

    exit: Transition {
        NumberAnimation {
            property: "opacity"
            from: 1
            to: 0
            duration: 120
        }
    }
}
