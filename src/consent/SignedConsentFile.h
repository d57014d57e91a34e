#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Where signed consent forms are kept: the folder "ConsentForms" in the documents folder (only
// the user may enter it), one file per form, readable by the user alone, named
// "<name>_<ddMMyyyy_HHmmss>_informed_consent.pdf".
namespace signedConsentFile {

// `text` as a safe part of a file name: every run of characters other than A-Z, a-z, 0-9, "_" and
// "-" becomes one "_", underscores at both ends go, and nothing left gives "participant".
QString sanitizedFileNameComponent(const QString& text);

// The file name of the form of `fullName` (trimmed here) opened at `consentDate`.
QString fileName(const QString& fullName, const QDateTime& consentDate);

// The folder "ConsentForms" in the documents folder; empty when there is no documents folder.
QString folder();

struct SaveResult {
    QString path;  // the saved file, when it was saved
    QString error; // why not, otherwise
    bool isSaved() const { return error.isEmpty(); }
};

// Writes `data` atomically as `fileName` in the folder, replacing a file of that name; on failure
// no file of that name is left half-written.
SaveResult save(const QByteArray& data, const QString& fileName);

} // namespace signedConsentFile
