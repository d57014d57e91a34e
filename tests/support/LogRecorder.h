#pragma once

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>

// Keeps the lines written to one log category while it lives (the category whose name ends with
// `categorySuffix`, e.g. ".KorvixDiscovery"); every line still reaches the handler before it.
// One at a time, on the thread that writes the lines.
class LogRecorder {
public:
    explicit LogRecorder(QByteArray categorySuffix);
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    const QStringList& lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text);

    QByteArray m_categorySuffix;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};
