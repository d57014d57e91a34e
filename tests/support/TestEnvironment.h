#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Points the app's folders and settings into a fresh temporary folder for the life of this
// object, so a test never touches the user's files or settings.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    QString root() const { return m_dir.path(); }
    QString settingsFile() const;

private:
    QTemporaryDir m_dir;
};

// Reads a file of tests/fixtures (or dies with a clear message).
QByteArray readFixture(const QString& relativePath);
