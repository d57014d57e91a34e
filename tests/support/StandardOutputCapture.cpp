/*
 * Points file descriptor 1 at a temporary file with dup2 and keeps a duplicate of the old
 * descriptor for the destructor to restore. stdout is flushed at each step so buffered text lands
 * on the right side.
 */
#include "StandardOutputCapture.h"

#include <cstdio>
#include <unistd.h>

StandardOutputCapture::StandardOutputCapture() {
    std::fflush(stdout);
    if (m_file.open()) {
        m_saved = ::dup(STDOUT_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
    }
}

StandardOutputCapture::~StandardOutputCapture() {
    std::fflush(stdout);
    // m_saved stays -1 when the file failed to open, and then nothing was redirected.
    if (m_saved >= 0) {
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
    }
}

QByteArray StandardOutputCapture::text() {
    std::fflush(stdout);
    QFile reader(m_file.fileName());
    return reader.open(QIODevice::ReadOnly) ? reader.readAll() : QByteArray();
}
