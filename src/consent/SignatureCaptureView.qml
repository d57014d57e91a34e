import QtQuick
import Vantaline.Ui
import Vantaline.Consent

// The full-screen signing screen: a large pad that starts from the signature on the form, "Clear"
// to start again, "Cancel" to leave the form's signature as it was and "Done" to hand the new one
// back (`done(drawing)`).
Rectangle {
    id: view

    // The form's signature, where the working copy starts.
    property signatureDrawing drawing
    // The working copy, handed back only on "Done".
    property signatureDrawing draftDrawing: drawing
    readonly property bool isSigning: pad.isSigning

    signal done(signatureDrawing drawing)
    signal cancelled

    color: Theme.systemGroupedBackground
    Accessible.role: Accessible.Dialog
    Accessible.name: qsTr("Signature")

    // Keeps taps and drags from reaching the form below.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        Accessible.ignored: true
    }

    Column {
        x: 24
        y: 24
        width: view.width - 48
        height: view.height - 48
        spacing: 18

        Item {
            id: topRow
            width: parent.width
            height: Theme.minimumTouchTarget

            TextButton {
                objectName: "captureCancel"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Cancel")
                font: Theme.font(Theme.textSize.body, Font.Medium)
                onClicked: view.cancelled()
            }

            PlainLabel {
                anchors.centerIn: parent
                text: qsTr("Signature")
                font: Theme.font(Theme.textSize.headline, Font.DemiBold)
                Accessible.role: Accessible.Heading
            }

            TextButton {
                objectName: "captureDone"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Done")
                font: Theme.font(Theme.textSize.body, Font.DemiBold)
                onClicked: view.done(view.draftDrawing)
            }
        }

        Item {
            width: parent.width
            height: parent.height - topRow.height - bottomRow.height - 2 * parent.spacing

            // The shadow under the pad.
            Rectangle {
                x: 0
                y: 4
                width: parent.width
                height: parent.height
                radius: 16
                color: Qt.rgba(0, 0, 0, 0.08)
            }

            Rectangle {
                anchors.fill: parent
                radius: 16
                color: Theme.systemBackground
                clip: true

                SignaturePad {
                    id: pad
                    objectName: "captureSignaturePad"
                    anchors.fill: parent
                    inkColor: Theme.label
                    drawing: view.draftDrawing
                    onDrawingEdited: view.draftDrawing = drawing
                    Accessible.role: Accessible.Graphic
                    Accessible.name: qsTr("Signature")
                    Accessible.description: qsTr("Use your finger or a stylus.")
                }
            }

            Rectangle {
                anchors.fill: parent
                radius: 16
                color: "transparent"
                border.width: pad.isSigning ? 2 : 1
                border.color: pad.isSigning ? Qt.rgba(Theme.blue.r, Theme.blue.g, Theme.blue.b, 0.65) : Qt.rgba(Theme.secondaryLabel.r, Theme.secondaryLabel.g, Theme.secondaryLabel.b, 0.25)
            }
        }

        Item {
            id: bottomRow
            width: parent.width
            height: Theme.minimumTouchTarget

            TextButton {
                objectName: "captureClear"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Clear")
                enabled: !view.draftDrawing.isEmpty
                onClicked: pad.clear()
            }

            PlainLabel {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Use your finger or a stylus.")
                font: Theme.font(Theme.textSize.caption)
                color: Theme.secondaryLabel
            }
        }
    }
}
