/*
 * Checks whether a desktop mail app is reachable and hands it a draft by running xdg-email with an
 * argument list. Static helpers vet recipients and build the "mailto:" arguments. open checks
 * attachments, addresses and the program, then starts one process whose errorOccurred or finished
 * signal reports through finish, which clears m_process before emitting finished. Early refusals
 * are posted through a zero-delay timer, so the result always comes from the event loop after open
 * has returned.
 */
#include "platform/MailHandOff.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace {

QString xdgEmail() {
    return QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
}

// Whether the desktop names an app for "mailto:" links.
bool hasMailtoHandler() {
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty()) {
        return false;
    }
    QProcess query;
    query.setStandardInputFile(QProcess::nullDevice());
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                          QStringLiteral("x-scheme-handler/mailto")});
    // A query that hangs for three seconds is killed and then waited on briefly, so the QProcess
    // is not destroyed while running; it counts as no handler.
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    // A handler exists only when xdg-mime exits normally with code 0 and prints a non-blank
    // answer.
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

bool MailHandOff::canSendMail() {
    if (xdgEmail().isEmpty()) {
        return false;
    }
    // A set MAILER counts as a configured mail app without asking xdg-mime.
    if (!qEnvironmentVariableIsEmpty("MAILER")) {
        return true;
    }
    return hasMailtoHandler();
}

bool MailHandOff::canCarryAddress(const QString& address) {
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // Exactly one at sign with text on both sides: "a@b@c" fails because the first and last at
    // signs differ, and "@b" and "a@" fail on position.
    if (at <= 0 || at != address.lastIndexOf(QLatin1Char('@')) || at == address.size() - 1) {
        return false;
    }
    // Judged by whole code points, so a letter outside the Basic Multilingual Plane is not
    // rejected for its surrogate halves.
    for (const char32_t c : address.toUcs4()) {
        if (!QChar::isLetterOrNumber(c) && c != U'.' && c != U'_' && c != U'+' && c != U'-' &&
            c != U'@') {
            return false;
        }
    }
    return true;
}

QString MailHandOff::mailtoUri(const QString& address) {
    // Only letters, digits, "-", ".", "_", "~" and the at sign stay as they are.
    return QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(address, "@"));
}

QStringList MailHandOff::arguments(const MailHandOffDraft& draft) {
    // Recipients come last, as positional "mailto:" arguments after every option and its value.
    QStringList arguments{QStringLiteral("--utf8"), QStringLiteral("--subject"), draft.subject,
                          QStringLiteral("--body"), draft.body};
    for (const QString& path : draft.attachmentPaths) {
        arguments << QStringLiteral("--attach") << path;
    }
    for (const QString& recipient : draft.recipients) {
        arguments << mailtoUri(recipient);
    }
    return arguments;
}

void MailHandOff::open(const MailHandOffDraft& draft) {
    // While a hand-off runs, the new draft is dropped and no signal is emitted for it.
    if (m_process) {
        return;
    }
    for (const QString& path : draft.attachmentPaths) {
        // Each attachment is opened only to prove it readable. The error names just the last path
        // segment, so "/tmp/forms/consent.pdf" is reported as "consent.pdf".
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            const QString name = path.section(QLatin1Char('/'), -1);
            QTimer::singleShot(0, this, [this, name] {
                finish(MailHandOffResult::withError(
                    QStringLiteral("the attachment %1 could not be read.").arg(name)));
            });
            return;
        }
    }
    for (const QString& recipient : draft.recipients) {
        if (!canCarryAddress(recipient)) {
            QTimer::singleShot(0, this, [this] {
                finish(MailHandOffResult::withError(
                    QStringLiteral("the address cannot be handed to the mail app safely.")));
            });
            return;
        }
    }
    const QString program = xdgEmail();
    if (program.isEmpty()) {
        QTimer::singleShot(0, this, [this] {
            finish(MailHandOffResult::withError(QStringLiteral("xdg-email is not installed.")));
        });
        return;
    }
    // Parented to the hand-off, so the process object goes with it if it is not deleted earlier.
    auto* process = new QProcess(this);
    m_process = process;
    process->setProgram(program);
    process->setArguments(arguments(draft));
    process->setStandardInputFile(QProcess::nullDevice());
    // The child's output goes to this process's own standard output and error, so nothing has to
    // be read from it.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // Other errors are followed by finished, which reports them; a program that failed to
        // start emits no finished, so only that case ends here.
        if (error != QProcess::FailedToStart) {
            return;
        }
        const QString text = process->errorString();
        process->deleteLater();
        finish(MailHandOffResult::withError(text));
    });
    connect(process, &QProcess::finished, this,
            [this, process](int exitCode, QProcess::ExitStatus status) {
                // deleteLater, not delete, because this runs inside the process's own signal;
                // errorString below is still read before the deletion happens.
                process->deleteLater();
                if (status != QProcess::NormalExit) {
                    finish(MailHandOffResult::withError(process->errorString()));
                    return;
                }
                // Exit code 0 means the mail app took the draft; any other code from a normal exit
                // is reported as failed, with no error text.
                finish({exitCode == 0 ? MailHandOffResult::Outcome::sent
                                      : MailHandOffResult::Outcome::failed,
                        {}});
            });
    process->start();
}

void MailHandOff::finish(const MailHandOffResult& result) {
    // Cleared before emitting so that a slot connected to finished can call open again.
    m_process = nullptr;
    emit finished(result);
}
