#pragma once

#include "consent/ConsentMailDraft.h"

#include <QObject>
#include <QPointer>
#include <QProcess>

// How a mail hand-off ended, as the form tells it.
struct ConsentMailResult {
    enum class Outcome { failedWithError, cancelled, saved, sent, failed, other };
    Outcome outcome = Outcome::other;
    QString error; // for failedWithError

    static ConsentMailResult withError(const QString& error) {
        return {Outcome::failedWithError, error};
    }
};

// Hands a consent mail draft to the desktop's mail app through `xdg-email`: the subject, the
// body, each attachment and the recipient as a "mailto:" address whose every special character
// is percent-encoded. The program is started with an argument list, never through a shell, so
// nothing typed on the form can become an option, a header or an attachment. The mail app
// taking the draft (exit status 0) counts as sent; refusing it counts as failed; a program that
// cannot be started, or an attachment that cannot be read, ends with an error and opens no mail.
class ConsentMailComposer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether a mail can be handed over: `xdg-email` is installed and a mail app is set up (a
    // handler for "mailto:" links, or the MAILER variable).
    static bool canSendMail();

    // The recipient as `xdg-email` takes it: "mailto:" and the percent-encoded address.
    static QString mailtoUri(const QString& address);
    // The arguments of `xdg-email` for a draft.
    static QStringList arguments(const ConsentMailDraft& draft);

    // Starts the hand-off; `finished` follows once, from the event loop. A hand-off under way is
    // left to end first (its result is not reported).
    void open(const ConsentMailDraft& draft);
    bool isOpen() const { return m_process != nullptr; }

signals:
    void finished(const ConsentMailResult& result);

private:
    void finish(const ConsentMailResult& result);

    QPointer<QProcess> m_process;
};
