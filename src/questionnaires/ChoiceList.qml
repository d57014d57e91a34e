import QtQuick
import QtQuick.Templates as T
import Vantaline.Ui
import Vantaline.Questionnaires

// The options of a choice question, one card per option in their order: several may be chosen
// (`isMultipleChoice`, square check boxes) or one (round marks). With `allowsOpenField`, a chosen
// "Other" option opens a "Please specify..." field under its card, which the question area
// scrolls into view (`scrollIntoView`). Every edit goes to the runner's drafts; selection is by
// option text, so two options with one text are chosen together.
//
// A question may offer hundreds of options, so only the cards on screen are made: the list is as
// tall as all its cards, but its view covers just the part of it that the scroll area it sits in
// (`viewport`) shows, and moves along as that area scrolls.
Item {
    id: list

    required property ActualQuestionnaireController controller
    property var options: controller.answerOptions
    property bool isMultipleChoice
    property bool allowsOpenField: controller.allowsOpenField
    // The options are emoji, drawn in the colour emoji font.
    property bool optionsAreEmoji: controller.answerOptionsAreEmoji
    // Called with an item to bring into view.
    property var scrollIntoView: null
    // The intake's devices: a row is chosen by its place in the list, so that two devices with
    // one label stay two choices.
    property bool choosesDeviceRows: false
    // The scroll area around the list: the nearest Flickable among its ancestors unless given.
    // Without one, every card is made.
    property Flickable viewport: null

    implicitHeight: rows.contentHeight

    // Set once the scroll area is known: until then the view stays empty, since a view as tall as
    // its content would make every card.
    property bool placed: false

    // Places the view over the part of the list that is on screen.
    function follow() {
        if (!placed)
            return;
        if (!viewport) {
            rows.y = 0;
            rows.height = rows.contentHeight;
            return;
        }
        const top = list.mapToItem(viewport.contentItem, 0, 0).y;
        const shown = Math.min(viewport.height, rows.contentHeight);
        const from = Math.max(0, Math.min(viewport.contentY - top, rows.contentHeight - shown));
        rows.y = from;
        rows.height = shown;
        rows.contentY = rows.originY + from;
    }

    Component.onCompleted: {
        if (!viewport) {
            for (let ancestor = parent; ancestor; ancestor = ancestor.parent) {
                if (ancestor instanceof Flickable) {
                    viewport = ancestor;
                    break;
                }
            }
        }
        placed = true;
        follow();
    }
    onViewportChanged: follow()
    onWidthChanged: follow()

    Connections {
        target: list.viewport
        function onContentYChanged() {
            list.follow();
        }
        function onHeightChanged() {
            list.follow();
        }
        // The question above the list may change height and move it.
        function onContentHeightChanged() {
            list.follow();
        }
    }

    ListView {
        id: rows
        objectName: "choiceRows"
        width: list.width
        height: 0
        interactive: false
        spacing: 10
        model: list.options
        // The list has no current row: its unseen default highlight would animate after a size
        // change, drawing frames while nothing on screen changes.
        currentIndex: -1
        onContentHeightChanged: list.follow()
        onOriginYChanged: list.follow()

        delegate: Column {
            id: entry

            required property string modelData
            required property int index
            readonly property bool selected: {
                if (list.choosesDeviceRows)
                    return list.controller.selectedQ0DeviceRow === index;
                return list.isMultipleChoice ? list.controller.draftSelectedOptions.indexOf(modelData) >= 0 : list.controller.draftAnswer === modelData;
            }
            readonly property bool showsOpenField: list.allowsOpenField && selected && list.controller.isOpenFieldOption(modelData)

            width: rows.width
            spacing: 0

            Loader {
                width: parent.width
                sourceComponent: list.isMultipleChoice ? multipleRow : singleRow

                Component {
                    id: multipleRow

                    T.CheckBox {
                        id: checkRow
                        objectName: "choice." + entry.modelData
                        text: entry.modelData
                        // Checkable, so that it reads as a check box; the runner's drafts decide.
                        checked: entry.selected
                        focusPolicy: Qt.TabFocus
                        leftPadding: 20
                        rightPadding: 20
                        topPadding: 16
                        bottomPadding: 16
                        implicitWidth: implicitContentWidth + leftPadding + rightPadding
                        implicitHeight: Math.max(Theme.minimumTouchTarget, implicitContentHeight + topPadding + bottomPadding)
                        onClicked: list.controller.toggleMultipleChoiceOption(entry.modelData)

                        Accessible.role: Accessible.CheckBox
                        Accessible.name: text
                        Accessible.checkable: true
                        Accessible.checked: checked
                        Accessible.onPressAction: clicked()
                        Accessible.onToggleAction: clicked()

                        indicator: null
                        contentItem: ChoiceRowContent {
                            symbol: entry.selected ? "checkmark.square.fill" : "square"
                            text: entry.modelData
                            selected: entry.selected
                            isEmoji: list.optionsAreEmoji
                        }
                        background: ChoiceRowBackground {
                            selected: entry.selected
                            pressed: checkRow.pressed
                            showsFocus: checkRow.visualFocus
                        }
                    }
                }

                Component {
                    id: singleRow

                    T.RadioButton {
                        id: radioRow
                        objectName: "choice." + entry.modelData
                        text: entry.modelData
                        autoExclusive: false
                        checked: entry.selected
                        focusPolicy: Qt.TabFocus
                        leftPadding: 20
                        rightPadding: 20
                        topPadding: 16
                        bottomPadding: 16
                        implicitWidth: implicitContentWidth + leftPadding + rightPadding
                        implicitHeight: Math.max(Theme.minimumTouchTarget, implicitContentHeight + topPadding + bottomPadding)
                        onClicked: {
                            if (list.choosesDeviceRows)
                                list.controller.selectQ0Device(entry.index);
                            else
                                list.controller.selectSingleChoiceOption(entry.modelData);
                        }

                        Accessible.role: Accessible.RadioButton
                        Accessible.name: text
                        Accessible.checkable: true
                        Accessible.checked: checked
                        Accessible.onPressAction: clicked()
                        Accessible.onToggleAction: clicked()

                        indicator: null
                        contentItem: ChoiceRowContent {
                            symbol: entry.selected ? "largecircle.fill.circle" : "circle"
                            text: entry.modelData
                            selected: entry.selected
                            isEmoji: list.optionsAreEmoji
                        }
                        background: ChoiceRowBackground {
                            selected: entry.selected
                            pressed: radioRow.pressed
                            showsFocus: radioRow.visualFocus
                        }
                    }
                }
            }

            Loader {
                id: openField
                width: parent.width
                active: entry.showsOpenField
                visible: active

                sourceComponent: AnswerTextField {
                    id: field
                    objectName: list.controller.openFieldID(entry.modelData)
                    placeholderText: qsTr("Please specify...")
                    text: list.isMultipleChoice ? (list.controller.draftOpenTexts[entry.modelData] || "") : list.controller.draftOpenText
                    onEdited: text => {
                        if (list.isMultipleChoice)
                            list.controller.setOpenText(entry.modelData, text);
                        else
                            list.controller.draftOpenText = text;
                    }

                    // Comes in from above, fading in.
                    opacity: 0
                    Component.onCompleted: appear.start()
                    ParallelAnimation {
                        id: appear
                        NumberAnimation {
                            target: field
                            property: "opacity"
                            to: 1
                            duration: 200
                            easing.type: Easing.InOutQuad
                        }
                        NumberAnimation {
                            target: field
                            property: "y"
                            from: -8
                            to: 0
                            duration: 200
                            easing.type: Easing.InOutQuad
                        }
                    }

                    // Brought into view 0.12 s after the runner asks for this field.
                    Connections {
                        target: list.controller
                        function onOpenFieldScrollTargetChanged() {
                            if (list.controller.openFieldScrollTarget === field.objectName)
                                scrollDelay.restart();
                        }
                    }
                    Timer {
                        id: scrollDelay
                        interval: 120
                        onTriggered: {
                            if (typeof list.scrollIntoView === "function")
                                list.scrollIntoView(field);
                        }
                    }
                }
            }
        }
    }
}
