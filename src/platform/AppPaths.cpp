/*
 * Resolves the app's folders from the platform's standard locations, or, once a root is set, as
 * fixed subfolders of that root.
 */
#include "platform/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace {

QString& overrideRoot() {
    // Empty until `useRoot` sets it; empty means the platform's folders.
    static QString root;
    return root;
}

// A relative root is made absolute against the current directory: root "t" gives "<current
// dir>/t/tmp".
QString underRoot(const char* name) { return QDir(overrideRoot()).absoluteFilePath(QString::fromLatin1(name)); }

} // namespace

QString AppPaths::applicationSupport() {
    if (!overrideRoot().isEmpty()) {
        return underRoot("ApplicationSupport");
    }
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString AppPaths::documents() {
    if (!overrideRoot().isEmpty()) {
        return underRoot("Documents");
    }
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString AppPaths::temporary() {
    if (!overrideRoot().isEmpty()) {
        return underRoot("tmp");
    }
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

void AppPaths::useRoot(const QString& root) { overrideRoot() = root; }
