import QtQuick
import QtQuick.Layouts
import Vantaline.Ui
import Vantaline.Settings

// The Contact page: the support phone and the support mail.
ColumnLayout {
    id: section

    required property SupportSettings support

    spacing: 0

    SettingsGroup {
        Layout.fillWidth: true
        header: qsTr("Support")
        footer: section.support.phoneFallback

        ListRow {
            objectName: "supportPhoneRow"
            Layout.fillWidth: true
            symbol: "phone.fill"
            symbolColor: Theme.green
            text: qsTr("Phone")
            subtitle: section.support.supportPhone
            onClicked: section.support.callSupport()
        }
        ListRow {
            objectName: "supportEmailRow"
            Layout.fillWidth: true
            symbol: "envelope.fill"
            symbolColor: Theme.green
            text: qsTr("Email")
            subtitle: section.support.supportEmail
            showsSeparator: false
            enabled: !section.support.isMailOpen
            onClicked: section.support.makeSupportMailDraft()
        }
    }
}
