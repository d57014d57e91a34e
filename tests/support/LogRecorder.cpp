/*
 * Installs a process-wide Qt message handler for the life of one recorder. The static handler
 * reaches that recorder through a file-level pointer, keeps the lines that match and passes every
 * line on to the previous handler.
 */
#include "LogRecorder.h"

namespace {
LogRecorder* active = nullptr;
}

LogRecorder::LogRecorder(QByteArray categorySuffix) : m_categorySuffix(std::move(categorySuffix)) {
    Q_ASSERT(!active);
    active = this;
    m_previous = qInstallMessageHandler(&LogRecorder::record);
}

LogRecorder::~LogRecorder() {
    qInstallMessageHandler(m_previous);
    active = nullptr;
}

void LogRecorder::record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // A message with no category never matches; the suffix is compared against the raw bytes of
    // the category name.
    if (context.category && QByteArray(context.category).endsWith(active->m_categorySuffix)) {
        active->m_lines << text;
    }
    if (active->m_previous) {
        active->m_previous(type, context, text);
    }
}
