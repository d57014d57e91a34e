#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace privateFiles {

QString makeFolder(const QString& path) {
    constexpr auto folderPermissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // Created private, not narrowed afterwards, so nobody can open it in between.
    const bool exists = QFileInfo(path).isDir();
    if (!exists && (!QDir().mkpath(QFileInfo(path).absolutePath()) ||
                    !QDir().mkdir(path, folderPermissions))) {
        return QStringLiteral("cannot create the folder");
    }
    if (!QFile::setPermissions(path, folderPermissions)) {
        return QStringLiteral("cannot restrict the folder's permissions");
    }
    return {};
}

QString write(const QString& path, const QByteArray& data) {
    QSaveFile file(path);
    // Unbuffered, and the error checked before the rename: a buffered commit can report success
    // after the disk filled up, leaving an empty file where the data should be.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(data) != data.size() || !file.flush() || file.error() != QFileDevice::NoError ||
        !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason.isEmpty() ? QStringLiteral("the file could not be written") : reason;
    }
    return {};
}

} // namespace privateFiles
