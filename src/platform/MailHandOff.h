#pragma once

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

// A mail for the desktop's mail app: recipients, subject, plain-text body and files to attach.
struct MailHandOffDraft {
    QStringList recipients;
    QString subject;
    QString body;
    QStringList attachmentPaths;
};

// How a mail hand-off ended.
struct MailHandOffResult {
    enum class Outcome { failedWithError, cancelled, saved, sent, failed, other };
    Outcome outcome = Outcome::other;
    QString error; // for failedWithError

    static MailHandOffResult withError(const QString& error) {
        return {Outcome::failedWithError, error};
    }
};

// Hands a mail to the desktop's mail app through `xdg-email`: the subject, the body, each
// attachment and every recipient as a "mailto:" address whose every special character is
// percent-encoded. The program is started with an argument list, never through a shell, so no
// typed text can become an option, a header or an attachment. The mail app taking the draft
// (exit status 0) counts as sent; refusing it counts as failed; a program that cannot be
// started, an attachment that cannot be read, or a recipient it cannot carry, ends with an error
// and opens no mail.
class MailHandOff : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether a mail can be handed over: `xdg-email` is installed and a mail app is set up (a
    // handler for "mailto:" links, or the MAILER variable).
    static bool canSendMail();

    // Whether `address` reaches every mail app `xdg-email` may start as that one recipient and
    // nothing more: letters, digits, ".", "_", "+" and "-" on both sides of one at sign. Some of
    // its paths decode the address again and splice it into the mail app's own command line
    // (Thunderbird's "-compose" list), where a quote, comma, percent sign or backslash would end
    // the recipient and start a field of the typist's choosing; a comma or semicolon alone makes
    // a second recipient in most mail apps.
    static bool canCarryAddress(const QString& address);

    // The address as `xdg-email` and a "mailto:" link take it: "mailto:" and the
    // percent-encoded address.
    static QString mailtoUri(const QString& address);
    // The arguments of `xdg-email` for a draft.
    static QStringList arguments(const MailHandOffDraft& draft);

    // Starts the hand-off; `finished` follows once, from the event loop. A hand-off under way is
    // left to end first (its result is not reported).
    void open(const MailHandOffDraft& draft);
    bool isOpen() const { return m_process != nullptr; }

signals:
    void finished(const MailHandOffResult& result);

private:
    void finish(const MailHandOffResult& result);

    QPointer<QProcess> m_process;
};
