import QtQuick
import QtQuick.Templates as T
import Vantaline.Ui
import Vantaline.Questionnaires

// The answer of a range question: a large read-out of the whole number, a slider of whole steps
// from the scale's lower to its upper bound, and the labels of its two ends. A touch anywhere on
// the track sets the value under the finger (the 14 points at either end give the bounds) and
// follows the finger while it drags; touching it at all marks the question as answered.
Column {
    id: control

    required property ActualQuestionnaireController controller

    spacing: 8

    PlainLabel {
        objectName: "rangeReadout"
        anchors.horizontalCenter: parent.horizontalCenter
        text: control.controller.rangeReadout
        font: Theme.font(52, Font.Bold)
        color: Theme.blue
        Accessible.ignored: true
    }

    Item {
        id: track
        x: 40
        width: control.width - 80
        height: Theme.minimumTouchTarget

        T.Slider {
            id: slider
            objectName: "rangeSlider"
            anchors.fill: parent
            from: control.controller.rangeLower
            to: control.controller.rangeUpper
            stepSize: 1
            snapMode: T.Slider.SnapAlways
            value: control.controller.draftRangeValue
            focusPolicy: Qt.TabFocus
            onMoved: control.controller.draftRangeValue = value

            Accessible.name: control.controller.questionText
            Accessible.description: control.controller.rangeLowLabel + " – " + control.controller.rangeHighLabel

            background: Item {
                Rectangle {
                    x: 14
                    y: (parent.height - height) / 2
                    width: parent.width - 28
                    height: 4
                    radius: 2
                    color: Theme.fill

                    Rectangle {
                        width: slider.visualPosition * parent.width
                        height: parent.height
                        radius: 2
                        color: Theme.blue
                    }
                }
            }

            handle: Rectangle {
                objectName: "rangeThumb"
                x: 14 + slider.visualPosition * (slider.width - 28) - width / 2
                y: (slider.height - height) / 2
                width: 28
                height: 28
                radius: 14
                color: Theme.white
                border.width: 0.5
                border.color: Qt.rgba(0, 0, 0, 0.12)

                FocusRing {
                    anchors.fill: parent
                    anchors.margins: -3
                    shapeRadius: width / 2
                    visible: slider.visualFocus
                }
            }
        }

        // The touch that jumps to the value under the finger and drags from there.
        MouseArea {
            objectName: "rangeTouchArea"
            anchors.fill: parent
            preventStealing: true

            function follow(x) {
                control.controller.markRangeTouched();
                control.controller.draftRangeValue = control.controller.rangeValueForDragAt(x, width);
            }

            onPressed: mouse => follow(mouse.x)
            onPositionChanged: mouse => follow(mouse.x)
        }
    }

    Item {
        x: 40
        width: control.width - 80
        height: Math.max(lowLabel.implicitHeight, highLabel.implicitHeight)

        PlainLabel {
            id: lowLabel
            objectName: "rangeLowLabel"
            width: Math.min(implicitWidth, parent.width / 2 - 6)
            text: control.controller.rangeLowLabel
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            font: Theme.font(Theme.textSize.subheadline, Font.DemiBold)
        }

        PlainLabel {
            id: highLabel
            objectName: "rangeHighLabel"
            anchors.right: parent.right
            width: Math.min(implicitWidth, parent.width / 2 - 6)
            text: control.controller.rangeHighLabel
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignRight
            font: Theme.font(Theme.textSize.subheadline, Font.DemiBold)
        }
    }
}
