import QtQuick
import QtMultimedia
import Vantaline.Ui
import Vantaline.Camera

// The camera over the whole screen: the live preview, a shutter and "Cancel". It takes one
// photo at the camera's full resolution and hands it over with `photoTaken`; `dismissed` follows
// the photo and a cancel alike, and the screen that shows the cover then closes it. Without a
// camera it says so and offers only "Cancel".
//     CameraCover { onPhotoTaken: image => controller.setPhoto(image); onDismissed: … }
Rectangle {
    id: cover

    // The camera to use; the one the app installed unless told otherwise.
    property PhotoCamera camera: PhotoCamera

    signal photoTaken(var image)
    signal dismissed

    color: Theme.black

    CameraCoverController {
        id: coverController

        camera: cover.camera
        onPhotoTaken: image => cover.photoTaken(image)
        onDismissed: cover.dismissed()
    }

    // A tap anywhere on the preview never reaches the screen below.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }

    VideoOutput {
        id: preview

        objectName: "cameraPreview"
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectCrop
        visible: coverController.available
    }

    PlainLabel {
        objectName: "cameraUnavailableText"
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.screenMargin, 420)
        visible: !coverController.available
        text: coverController.unavailableText
        color: Theme.white
        font: Theme.font(Theme.textSize.headline, Font.DemiBold)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }

    Rectangle {
        objectName: "cameraErrorBanner"
        anchors.top: parent.top
        anchors.topMargin: Theme.screenMargin
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(errorText.implicitWidth + 32, parent.width - 2 * Theme.screenMargin)
        height: errorText.implicitHeight + 20
        radius: Theme.buttonCornerRadius
        color: Qt.rgba(0, 0, 0, 0.6)
        visible: coverController.errorText.length > 0

        PlainLabel {
            id: errorText

            objectName: "cameraErrorText"
            anchors.centerIn: parent
            width: parent.width - 32
            text: coverController.errorText
            color: Theme.white
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }

    // The bar at the bottom: "Cancel" on the left, the shutter in the middle.
    Rectangle {
        id: controls

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 120
        color: Qt.rgba(0, 0, 0, 0.45)

        TextButton {
            objectName: "cameraCancelButton"
            anchors.left: parent.left
            anchors.leftMargin: Theme.screenMargin
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Cancel")
            contentItem: PlainLabel {
                text: qsTr("Cancel")
                color: Theme.white
                font: Theme.font(Theme.textSize.body)
                verticalAlignment: Text.AlignVCenter
                Accessible.ignored: true
            }
            onClicked: coverController.cancel()
        }

        ButtonBase {
            id: shutter

            objectName: "cameraShutterButton"
            anchors.centerIn: parent
            width: 76
            height: 76
            text: qsTr("Take photo")
            visible: coverController.available
            enabled: coverController.canPressShutter
            onClicked: coverController.shutter()

            contentItem: Item {}
            background: Rectangle {
                radius: width / 2
                color: "transparent"
                border.color: Theme.white
                border.width: 4

                Rectangle {
                    anchors.centerIn: parent
                    width: parent.width - 14
                    height: width
                    radius: width / 2
                    color: Theme.white
                    opacity: !shutter.enabled ? 0.4 : shutter.pressed ? 0.6 : 1
                }
            }
        }

        BusyIndicator {
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: shutter.right
            anchors.leftMargin: 24
            visible: coverController.isCapturing
            running: visible
        }
    }

    Component.onCompleted: coverController.open(preview)
}
