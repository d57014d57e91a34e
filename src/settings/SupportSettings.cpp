/*
 * Offers the card's support actions: a phone call through an injected URL opener, which defaults
 * to `QDesktopServices::openUrl`, and a support mail through `MailHandOff`. Only one mail draft is
 * held at a time. It is created in `makeSupportMailDraft` and released in
 * `handleSupportMailResult` when the hand-off finishes. Results and failures reach QML as the
 * alert and phone-fallback texts.
 */
#include "settings/SupportSettings.h"

#include "protocol/KorvixHostConfig.h"

#include <QDesktopServices>

namespace supportMail {

QString connectionWords(const ConnectionState& state) {
    switch (state.kind()) {
    case ConnectionState::Kind::disconnected:
        return QStringLiteral("Disconnected");
    case ConnectionState::Kind::connecting:
        return QStringLiteral("Connecting");
    case ConnectionState::Kind::connected:
        return QStringLiteral("Connected");
    case ConnectionState::Kind::error:
        break;
    }
    // Reached only by the error case, which adds the state's error text.
    return QStringLiteral("Error: ") + state.errorText();
}

QString body(const ConnectionState& state, const QString& fallbackHost, quint16 port) {
    return QStringLiteral("Hi,\n\nI need help with the vantaline app.\n\nConnection: ") +
           connectionWords(state) + QStringLiteral("\nFallback host: ") + fallbackHost +
           QStringLiteral("\nPort: ") + QString::number(port);
}

SupportMailDraft makeDraft(const ConnectionState& state) {
    // Each draft gets a fresh identifier and one recipient; the body carries the connection state
    // with the configured fallback host and port.
    return {QUuid::createUuid(),
            {email},
            QStringLiteral("Vantaline app support"),
            body(state, configuredFallbackHost(), configuredKorvixPort())};
}

QString resultMessage(const MailHandOffResult& result) {
    using Outcome = MailHandOffResult::Outcome;
    switch (result.outcome) {
    case Outcome::failedWithError:
        return QStringLiteral("Mail could not be opened: ") + result.error;
    // Empty text means no alert, because `handleSupportMailResult` skips empty messages.
    case Outcome::cancelled:
        return {};
    case Outcome::saved:
        return QStringLiteral("Support email draft saved.");
    case Outcome::sent:
        // The mail app took the draft; whether it was then sent is not ours to know.
        return QStringLiteral("Support email draft handed to the mail app.");
    case Outcome::failed:
        return QStringLiteral("Support email could not be sent.");
    case Outcome::other:
        break;
    }
    return QStringLiteral("Mail finished.");
}

} // namespace supportMail

SupportSettings::SupportSettings(QObject* parent)
    : QObject(parent), m_openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    connect(&m_mail, &MailHandOff::finished, this, &SupportSettings::handleSupportMailResult);
}

void SupportSettings::setSupportAlert(const QString& alert) {
    if (m_supportAlert == alert) {
        return;
    }
    m_supportAlert = alert;
    emit supportAlertChanged();
}

void SupportSettings::callSupport() {
    // The fallback text is set when opening fails and cleared when it succeeds, with a signal only
    // when the text changes.
    const QUrl link(QStringLiteral("tel:") + supportMail::phone, QUrl::StrictMode);
    const QString fallback = m_openUrl(link)
                                 ? QString()
                                 : QStringLiteral("No phone app on this tablet: dial %1 by hand.")
                                       .arg(supportMail::phoneForDisplay);
    if (m_phoneFallback != fallback) {
        m_phoneFallback = fallback;
        emit phoneFallbackChanged();
    }
}

void SupportSettings::makeSupportMailDraft() {
    // While a draft is held, further taps do nothing until `handleSupportMailResult` releases it.
    if (m_supportDraft) {
        return; // the mail app has the last one still
    }
    // Without in-app mail the link goes to the opener; no draft is held, so no finished result is
    // expected on this path, and the opener's return value is not checked.
    if (!MailHandOff::canSendMail()) {
        const QUrl mailto(MailHandOff::mailtoUri(supportMail::email), QUrl::StrictMode);
        if (!mailto.isValid()) {
            setSupportAlert(QStringLiteral("This tablet is not configured to send email."));
            return;
        }
        m_openUrl(mailto);
        return;
    }
    // Without a service the body reports the connection as disconnected.
    m_supportDraft = supportMail::makeDraft(m_service ? m_service->connectionState()
                                                      : ConnectionState::disconnected());
    // Signalled once the draft is held and before the mail view opens.
    emit isMailOpenChanged();
    m_mail.open({m_supportDraft->recipients, m_supportDraft->subject, m_supportDraft->body, {}});
}

void SupportSettings::handleSupportMailResult(const MailHandOffResult& result) {
    // Releases the draft so the next tap can create a new one; a result arriving without a draft
    // still produces its message.
    if (m_supportDraft) {
        m_supportDraft.reset();
        emit isMailOpenChanged();
    }
    const QString message = supportMail::resultMessage(result);
    if (!message.isEmpty()) {
        setSupportAlert(message);
    }
}
