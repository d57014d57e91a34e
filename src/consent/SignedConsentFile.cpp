/*
 * Builds the signed PDF's file name from the signer's name and the consent time, and writes the
 * bytes into a ConsentForms folder under the app's documents folder. `save` runs in order: find
 * the folder, prepare it through `privateFiles`, then write the file. It returns the path on
 * success, or a reason and no path on failure.
 */
#include "consent/SignedConsentFile.h"

#include "platform/AppPaths.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace signedConsentFile {

QString sanitizedFileNameComponent(const QString& text) {
    // Each run of disallowed characters becomes one underscore. For example, "José  Ñ" becomes
    // "Jos_", and trimming then leaves "Jos".
    static const QRegularExpression disallowed(QStringLiteral("[^A-Za-z0-9_-]+"));
    QString component = text;
    component.replace(disallowed, QStringLiteral("_"));
    qsizetype start = 0;
    qsizetype end = component.size();
    while (start < end && component.at(start) == QLatin1Char('_')) {
        ++start;
    }
    while (end > start && component.at(end - 1) == QLatin1Char('_')) {
        --end;
    }
    component = component.mid(start, end - start);
    // A name with no allowed characters falls back to "participant".
    return component.isEmpty() ? QStringLiteral("participant") : component;
}

QString fileName(const QString& fullName, const QDateTime& consentDate) {
    // The time is local, written as day, month, four-digit year, then 24-hour hours, minutes and
    // seconds.
    return sanitizedFileNameComponent(fullName.trimmed()) + QLatin1Char('_') +
           consentDate.toLocalTime().toString(QStringLiteral("ddMMyyyy_HHmmss")) +
           QStringLiteral("_informed_consent.pdf");
}

QString folder() {
    const QString documents = AppPaths::documents();
    // An empty documents path gives an empty folder, which `save` reports as unavailable.
    if (documents.isEmpty()) {
        return {};
    }
    return QDir(documents).filePath(QStringLiteral("ConsentForms"));
}

SaveResult save(const QByteArray& data, const QString& fileName) {
    const QString directory = folder();
    if (directory.isEmpty()) {
        return {{}, QStringLiteral("The documents folder is not available.")};
    }
    // Consent forms name people: only the user may list or read them.
    if (const QString reason = privateFiles::makeFolder(directory); !reason.isEmpty()) {
        return {{},
                QStringLiteral("The folder %1 could not be prepared: %2.").arg(directory, reason)};
    }
    // The file name is joined as given, and the path is returned only when the write reports no
    // reason.
    const QString path = QDir(directory).filePath(fileName);
    if (const QString reason = privateFiles::write(path, data); !reason.isEmpty()) {
        return {{}, reason};
    }
    return {path, {}};
}

} // namespace signedConsentFile
