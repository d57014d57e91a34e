#include "platform/AppSettings.h"

namespace {

std::unique_ptr<QSettings>& current() {
    static std::unique_ptr<QSettings> settings;
    return settings;
}

} // namespace

QSettings& AppSettings::store() {
    auto& settings = current();
    if (!settings) {
        settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                               QStringLiteral("zub.korvix"),
                                               QStringLiteral("vantaline"));
    }
    return *settings;
}

QVariant AppSettings::value(const QString& key, const QVariant& fallback) {
    return store().value(key, fallback);
}

bool AppSettings::contains(const QString& key) { return store().contains(key); }

void AppSettings::setValue(const QString& key, const QVariant& value) {
    store().setValue(key, value);
}

void AppSettings::remove(const QString& key) { store().remove(key); }

void AppSettings::sync() { store().sync(); }

void AppSettings::useFile(const QString& path) {
    auto& settings = current();
    if (settings) {
        settings->sync();
    }
    settings.reset();
    if (!path.isEmpty()) {
        settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
}
