#pragma once

#include "platform/MailHandOff.h"
#include "protocol/ConnectionState.h"
#include "service/KorvixServiceInterface.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

// A support mail ready for the mail app.
struct SupportMailDraft {
    QUuid id;
    QStringList recipients;
    QString subject;
    QString body;
};

namespace supportMail {

inline const QString phone = QStringLiteral("+31205550142");
inline const QString phoneForDisplay = QStringLiteral("+31 20 555 0142");
inline const QString email = QStringLiteral("support@vennoria.org");

// "Disconnected", "Connecting", "Connected" or "Error: <text>".
QString connectionWords(const ConnectionState& state);
// The mail's diagnostic body: the connection, the configured fallback host and port.
QString body(const ConnectionState& state, const QString& fallbackHost, quint16 port);
// A new draft to the support address with the state of this moment.
SupportMailDraft makeDraft(const ConnectionState& state);
// The alert after the mail app is done; empty for a cancelled mail.
QString resultMessage(const MailHandOffResult& result);

} // namespace supportMail

// The "Contact" section of the settings card: the support phone and the support mail. The mail
// goes through the app's one mail hand-off with a short diagnostic; without a mail app the
// "mailto:" link is opened instead, and where no app takes the phone link the number is shown
// to be dialled by hand.
class SupportSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(KorvixServiceInterface* korvixService READ korvixService WRITE setKorvixService)
    Q_PROPERTY(QString supportPhone READ supportPhone CONSTANT)
    Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)
    Q_PROPERTY(
        QString supportAlert READ supportAlert WRITE setSupportAlert NOTIFY supportAlertChanged)
    Q_PROPERTY(bool isMailOpen READ isMailOpen NOTIFY isMailOpenChanged)
    Q_PROPERTY(QString phoneFallback READ phoneFallback NOTIFY phoneFallbackChanged)
public:
    // Opens a link with the desktop's handler; false when none took it.
    using UrlOpener = std::function<bool(const QUrl&)>;

    explicit SupportSettings(QObject* parent = nullptr);

    KorvixServiceInterface* korvixService() const { return m_service; }
    void setKorvixService(KorvixServiceInterface* service) { m_service = service; }
    // Replaces the desktop's link handler (tests).
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }
    MailHandOff& mailHandOff() { return m_mail; }

    QString supportPhone() const { return supportMail::phoneForDisplay; }
    QString supportEmail() const { return supportMail::email; }
    QString supportAlert() const { return m_supportAlert; }
    void setSupportAlert(const QString& alert);
    bool isMailOpen() const { return m_supportDraft.has_value(); }
    const std::optional<SupportMailDraft>& supportDraft() const { return m_supportDraft; }
    QString phoneFallback() const { return m_phoneFallback; }

    Q_INVOKABLE void callSupport();
    Q_INVOKABLE void makeSupportMailDraft();
    void handleSupportMailResult(const MailHandOffResult& result);

signals:
    void supportAlertChanged();
    void isMailOpenChanged();
    void phoneFallbackChanged();

private:
    QPointer<KorvixServiceInterface> m_service;
    UrlOpener m_openUrl;
    MailHandOff m_mail;
    std::optional<SupportMailDraft> m_supportDraft;
    QString m_supportAlert;
    QString m_phoneFallback;
};
