#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>

// The app's user settings, stored with QSettings under the keys the app's features name
// ("korvixConfig.port", "questionnaireURL.en", ...). Tests point it at a file of their own.
class AppSettings {
public:
    static QVariant value(const QString& key, const QVariant& fallback = {});
    static bool contains(const QString& key);
    static void setValue(const QString& key, const QVariant& value);
    static void remove(const QString& key);
    static void sync();

    // Keeps every setting in this INI file from now on (an empty path restores the user's
    // settings). For tests and tools; not called by the app.
    static void useFile(const QString& path);

private:
    static QSettings& store();
};
