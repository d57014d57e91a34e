import QtQuick
import Vantaline.Ui
import Vantaline.Questionnaires
import Vantaline.Camera

// The current question and its answer control, in a vertical scroll area without indicators: a
// question shorter than the area sits centred in it, a longer one scrolls. The closing text
// ("textblock_end") and section headers have no control. An "Other" field that opens is brought
// into view.
Flickable {
    id: area

    required property ActualQuestionnaireController controller
    readonly property int control: controller.answerControl

    contentWidth: width
    contentHeight: Math.max(height, block.implicitHeight + 24)
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick

    // Scrolls so that the item's bottom edge lines up with the bottom of the visible area.
    function scrollIntoView(item) {
        const bottom = item.mapToItem(area.contentItem, 0, item.height).y;
        scroll.to = Math.max(0, Math.min(bottom - area.height, area.contentHeight - area.height));
        scroll.restart();
    }

    NumberAnimation {
        id: scroll
        target: area
        property: "contentY"
        duration: 380
        easing.type: Easing.OutCubic
    }

    Column {
        id: block
        width: area.width
        y: Math.max(12, (area.height - implicitHeight) / 2)
        spacing: 22

        QuestionHeader {
            x: 40
            width: block.width - 80
            visible: !area.controller.isTextblockEnd && area.controller.hasVisibleQuestion
            controller: area.controller
        }

        TextblockEndView {
            x: 40
            width: block.width - 80
            visible: area.controller.isTextblockEnd
            text: area.controller.questionText
        }

        Loader {
            id: answerArea
            objectName: "answerArea"
            width: block.width
            sourceComponent: {
                switch (area.control) {
                case ActualQuestionnaireController.IntakeNumberField:
                case ActualQuestionnaireController.OpenTextField:
                    return textField;
                case ActualQuestionnaireController.RangeSlider:
                    return rangeControl;
                case ActualQuestionnaireController.MultipleChoiceList:
                case ActualQuestionnaireController.SingleChoiceList:
                    return choiceList;
                case ActualQuestionnaireController.IntakeDeviceList:
                    return deviceList;
                case ActualQuestionnaireController.PhotoSection:
                    return photoSection;
                default:
                    // Section headers and the closing text.
                    return null;
                }
            }
        }
    }

    Component {
        id: textField

        Item {
            implicitHeight: field.implicitHeight

            AnswerTextField {
                id: field
                objectName: "answerField"
                x: 40
                width: parent.width - 80
                placeholderText: area.controller.textFieldPlaceholder
                inputMethodHints: area.control === ActualQuestionnaireController.IntakeNumberField ? Qt.ImhDigitsOnly : Qt.ImhNone
                message: area.controller.digitsOnlyValidationMessage
                text: area.controller.draftAnswer
                onEdited: text => area.controller.draftAnswer = text
            }
        }
    }

    Component {
        id: rangeControl

        Item {
            implicitHeight: range.implicitHeight + 28

            RangeControl {
                id: range
                y: 28
                width: parent.width
                controller: area.controller
            }
        }
    }

    Component {
        id: choiceList

        Item {
            implicitHeight: list.implicitHeight + 12

            ChoiceList {
                id: list
                objectName: "choiceList"
                x: 24
                y: 12
                width: parent.width - 48
                controller: area.controller
                isMultipleChoice: area.control === ActualQuestionnaireController.MultipleChoiceList
                scrollIntoView: item => area.scrollIntoView(item)
            }
        }
    }

    // The intake's device question: the devices free for a new participant, or a note that there
    // are none, each with a way to look again.
    Component {
        id: deviceList

        Item {
            id: devicesArea

            readonly property var intake: area.controller.intake
            readonly property bool loading: intake !== null && intake.isLoadingQ0Devices

            implicitHeight: loading ? looking.implicitHeight + 56 : devices.visible ? devices.implicitHeight + 12 + refreshList.height + 2 : noDevicesColumn.implicitHeight + 56

            Row {
                id: looking
                objectName: "lookingForDevices"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 28
                spacing: 10
                visible: devicesArea.loading

                BusyIndicator {
                    anchors.verticalCenter: parent.verticalCenter
                    running: looking.visible
                    Accessible.name: lookingText.text
                }
                PlainLabel {
                    id: lookingText
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Looking for available devices...")
                    font: Theme.font(Theme.textSize.body, Font.Medium)
                }
            }

            ChoiceList {
                id: devices
                objectName: "deviceList"
                x: 24
                y: 12
                width: parent.width - 48
                visible: !devicesArea.loading && options.length > 0
                controller: area.controller
                options: area.controller.q0DeviceLabels
                isMultipleChoice: false
                allowsOpenField: false
                choosesDeviceRows: true
            }

            TextButton {
                id: refreshList
                objectName: "refreshDevices"
                anchors.horizontalCenter: parent.horizontalCenter
                y: devices.y + devices.height + 2
                visible: devices.visible
                font: Theme.font(Theme.textSize.footnote, Font.DemiBold)
                symbolSize: 15
                text: qsTr("Refresh devices")
                symbol: "arrow.clockwise"
                onClicked: devicesArea.intake.loadQ0Devices(true)
            }

            Column {
                id: noDevicesColumn
                anchors.horizontalCenter: parent.horizontalCenter
                y: 28
                spacing: 12
                visible: !devicesArea.loading && !devices.visible

                PlainLabel {
                    objectName: "noDevices"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("No available devices found")
                    font: Theme.font(Theme.textSize.body, Font.DemiBold)
                    color: Theme.secondaryLabel
                }
                TextButton {
                    objectName: "refreshDevicesProminent"
                    anchors.horizontalCenter: parent.horizontalCenter
                    style: TextButton.Prominent
                    font: Theme.font(Theme.textSize.footnote, Font.DemiBold)
                    symbolSize: 15
                    text: qsTr("Refresh devices")
                    symbol: "arrow.clockwise"
                    onClicked: devicesArea.intake.loadQ0Devices(true)
                }
            }
        }
    }

    // The photo question: the photo (or a placeholder) in a rounded square, and the button that
    // opens the camera. Without a camera the button is greyed and the placeholder says why.
    Component {
        id: photoSection

        Item {
            implicitHeight: photoColumn.implicitHeight + 12

            Column {
                id: photoColumn
                anchors.horizontalCenter: parent.horizontalCenter
                y: 12
                spacing: 16

                Rectangle {
                    objectName: "photoPreviewFrame"
                    width: 320
                    height: 320
                    radius: 12
                    color: Qt.rgba(0, 0, 0, 0.08)

                    PhotoPreview {
                        objectName: "photoPreview"
                        anchors.fill: parent
                        radius: 12
                        photo: area.controller.capturedCameraImage
                        visible: area.controller.hasCapturedCameraImage
                        Accessible.role: Accessible.Graphic
                        Accessible.name: qsTr("Participant photo")
                    }

                    Column {
                        objectName: "photoPlaceholder"
                        anchors.centerIn: parent
                        width: parent.width - 48
                        spacing: 10
                        visible: !area.controller.hasCapturedCameraImage

                        Icon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: "camera.fill"
                            size: 38
                            color: Theme.blue
                        }
                        PlainLabel {
                            objectName: "photoPlaceholderText"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: PhotoCamera.available ? qsTr("No photo yet") : qsTr("Camera is not available on this device")
                            font: Theme.font(Theme.textSize.subheadline, Font.Medium)
                            color: Theme.secondaryLabel
                        }
                    }
                }

                ButtonBase {
                    id: photoButton
                    objectName: "photoButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(260, implicitContentWidth + 48)
                    topPadding: 14
                    bottomPadding: 14
                    enabled: PhotoCamera.available
                    text: area.controller.hasCapturedCameraImage ? qsTr("Retake photo") : qsTr("Take photo")
                    onClicked: area.controller.showCamera = true

                    contentItem: Row {
                        spacing: 8
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "camera"
                            size: 20
                            color: photoButton.enabled ? Theme.white : Theme.secondaryLabel
                        }
                        PlainLabel {
                            anchors.verticalCenter: parent.verticalCenter
                            text: photoButton.text
                            font: Theme.font(Theme.textSize.body, Font.DemiBold)
                            color: photoButton.enabled ? Theme.white : Theme.secondaryLabel
                            Accessible.ignored: true
                        }
                    }
                    background: Rectangle {
                        radius: 14
                        color: photoButton.enabled ? (photoButton.pressed ? Qt.darker(Theme.blue, 1.25) : Theme.blue) : Qt.rgba(0.56, 0.56, 0.58, 0.2)
                    }
                }
            }
        }
    }
}
