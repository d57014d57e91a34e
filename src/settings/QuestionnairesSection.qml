import QtQuick
import QtQuick.Layouts
import Vantaline.Ui
import Vantaline.Settings

// The Questionnaires page: the language participants get, the two download addresses (saved as
// typed), "Fetch questionnaires", "Test questionnaire" and what the cache holds.
ColumnLayout {
    id: section

    required property QuestionnaireSourcesSettings sources

    spacing: 0

    SettingsGroup {
        Layout.fillWidth: true
        header: qsTr("Active language")

        RowLayout {
            objectName: "activeLanguagePicker"
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 2
            Accessible.role: Accessible.PageTabList
            Accessible.name: qsTr("Language")

            Repeater {
                model: [{
                        "title": qsTr("English"),
                        "value": "en"
                    }, {
                        "title": qsTr("Dutch"),
                        "value": "nl"
                    }]

                TextButton {
                    required property var modelData
                    readonly property bool isSelected: section.sources.activeLanguage === modelData.value
                    objectName: "language_" + modelData.value
                    Layout.fillWidth: true
                    text: modelData.title
                    style: isSelected ? TextButton.Prominent : TextButton.Bordered
                    Accessible.checkable: true
                    Accessible.checked: isSelected
                    onClicked: section.sources.activeLanguage = modelData.value
                }
            }
        }
    }

    SettingsGroup {
        Layout.fillWidth: true
        header: qsTr("Questionnaire source URLs")

        SettingsActionRow {
            objectName: "editURLsButton"
            symbol: "link"
            text: qsTr("Edit URLs")
            trailingSymbol: section.sources.areQuestionnaireURLsExpanded ? "chevron.down" : "chevron.right"
            onClicked: section.sources.areQuestionnaireURLsExpanded = !section.sources.areQuestionnaireURLsExpanded
        }

        Repeater {
            model: section.sources.areQuestionnaireURLsExpanded ? [{
                    "language": qsTr("English"),
                    "name": "enURLField"
                }, {
                    "language": qsTr("Dutch"),
                    "name": "nlURLField"
                }] : []

            TextField {
                required property var modelData
                required property int index
                objectName: modelData.name
                Layout.fillWidth: true
                Layout.margins: 8
                placeholderText: modelData.language + qsTr(" questionnaire URL")
                Accessible.name: placeholderText
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                font: Theme.font(Theme.textSize.body)
                text: index === 0 ? section.sources.questionnaireENURL : section.sources.questionnaireNLURL
                onTextChanged: {
                    if (index === 0)
                        section.sources.questionnaireENURL = text;
                    else
                        section.sources.questionnaireNLURL = text;
                }
            }
        }
    }

    SettingsGroup {
        Layout.fillWidth: true
        header: qsTr("Cache")

        SettingsActionRow {
            objectName: "fetchQuestionnairesButton"
            busy: section.sources.isFetchingQuestionnaires
            text: section.sources.isFetchingQuestionnaires ? qsTr("Fetching…") : qsTr("Fetch questionnaires")
            trailingSymbol: section.sources.isFetchingQuestionnaires ? "" : "arrow.down.circle"
            enabled: !section.sources.isFetchingQuestionnaires
            onClicked: section.sources.startFetch()
        }
        SettingsActionRow {
            objectName: "testQuestionnaireButton"
            text: qsTr("Test questionnaire")
            tint: Theme.purple
            trailingSymbol: "ladybug"
            onClicked: section.sources.isShowingTestQuestionnaire = true
        }
        RowLayout {
            visible: section.sources.questionnaireStatus !== ""
            Layout.margins: 10
            Layout.leftMargin: Theme.rowPadding
            spacing: 6
            Icon {
                name: "checkmark.circle.fill"
                color: Theme.green
                size: 14
            }
            PlainLabel {
                objectName: "questionnaireStatus"
                text: section.sources.questionnaireStatus
                color: Theme.green
                font: Theme.font(Theme.textSize.footnote)
            }
        }
    }

    GridLayout {
        objectName: "cacheStatusRows"
        Layout.fillWidth: true
        Layout.margins: Theme.rowPadding
        Layout.topMargin: 8
        columns: 2
        columnSpacing: 12
        rowSpacing: 4

        PlainLabel {
            text: qsTr("App supports")
            font: Theme.font(Theme.textSize.footnote)
        }
        PlainLabel {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
            text: section.sources.supportedVersionText
            color: Theme.secondaryLabel
            font: Theme.font(Theme.textSize.footnote)
        }
        PlainLabel {
            text: qsTr("EN cached")
            font: Theme.font(Theme.textSize.footnote)
        }
        PlainLabel {
            objectName: "enCached"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideMiddle
            text: section.sources.enCachedText
            color: Theme.named(section.sources.enCachedColour)
            font: Theme.font(Theme.textSize.footnote)
        }
        PlainLabel {
            objectName: "enRefusal"
            Layout.columnSpan: 2
            Layout.fillWidth: true
            visible: text !== ""
            horizontalAlignment: Text.AlignRight
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            text: section.sources.enRefusalText
            color: Theme.red
            font: Theme.font(Theme.textSize.footnote)
        }
        PlainLabel {
            text: qsTr("NL cached")
            font: Theme.font(Theme.textSize.footnote)
        }
        PlainLabel {
            objectName: "nlCached"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideMiddle
            text: section.sources.nlCachedText
            color: Theme.named(section.sources.nlCachedColour)
            font: Theme.font(Theme.textSize.footnote)
        }
        PlainLabel {
            objectName: "nlRefusal"
            Layout.columnSpan: 2
            Layout.fillWidth: true
            visible: text !== ""
            horizontalAlignment: Text.AlignRight
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            text: section.sources.nlRefusalText
            color: Theme.red
            font: Theme.font(Theme.textSize.footnote)
        }
    }
}
