import QtQuick
import QtQuick.Layouts
import Vantaline.Ui
import Vantaline.Questionnaires

// The questionnaire language as a segmented control: one segment per supported language.
// Choosing one stores the open page's drafts first (the controller does).
Rectangle {
    id: picker

    required property ActualQuestionnaireController controller

    implicitWidth: Math.min(180, segments.implicitWidth + 4)
    implicitHeight: Theme.minimumTouchTarget
    radius: 9
    color: Theme.tertiaryFill

    Accessible.role: Accessible.PageTabList
    Accessible.name: qsTr("Questionnaire language")

    RowLayout {
        id: segments
        anchors.fill: parent
        anchors.margins: 2
        spacing: 0

        Repeater {
            model: picker.controller.supportedLanguages

            ButtonBase {
                id: segment

                required property string modelData
                readonly property bool isSelected: picker.controller.questionnaireLanguage === modelData

                objectName: "language." + modelData
                Layout.fillWidth: true
                Layout.fillHeight: true
                implicitWidth: 60
                text: picker.controller.languageLabel(modelData)
                checkable: false
                Accessible.role: Accessible.PageTab
                Accessible.checkable: true
                Accessible.checked: isSelected
                onClicked: picker.controller.questionnaireLanguage = modelData

                contentItem: PlainLabel {
                    text: segment.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font: Theme.font(Theme.textSize.footnote, segment.isSelected ? Font.DemiBold : Font.Normal)
                    Accessible.ignored: true
                }
                background: Rectangle {
                    radius: 7
                    color: segment.isSelected ? Theme.white : "transparent"
                }
            }
        }
    }
}
