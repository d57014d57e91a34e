#include "service/DocumentReader.h"

DocumentReader::DocumentReader(QObject* parent) : QObject(parent) {
    // One thread: jobs run one after another, in order, and their records come back in order.
    m_worker.setMaxThreadCount(1);
}

DocumentReader::~DocumentReader() {
    m_worker.clear();
    m_worker.waitForDone();
    const QHash<quint64, std::function<void()>> open = std::exchange(m_abandon, {});
    for (const std::function<void()>& abandon : open) {
        abandon();
    }
}
