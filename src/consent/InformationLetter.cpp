/*
 * Copies the information letter out of the app's resources into a file that the mail app can
 * attach. When the copy on disk already has the same bytes, it is reused as it is.
 */
#include "consent/InformationLetter.h"

#include "platform/AppPaths.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>

namespace informationLetter {

QString fileName() {
    return QStringLiteral("Infomationletter_eng_quillaby.docx.pdf");
}

QString resourcePath() {
    return QStringLiteral(":/vantaline/consent/") + fileName();
}

QString fileCopy(const QString& resource) {
    QFile source(resource);
    // The resource is read in full before anything touches the disk, so a missing resource leaves
    // no folder behind.
    if (!source.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray data = source.readAll();
    const QString base = AppPaths::applicationSupport();
    if (base.isEmpty()) {
        return {};
    }
    const QString directory = QDir(base).filePath(QStringLiteral("InformationLetter"));
    if (!QDir().mkpath(directory)) {
        return {};
    }
    const QString path = QDir(directory).filePath(fileName());
    QFile existing(path);
    // When the bytes on disk are identical, the path is returned without rewriting the file.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == data) {
        return path;
    }
    // A non-empty result from the write is treated as failure, and then no path is returned.
    if (!privateFiles::write(path, data).isEmpty()) {
        return {};
    }
    return path;
}

} // namespace informationLetter
