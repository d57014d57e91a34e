#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

// The consent mail, ready to hand to the mail app: to the address typed on the form, in Dutch,
// with the signed PDF and then the information letter attached.
struct ConsentMailDraft {
    QUuid id;
    QStringList recipients;
    QString subject;
    QString body; // plain text
    QStringList attachmentPaths;

    // The draft for `fullName` and `email` (both trimmed here) with the two attachments.
    static ConsentMailDraft make(const QString& fullName, const QString& email,
                                 const QString& signedPdfPath, const QString& letterPath);
};
