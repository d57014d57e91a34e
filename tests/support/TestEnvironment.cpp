/*
 * Points the app's paths and settings into a temporary folder for a TestEnvironment's lifetime,
 * and reads fixtures from the fixtures folder set at build time.
 */
#include "TestEnvironment.h"

#include "platform/AppPaths.h"
#include "platform/AppSettings.h"

#include <QDir>
#include <QFile>

TestEnvironment::TestEnvironment() {
    AppPaths::useRoot(m_dir.path());
    AppSettings::useFile(settingsFile());
}

TestEnvironment::~TestEnvironment() {
    // Resets in the reverse order of the constructor.
    AppSettings::useFile({});
    AppPaths::useRoot({});
}

QString TestEnvironment::settingsFile() const {
    return QDir(m_dir.path()).filePath("settings.ini");
}

QByteArray readFixture(const QString& relativePath) {
    QFile file(QStringLiteral(VANTALINE_FIXTURES_DIR "/") + relativePath);
    if (!file.open(QIODevice::ReadOnly)) {
        // qFatal ends the whole test run.
        qFatal("fixture %s cannot be read", qPrintable(file.fileName()));
    }
    return file.readAll();
}
