import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantaline.Ui
import Vantaline.Participants
import Vantaline.Camera
import Vantaline.Queue

// The participant's status sheet: the card with its avatar badge, the device's rows with the
// recording and study-info pills, the participant's id, name, phase and questionnaire progress
// with the next questionnaire, and the comment box. Its logic is one StatusViewController per
// opening; this file lays it out.
Item {
    id: view

    // The participant (a store record, held as var).
    required property var participant
    // The full-screen camera cover, created while the controller shows the camera: it hands
    // over `photoTaken(image)` (a null image when the camera gave none usable) and then
    // `dismissed()`. "Take photo" is offered only while the tablet has a camera.
    property Component cameraCover: Component {
        CameraCover {}
    }

    // "Start <questionnaire>": the opener shows the runner for the participant and slot.
    signal nextQuestionnaire(var participant, string slot)
    // The sheet asks its opener to close it.
    signal closeRequested

    readonly property alias controller: controller

    StatusViewController {
        id: controller
        objectName: "statusViewController"
        korvixService: KorvixServiceInterface
        modelContext: ModelContext
        participant: view.participant
        onNextQuestionnaire: (participant, slot) => view.nextQuestionnaire(participant, slot)
        onDismissRequested: view.closeRequested()
        onNameFocusRequested: nameField.forceActiveFocus()
    }

    Component.onCompleted: controller.appear()

    Rectangle {
        anchors.fill: parent
        color: Theme.systemGroupedBackground
    }

    SymbolButton {
        id: closeButton
        objectName: "statusCloseButton"
        anchors.right: parent.right
        anchors.rightMargin: 8
        y: 4
        z: 2
        symbol: "xmark.circle.fill"
        symbolColor: Theme.secondaryLabel
        symbolSize: 24
        text: qsTr("Close")
        onClicked: view.closeRequested()
    }

    Flickable {
        id: scroller
        objectName: "statusScroll"
        anchors.fill: parent
        anchors.topMargin: closeButton.y + closeButton.height - 8
        contentHeight: content.height + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            width: Math.min(720, scroller.width - 40)
            x: (scroller.width - width) / 2
            y: 16
            spacing: 20

            // --- Avatar block ---
            Item {
                width: parent.width
                height: 118

                ParticipantCard {
                    id: card
                    objectName: "statusCard"
                    anchors.horizontalCenter: parent.horizontalCenter
                    height: 118
                    participant: view.participant
                    hasDeleteAction: false
                    enabled: false
                    usesAvatarOverride: controller.activeParticipantEditField === "avatar"
                    avatarPictureOverride: controller.editedPicture
                    avatarEmojiOverride: controller.editedEmoji
                }

                // The badge's white ring, which sets it off the avatar.
                Rectangle {
                    anchors.centerIn: avatarBadge
                    width: 28
                    height: 28
                    radius: 14
                    color: Theme.white
                }

                SymbolButton {
                    id: avatarBadge
                    objectName: "avatarBadge"
                    readonly property bool isEditing: controller.activeParticipantEditField === "avatar"
                    x: parent.width / 2 + 46 - width / 2
                    y: parent.height / 2 + 6 - height / 2
                    enabled: !isEditing || controller.canSaveParticipantDetails
                    text: isEditing ? qsTr("Save participant picture or emoji") : qsTr("Edit participant picture or emoji")
                    // Its circle is 24 points across, inside the ring.
                    symbol: isEditing ? "checkmark.circle.fill" : "pencil.circle.fill"
                    symbolSize: 29
                    onClicked: controller.avatarButtonTapped()
                }
            }

            // --- Status card ---
            Row {
                id: statusCard
                width: parent.width
                spacing: 32
                readonly property real columnWidth: (width - 2 * spacing - 1) / 2

                Column {
                    id: deviceColumn
                    width: statusCard.columnWidth
                    spacing: 10

                    PlainLabel {
                        objectName: "deviceHeading"
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: qsTr("Device name: ") + ShownText.line(controller.deviceTitle)
                        font: Theme.font(Theme.textSize.headline, Font.DemiBold)
                        color: Theme.secondaryLabel
                    }

                    Column {
                        width: parent.width
                        spacing: 9

                        // Five fixed rows that follow their items in place: rebuilt rows would
                        // drop what assistive technology holds of them on every revision.
                        Repeater {
                            model: 5
                            StatusRow {
                                required property int index
                                width: parent.width
                                item: view.controller.deviceStatusItems[index]
                                controller: view.controller
                            }
                        }
                    }
                }

                Rectangle {
                    width: 1
                    height: Math.max(214, deviceColumn.height, participantColumn.height)
                    color: Theme.separator
                }

                Column {
                    id: participantColumn
                    width: statusCard.columnWidth
                    spacing: 10

                    Column {
                        width: parent.width
                        spacing: 9

                        PlainLabel {
                            objectName: "participantHeading"
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: qsTr("Participant id: ") + ShownText.line(controller.participantIdText)
                            font: Theme.font(Theme.textSize.headline, Font.DemiBold)
                            color: Theme.secondaryLabel
                        }

                        // The name row.
                        Item {
                            id: nameRow
                            readonly property bool isEditing: controller.activeParticipantEditField === "name"
                            readonly property string storedName: ShownText.line(view.participant ? view.participant.name : "")
                            width: parent.width
                            height: Math.max(24, nameText.visible ? nameText.implicitHeight : nameEditor.implicitHeight) + 4

                            Icon {
                                x: 0
                                y: 3
                                name: nameRow.storedName !== "" ? "checkmark.circle.fill" : "questionmark.circle.fill"
                                color: nameRow.storedName !== "" ? Theme.green : Theme.orange
                                size: 22
                            }

                            PlainLabel {
                                id: nameText
                                objectName: "participantNameText"
                                visible: !nameRow.isEditing
                                x: 36
                                y: 3
                                width: nameRow.width - 36 - 12 - nameButton.width
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                text: qsTr("Participant name: ") + (nameRow.storedName !== "" ? nameRow.storedName : qsTr("Unknown"))
                                color: nameRow.storedName !== "" ? Theme.label : Theme.secondaryLabel
                            }

                            Column {
                                id: nameEditor
                                visible: nameRow.isEditing
                                x: 36
                                y: 3
                                width: nameText.width
                                spacing: 2

                                PlainLabel {
                                    text: qsTr("Participant name")
                                    font: Theme.font(Theme.textSize.caption, Font.DemiBold)
                                    color: Theme.secondaryLabel
                                    Accessible.ignored: true
                                }

                                T.TextField {
                                    id: nameField
                                    objectName: "participantNameField"
                                    width: parent.width
                                    implicitHeight: contentHeight + topPadding + bottomPadding
                                    topPadding: 2
                                    bottomPadding: 2
                                    font: Theme.font(Theme.textSize.body)
                                    color: Theme.label
                                    placeholderText: qsTr("Participant name")
                                    placeholderTextColor: Theme.placeholderText
                                    inputMethodHints: Qt.ImhNoPredictiveText
                                    // A huge name is shown cut; only an edit of it (typed, or set by
                                    // assistive technology) replaces the name being edited, so that
                                    // saving the picture alone keeps the name whole.
                                    text: ShownText.line(controller.editedParticipantName)
                                    onTextChanged: {
                                        if (text !== ShownText.line(controller.editedParticipantName))
                                            controller.editedParticipantName = text;
                                    }
                                    Accessible.role: Accessible.EditableText
                                    Accessible.name: qsTr("Participant name")
                                    background: Rectangle {
                                        y: parent.height - 1
                                        width: parent.width
                                        height: 1
                                        color: nameField.activeFocus ? Theme.blue : Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.28)
                                    }
                                }
                            }

                            SymbolButton {
                                id: nameButton
                                objectName: "editNameButton"
                                anchors.right: parent.right
                                y: -11
                                enabled: !nameRow.isEditing || controller.canSaveParticipantDetails
                                text: nameRow.isEditing ? qsTr("Save edit participant name") : qsTr("Edit participant name")
                                symbol: nameRow.isEditing ? "checkmark" : "pencil"
                                symbolSize: 14
                                busy: nameRow.isEditing && controller.isSavingParticipantDetails
                                onClicked: controller.editOrSave("name")
                            }
                        }

                        // The phase, the progress and a row per questionnaire Korvix has not
                        // taken: rows are made again only when that number changes.
                        Repeater {
                            model: view.controller.participantStatusItems.length
                            StatusRow {
                                required property int index
                                objectName: "participantStatusRow" + index
                                width: parent.width
                                item: view.controller.participantStatusItems[index]
                                controller: view.controller
                            }
                        }

                        PlainLabel {
                            objectName: "editStatus"
                            visible: controller.participantEditStatus !== ""
                            leftPadding: 36
                            width: parent.width
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            text: controller.participantEditStatus
                            font: Theme.font(Theme.textSize.footnote, Font.Medium)
                            color: text === "Saved" ? Theme.green : Theme.red
                        }
                    }

                    // Laid out as the rows above it: the symbol under theirs, the text under
                    // their texts, on their first line's level.
                    TextButton {
                        id: nextButton
                        objectName: "nextQuestionnaireButton"
                        visible: controller.showsNextQuestionnaireButton
                        width: parent.width
                        leftPadding: 0
                        rightPadding: 0
                        bottomPadding: 17
                        spacing: 14
                        horizontalAlignment: Text.AlignLeft
                        maximumLineCount: 2
                        enabled: controller.canStartQuestionnaire
                        text: controller.nextQuestionnaireText
                        symbol: enabled ? "arrow.forward.circle.fill" : "minus.circle"
                        symbolSize: 22
                        onClicked: controller.startDueQuestionnaire()
                    }
                }
            }

            // --- Comments ---
            Column {
                width: parent.width
                spacing: 10
                topPadding: 4

                PlainLabel {
                    text: qsTr("Comments")
                    font: Theme.font(Theme.textSize.headline, Font.DemiBold)
                    color: Theme.secondaryLabel
                }

                Item {
                    width: parent.width
                    height: Math.max(commentBox.height, 34)

                    T.TextArea {
                        id: commentBox
                        objectName: "commentField"
                        width: parent.width - 12 - 34
                        anchors.bottom: parent.bottom
                        topPadding: 8
                        bottomPadding: 8
                        height: Math.min(contentHeight, fontMetrics.lineSpacing * 3) + topPadding + bottomPadding
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        font: Theme.font(Theme.textSize.body)
                        color: Theme.label
                        placeholderText: qsTr("Comment for this device")
                        placeholderTextColor: Theme.placeholderText
                        text: controller.commentText
                        onTextChanged: {
                            if (text !== controller.commentText) {
                                const position = cursorPosition;
                                controller.commentText = text;
                                if (text !== controller.commentText) {
                                    text = controller.commentText;
                                    cursorPosition = Math.min(position, length);
                                }
                            }
                        }
                        Accessible.role: Accessible.EditableText
                        Accessible.name: qsTr("Comment for this device")
                        background: Rectangle {
                            y: parent.height - 1
                            width: parent.width
                            height: 1
                            color: commentBox.text.length > 0 ? Theme.blue : Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.28)
                        }

                        FontMetrics {
                            id: fontMetrics
                            font: commentBox.font
                        }
                    }

                    SymbolButton {
                        id: sendButton
                        objectName: "sendCommentButton"
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: -5
                        enabled: controller.canSendComment
                        text: qsTr("Send comment")
                        symbol: "paperplane.fill"
                        symbolSize: 24
                        busy: controller.isSendingComment
                        onClicked: controller.sendComment()
                    }
                }
            }
        }
    }

    // --- The avatar dialogs ---
    Alert {
        id: avatarOptions
        objectName: "avatarOptionsDialog"
        title: qsTr("Edit picture or emoji")
        visible: controller.showAvatarEditOptions
        buttons: (controller.canTakePhoto && view.cameraCover !== null ? [{
                    "text": qsTr("Take photo"),
                    "role": Alert.Default,
                    "objectName": "takePhotoButton"
                }] : []).concat([{
                    "text": qsTr("Choose emoji"),
                    "role": Alert.Default,
                    "objectName": "chooseEmojiButton"
                }, {
                    "text": qsTr("Cancel"),
                    "role": Alert.Cancel,
                    "objectName": "cancelAvatarButton"
                }])
        onButtonClicked: index => {
            const name = buttons[index].objectName;
            if (name === "takePhotoButton")
                controller.takePhoto();
            else if (name === "chooseEmojiButton")
                controller.showEmojiChoices = true;
            else
                controller.cancelEditing();
        }
        onAboutToHide: controller.showAvatarEditOptions = false
    }

    Alert {
        id: emojiDialog
        objectName: "emojiDialog"
        title: qsTr("Choose emoji")
        visible: controller.showEmojiChoices && !avatarOptions.visible
        buttons: [{
                "text": qsTr("Cancel"),
                "role": Alert.Cancel,
                "objectName": "cancelEmojiButton"
            }]
        onRejected: controller.cancelEditing()
        onAboutToHide: controller.showEmojiChoices = false

        Grid {
            Layout.alignment: Qt.AlignHCenter
            columns: 6
            spacing: 2

            Repeater {
                model: controller.emojiChoices
                TextButton {
                    id: emojiButton
                    required property string modelData
                    required property int index
                    objectName: "emoji_" + index
                    horizontalPadding: 0
                    font: Theme.emojiFont(28)
                    tint: Theme.label
                    text: modelData
                    onClicked: {
                        view.controller.chooseEmoji(emojiButton.modelData);
                        emojiDialog.close();
                    }
                }
            }
        }
    }

    // --- The camera ---
    Loader {
        id: cameraSlot
        objectName: "cameraCover"
        parent: T.Overlay.overlay
        anchors.fill: parent
        z: 100
        active: controller.showCamera && view.cameraCover !== null
        sourceComponent: view.cameraCover
    }

    Connections {
        target: cameraSlot.item
        ignoreUnknownSignals: true

        function onPhotoTaken(image) {
            controller.setCapturedPicture(image);
        }

        function onDismissed() {
            controller.cameraDismissed();
        }
    }
}
