import QtQuick
import Vantaline.Ui
import Vantaline.Questionnaires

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
                default:
                    // Section headers and the closing text; the photo section comes with the
                    // intake's camera.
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

    // The intake's device question: the devices free for a new participant.
    Component {
        id: deviceList

        Item {
            implicitHeight: devices.visible ? devices.implicitHeight + 12 : noDevices.implicitHeight + 56

            ChoiceList {
                id: devices
                objectName: "deviceList"
                x: 24
                y: 12
                width: parent.width - 48
                visible: options.length > 0
                controller: area.controller
                options: area.controller.q0DeviceLabels
                isMultipleChoice: false
                allowsOpenField: false
            }

            PlainLabel {
                id: noDevices
                objectName: "noDevices"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 28
                visible: !devices.visible
                text: qsTr("No available devices found")
                font: Theme.font(Theme.textSize.body, Font.DemiBold)
                color: Theme.secondaryLabel
            }
        }
    }
}
