import QtQuick
import QtQuick.Templates as T
import Vantaline.Ui

// A modal sheet centred over the screen, the screen dimmed behind it: a bar with its `title` and
// a "Done" button, and the content declared inside it under the bar. "Done" accepts it (emits
// `accepted()`), Escape rejects it (`rejected()`); either closes it. A tap beside it does nothing.
// It is read as a dialog named by its title. Its height follows its content, up to the screen's.
//     Sheet {
//         id: details
//         title: qsTr("Participant")
//         ListRow { text: name; showsSeparator: false }
//     }
//     ... details.open()
T.Dialog {
    id: control

    property string doneText: qsTr("Done")
    property bool showsDoneButton: true
    // Buttons for the bar's leading side, such as a "Cancel" across from "Done".
    property alias leading: bar.leading

    readonly property real screenInset: Theme.screenMargin

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(Theme.sheetWidth, parent ? parent.width - 2 * screenInset : Theme.sheetWidth)
    height: Math.min(implicitHeight, parent ? parent.height - 2 * screenInset : implicitHeight)
    implicitWidth: Theme.sheetWidth
    implicitHeight: implicitHeaderHeight + implicitContentHeight + topPadding + bottomPadding

    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape
    padding: Theme.screenMargin

    header: HeaderBar {
        id: bar
        objectName: "sheetHeader"
        title: control.title
        // The dialog is read by its title already.
        Accessible.ignored: true
        trailing: TextButton {
            objectName: "sheetDoneButton"
            visible: control.showsDoneButton
            text: control.doneText
            font: Theme.font(Theme.textSize.body, Font.DemiBold)
            onClicked: control.accept()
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

    background: Rectangle {
        radius: Theme.sheetCornerRadius
        color: Theme.systemGroupedBackground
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
            from: 0.96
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
