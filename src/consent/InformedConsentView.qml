import QtQuick
import QtQuick.Templates as T
import Vantaline.Ui
import Vantaline.Consent

// The informed-consent form: the letter, the five statements answered Yes or No, the name and
// e-mail for the copy, the signature and "Done", which checks the form, saves the signed PDF and
// hands the consent mail to the mail app. A fresh form (and consent date) each time it opens.
Rectangle {
    id: screen

    // Set by the root screen's destination table; the form shows its own title.
    property string title
    // Sign on the form itself (true), or in the full-screen signing screen behind a preview.
    property bool usesInlineSignaturePad: true
    property bool showSignatureCapture: false
    readonly property alias controller: controller
    readonly property bool isSigning: inlinePad.isSigning

    readonly property color faintSecondary: Qt.rgba(Theme.secondaryLabel.r, Theme.secondaryLabel.g, Theme.secondaryLabel.b, 0.35)

    color: Theme.systemGroupedBackground

    InformedConsentController {
        id: controller
        objectName: "informedConsentController"
        onGoHomeRequested: GoHomeKey.goHome()
        onAlertMessageChanged: {
            if (alertMessage !== "")
                alert.open();
        }
    }

    HeaderBar {
        id: header
        width: parent.width
        title: screen.title !== "" ? screen.title : qsTr("Informed consent form")
        // Under the signing screen, nothing of the form takes a press.
        visible: !screen.showSignatureCapture
        enabled: visible
        trailing: [
            // The settings gear of the settings card (its own module's button); the card itself
            // shows once a screen that draws it is back.
            Loader {
                objectName: "settingsButtonSlot"
                source: "qrc:/qt/qml/Vantaline/Settings/SettingsToolbarButton.qml"
            },
            SymbolButton {
                objectName: "homeButton"
                symbol: "house"
                text: qsTr("Home")
                onClicked: GoHomeKey.goHome()
            }
        ]
    }

    Flickable {
        id: scroller
        objectName: "consentScroll"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: form.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // The form holds still while the person signs.
        interactive: !screen.isSigning
        enabled: !screen.showSignatureCapture
        visible: !screen.showSignatureCapture

        T.ScrollBar.vertical: T.ScrollBar {
            policy: T.ScrollBar.AlwaysOn
            width: 8
            contentItem: Rectangle {
                implicitWidth: 3
                radius: 1.5
                color: Theme.tertiaryLabel
            }
        }

        Column {
            id: form
            width: Math.min(760, scroller.width - 48)
            x: (scroller.width - width) / 2
            y: 24
            spacing: 22

            // The title and researcher, and the consent's date.
            Row {
                width: form.width
                spacing: 0

                Column {
                    id: titleColumn
                    anchors.verticalCenter: parent.verticalCenter
                    width: form.width - 150 - dateColumn.width
                    spacing: 8

                    PlainLabel {
                        width: parent.width
                        text: qsTr("Vennoria study")
                        font: Theme.font(Theme.textSize.largeTitle, Font.Bold)
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.Heading
                    }

                    PlainLabel {
                        objectName: "researcherLine"
                        width: parent.width
                        text: controller.researcherLine
                        font: Theme.font(Theme.textSize.subheadline)
                        color: Theme.secondaryLabel
                        wrapMode: Text.Wrap
                    }
                }

                Item {
                    width: 150
                    height: 1
                }

                Column {
                    id: dateColumn
                    anchors.verticalCenter: parent.verticalCenter
                    width: 160
                    spacing: 0

                    PlainLabel {
                        text: qsTr("Date:")
                        font: Theme.font(Theme.textSize.headline, Font.DemiBold)
                    }

                    PlainLabel {
                        objectName: "consentDate"
                        width: parent.width
                        topPadding: 12
                        bottomPadding: 12
                        text: controller.consentDateText
                        wrapMode: Text.Wrap

                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            color: screen.faintSecondary
                        }
                    }
                }
            }

            // The letter; its one bold phrase stands between two plain parts.
            ConsentCard {
                width: form.width

                PlainLabel {
                    width: parent.width
                    text: controller.letterBeforeBold.trim()
                    wrapMode: Text.Wrap
                }

                PlainLabel {
                    width: parent.width
                    text: controller.letterBoldPhrase
                    font: Theme.font(Theme.textSize.body, Font.Bold)
                    wrapMode: Text.Wrap
                }

                PlainLabel {
                    width: parent.width
                    text: controller.letterAfterBold.replace(/^\n+/, "")
                    wrapMode: Text.Wrap
                }
            }

            ConsentCard {
                objectName: "permissionsCard"
                width: form.width

                PlainLabel {
                    text: qsTr("Permissons:")
                    font: Theme.font(Theme.textSize.headline, Font.DemiBold)
                    Accessible.role: Accessible.Heading
                }

                PlainLabel {
                    width: parent.width
                    text: controller.consentItems[0].text
                    wrapMode: Text.Wrap
                }

                Repeater {
                    model: controller.consentItems

                    ConsentStatementRow {
                        required property var modelData
                        width: form.width - 36
                        statementId: modelData.id
                        statement: modelData.text
                        isYes: controller.checkedItems.includes(modelData.id)
                        isNo: controller.declinedItems.includes(modelData.id)
                        onAnswerTapped: yes => controller.toggleConsentAnswer(modelData.id, yes ? InformedConsentController.Yes : InformedConsentController.No)
                    }
                }
            }

            ConsentCard {
                width: form.width
                spacing: 18

                PlainLabel {
                    text: qsTr("Participant details")
                    font: Theme.font(Theme.textSize.headline, Font.DemiBold)
                    Accessible.role: Accessible.Heading
                }

                UnderlinedField {
                    objectName: "fullNameField"
                    width: parent.width
                    label: qsTr("Full name:")
                    placeholderText: qsTr("Type your full name")
                    text: controller.fullName
                    isFilled: controller.fullName.trim() !== ""
                    showsError: controller.nameErrorText !== ""
                    onTextChanged: controller.fullName = text
                }

                // Shown before signing: the PDF would draw a box for each of these.
                PlainLabel {
                    objectName: "nameError"
                    width: parent.width
                    visible: text !== ""
                    wrapMode: Text.Wrap
                    text: controller.nameErrorText
                    font: Theme.font(Theme.textSize.footnote, Font.Medium)
                    color: Theme.red
                }

                Column {
                    width: parent.width
                    spacing: 8

                    UnderlinedField {
                        objectName: "emailField"
                        width: parent.width
                        label: qsTr("Email for copy:")
                        placeholderText: "name@example.com"
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                        text: controller.email
                        isFilled: controller.email.trim() !== ""
                        showsError: controller.showsEmailError
                        onTextChanged: controller.email = text
                    }

                    PlainLabel {
                        objectName: "emailError"
                        text: controller.emailErrorText
                        font: Theme.font(Theme.textSize.footnote, Font.Medium)
                        color: Theme.red
                        visible: opacity > 0
                        opacity: controller.showsEmailError ? 1 : 0
                        transform: Translate {
                            y: controller.showsEmailError ? 0 : -8
                            Behavior on y {
                                NumberAnimation {
                                    duration: 180
                                    easing.type: Easing.InOutQuad
                                }
                            }
                        }

                        Behavior on opacity {
                            NumberAnimation {
                                duration: 180
                                easing.type: Easing.InOutQuad
                            }
                        }
                    }
                }
            }

            ConsentCard {
                width: form.width

                Item {
                    width: parent.width
                    height: Theme.minimumTouchTarget

                    PlainLabel {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Signature")
                        font: Theme.font(Theme.textSize.headline, Font.DemiBold)
                        Accessible.role: Accessible.Heading
                    }

                    TextButton {
                        objectName: "clearSignature"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Clear")
                        enabled: controller.hasSignature
                        onClicked: controller.clearSignature()
                    }
                }

                // Signed on the form.
                Item {
                    width: parent.width
                    height: 220
                    visible: screen.usesInlineSignaturePad

                    Rectangle {
                        anchors.fill: parent
                        radius: 12
                        color: Theme.secondarySystemGroupedBackground
                        clip: true

                        SignaturePad {
                            id: inlinePad
                            objectName: "signaturePad"
                            anchors.fill: parent
                            enabled: screen.usesInlineSignaturePad
                            inkColor: Theme.label
                            drawing: controller.signatureDrawing
                            onDrawingEdited: controller.signatureDrawing = drawing
                            Accessible.role: Accessible.Graphic
                            Accessible.name: qsTr("Signature")
                            Accessible.description: qsTr("Draw your signature in the box above.")
                        }
                    }

                    Rectangle {
                        anchors.fill: parent
                        radius: 12
                        color: "transparent"
                        border.width: inlinePad.isSigning ? 2 : 1
                        border.color: inlinePad.isSigning ? Qt.rgba(Theme.blue.r, Theme.blue.g, Theme.blue.b, 0.65) : Qt.rgba(Theme.secondaryLabel.r, Theme.secondaryLabel.g, Theme.secondaryLabel.b, 0.3)
                    }
                }

                // Signed in the full-screen signing screen, behind this preview.
                ButtonBase {
                    objectName: "signaturePreview"
                    width: parent.width
                    height: 220
                    visible: !screen.usesInlineSignaturePad
                    enabled: visible
                    text: controller.hasSignature ? qsTr("Edit signature") : qsTr("Add signature")
                    onClicked: screen.showSignatureCapture = true

                    contentItem: Item {
                        Column {
                            anchors.centerIn: parent
                            spacing: 10
                            visible: !controller.hasSignature

                            Icon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: "pencil"
                                color: Theme.blue
                                size: Theme.textSize.title2 + 6
                            }

                            PlainLabel {
                                text: qsTr("Add signature")
                                font: Theme.font(Theme.textSize.body, Font.DemiBold)
                                color: Theme.secondaryLabel
                                Accessible.ignored: true
                            }
                        }

                        SignaturePad {
                            anchors.fill: parent
                            isPreview: true
                            visible: controller.hasSignature
                            inkColor: Theme.label
                            drawing: controller.signatureDrawing
                            Accessible.ignored: true
                        }
                    }

                    background: Rectangle {
                        radius: 12
                        color: Theme.secondarySystemGroupedBackground
                        border.width: 1
                        border.color: Qt.rgba(Theme.secondaryLabel.r, Theme.secondaryLabel.g, Theme.secondaryLabel.b, 0.3)
                    }
                }

                PlainLabel {
                    width: parent.width
                    text: screen.usesInlineSignaturePad ? qsTr("Draw your signature in the box above.") : qsTr("Tap the box above to sign.")
                    font: Theme.font(Theme.textSize.caption)
                    color: Theme.secondaryLabel
                    wrapMode: Text.Wrap
                }
            }

            Column {
                width: form.width
                spacing: 12

                PlainLabel {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("The participant will receive a complete information letter, together with a copy or duplicate of the signed consent form.")
                    font: Theme.font(10)
                    color: Theme.gray
                    wrapMode: Text.Wrap
                }

                // Never disabled: a tap on the grey button tells what is missing.
                ButtonBase {
                    id: doneButton
                    objectName: "doneButton"
                    width: parent.width
                    topPadding: 16
                    bottomPadding: 16
                    text: qsTr("Done")
                    onClicked: controller.submitConsent()

                    contentItem: PlainLabel {
                        text: doneButton.text
                        horizontalAlignment: Text.AlignHCenter
                        font: Theme.font(Theme.textSize.headline, Font.DemiBold)
                        color: controller.isFormComplete ? Theme.white : Theme.secondaryLabel
                        Accessible.ignored: true
                    }

                    background: Rectangle {
                        radius: 14
                        color: {
                            const base = controller.isFormComplete ? Theme.blue : Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.28);
                            return doneButton.pressed ? Qt.darker(base, 1.2) : base;
                        }

                        FocusRing {
                            anchors.fill: parent
                            shapeRadius: parent.radius
                            visible: doneButton.visualFocus
                        }
                    }
                }
            }
        }
    }

    Loader {
        objectName: "signatureCapture"
        anchors.fill: parent
        active: screen.showSignatureCapture
        sourceComponent: SignatureCaptureView {
            drawing: controller.signatureDrawing
            onCancelled: screen.showSignatureCapture = false
            onDone: signed => {
                controller.signatureDrawing = signed;
                screen.showSignatureCapture = false;
            }
        }
    }

    Alert {
        id: alert
        objectName: "consentAlert"
        title: qsTr("Informed consent")
        message: controller.alertMessage
        buttons: [{
                "text": qsTr("OK"),
                "role": Alert.Cancel,
                "objectName": "consentAlertOK"
            }]
        onClosed: controller.dismissAlert()
    }
}
