#include "service/DocumentReader.h"

namespace {

// The jobs beside the ordered ones run one after another too: two large documents read side by
// side on a busy machine each took twice as long, so neither came back sooner.
constexpr int asideThreads = 1;

} // namespace

DocumentReader::DocumentReader(QObject* parent) : QObject(parent) {
    // One thread: the ordered jobs run one after another.
    m_worker.setMaxThreadCount(1);
    m_aside.setMaxThreadCount(asideThreads);
}

DocumentReader::~DocumentReader() {
    m_worker.clear();
    m_aside.clear();
    m_worker.waitForDone();
    m_aside.waitForDone();
    m_finished.clear();
    const QHash<quint64, std::function<void()>> open = std::exchange(m_abandon, {});
    for (const std::function<void()>& abandon : open) {
        abandon();
    }
}

void DocumentReader::handOverInOrder() {
    const QPointer<DocumentReader> self(this);
    for (auto next = m_finished.find(m_nextHandOver); next != m_finished.end();
         next = m_finished.find(m_nextHandOver)) {
        const std::function<void()> handOver = std::move(next.value());
        m_finished.erase(next);
        m_abandon.remove(m_nextHandOver);
        ++m_nextHandOver;
        // The waiter resumes right here and may end the reader's owner, and the reader.
        handOver();
        if (!self) {
            return;
        }
    }
}
