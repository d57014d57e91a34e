#include "platform/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The settings hold the home code's hash: the file is the user's alone. QSettings writes it
// through a save file that keeps the permissions of the file it replaces, so the file is made
// (or narrowed) to owner-only before the first write and stays so.
std::unique_ptr<QSettings> ownerOnlySettings(std::unique_ptr<QSettings> settings) {
    const QString path = settings->fileName();
    const QFileInfo info(path);
    if (info.exists()) {
        if (info.isFile() &&
            (info.permissions() & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser))) {
            QFile::setPermissions(path, ownerOnly);
        }
    } else if (QDir().mkpath(info.absolutePath())) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly)) {
            file.close();
        }
    }
    return settings;
}

std::unique_ptr<QSettings>& current() {
    static std::unique_ptr<QSettings> settings;
    return settings;
}

} // namespace

QSettings& AppSettings::store() {
    auto& settings = current();
    if (!settings) {
        settings = ownerOnlySettings(
            std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                        QStringLiteral("zub.korvix"), QStringLiteral("vantaline")));
    }
    return *settings;
}

QVariant AppSettings::value(const QString& key, const QVariant& fallback) {
    return store().value(key, fallback);
}

bool AppSettings::contains(const QString& key) {
    return store().contains(key);
}

void AppSettings::setValue(const QString& key, const QVariant& value) {
    store().setValue(key, value);
}

void AppSettings::remove(const QString& key) {
    store().remove(key);
}

void AppSettings::sync() {
    store().sync();
}

void AppSettings::useFile(const QString& path) {
    auto& settings = current();
    if (settings) {
        settings->sync();
    }
    settings.reset();
    if (!path.isEmpty()) {
        settings = ownerOnlySettings(std::make_unique<QSettings>(path, QSettings::IniFormat));
    }
}
