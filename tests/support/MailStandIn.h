#pragma once

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

// Stands in for the desktop's mail programs for the life of this object: PATH leads to a folder
// with an `xdg-email` that records its arguments and exits with `exitCode`, and (when
// `hasMailHandler`) an `xdg-mime` that names a mail app for "mailto:". Without `hasXdgEmail` the
// folder holds no `xdg-email`, and PATH nothing else, as on a desktop without xdg-utils.
class MailStandIn {
public:
    struct Options {
        bool hasXdgEmail = true;
        bool hasMailHandler = true;
        int exitCode = 0;
    };

    explicit MailStandIn(Options options)
        : m_savedPath(qgetenv("PATH")), m_savedMailer(qgetenv("MAILER")) {
        qunsetenv("MAILER");
        if (options.hasXdgEmail) {
            write(QStringLiteral("xdg-email"),
                  "#!/bin/sh\n"
                  "for argument in \"$@\"; do printf '%s\\0' \"$argument\"; done > '" +
                      recordPath().toUtf8() + "'\nexit " + QByteArray::number(options.exitCode) +
                      "\n");
        }
        write(QStringLiteral("xdg-mime"), options.hasMailHandler
                                              ? "#!/bin/sh\necho mailclient.desktop\n"
                                              : "#!/bin/sh\nexit 0\n");
        // Only the stand-ins are found (their shell is named by its full path).
        qputenv("PATH", m_dir.path().toUtf8());
    }
    MailStandIn() : MailStandIn(Options{}) {}
    ~MailStandIn() {
        qputenv("PATH", m_savedPath);
        if (!m_savedMailer.isEmpty()) {
            qputenv("MAILER", m_savedMailer);
        }
    }
    MailStandIn(const MailStandIn&) = delete;
    MailStandIn& operator=(const MailStandIn&) = delete;

    QString recordPath() const { return m_dir.filePath(QStringLiteral("arguments")); }
    bool wasCalled() const { return QFile::exists(recordPath()); }

    // The arguments of the last call, in order.
    QStringList arguments() const {
        QFile record(recordPath());
        if (!record.open(QIODevice::ReadOnly)) {
            return {};
        }
        QStringList list;
        for (const QByteArray& argument : record.readAll().split('\0')) {
            list.append(QString::fromUtf8(argument));
        }
        list.removeLast(); // after the last terminator
        return list;
    }

private:
    void write(const QString& name, const QByteArray& script) {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size()) {
            qFatal("cannot write the stand-in %s", qPrintable(name));
        }
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
    }

    QTemporaryDir m_dir;
    QByteArray m_savedPath;
    QByteArray m_savedMailer;
};
