#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#ifndef Q_MOC_RUN
// moc parses with C++17's predefined macros, where the standard coroutine header does not.
#include "service/Completion.h"
#endif

// Reads documents off the event loop. Each job (bytes in, record out) runs on the reader's own
// worker thread, one job at a time in the order they were handed in, and its record comes back
// on the owner's thread in that same order: what arrives first is handled first, however long
// its reading takes. A job must touch nothing but what it was given.
class DocumentReader : public QObject {
    Q_OBJECT
public:
    explicit DocumentReader(QObject* parent = nullptr);
    // Drops the jobs not yet begun, waits for the one under way, and ends every wait with
    // nothing.
    ~DocumentReader() override;

    // The record `job` made, or nothing when the reader went away before it came back.
    template <typename Record>
    QCoro::Task<std::optional<Record>> read(std::function<Record()> job) {
        const Completion<std::optional<Record>> done;
        const quint64 id = m_nextJobId++;
        m_abandon.insert(id, [done] { done.resume(std::nullopt); });
        m_worker.start([this, id, done, job = std::move(job)] {
            Record record = job();
            // The reader outlives every job it started (its destructor waits for them), so it
            // is still there to take the record; should it go before the record is handed
            // over, the record goes with the undelivered call.
            QMetaObject::invokeMethod(
                this,
                [this, id, done, record = std::move(record)]() mutable {
                    m_abandon.remove(id);
                    done.resume(std::move(record));
                },
                Qt::QueuedConnection);
        });
        co_return co_await done;
    }

    // Frees `value` on the worker thread: a large record takes a while to free. Its data may
    // still be shared with copies kept on this thread (Qt's implicit sharing counts atomically),
    // but nothing may write to this instance any more.
    template <typename Value>
    void dispose(Value value) {
        m_worker.start(
            [held = std::make_shared<Value>(std::move(value))]() mutable { held.reset(); });
    }

private:
    QThreadPool m_worker;
    quint64 m_nextJobId = 0;
    // How each wait still open ends when the reader goes first.
    QHash<quint64, std::function<void()>> m_abandon;
};
