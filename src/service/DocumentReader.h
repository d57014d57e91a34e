#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#ifndef Q_MOC_RUN
// moc parses with C++17's predefined macros, where the standard coroutine header does not.
#include "service/Completion.h"
#endif

// Reads documents off the event loop. Each job (bytes in, record out) runs on a worker thread,
// and its record comes back on the owner's thread in the order the jobs were handed in: what
// arrives first is handled first, however long its reading takes. A job must touch nothing but
// what it was given.
//
// Two kinds of job share that one order. `read` jobs run on the reader's own thread, one at a
// time, in order (a job may look at what was handed in after it, as a stream frame that gives
// way to a newer one does). `readAside` jobs run on a thread of their own, beside the `read`
// jobs; only their records wait for their turn. So a large fetched document is not read behind
// every frame that came before it, yet is still taken after them.
class DocumentReader : public QObject {
    Q_OBJECT
public:
    explicit DocumentReader(QObject* parent = nullptr);
    // Drops the jobs not yet begun, waits for the ones under way, and ends every wait with
    // nothing.
    ~DocumentReader() override;

    // The record `job` made, or nothing when the reader went away before it came back.
    template <typename Record>
    QCoro::Task<std::optional<Record>> read(std::function<Record()> job) {
        return run(m_worker, std::move(job));
    }
    template <typename Record>
    QCoro::Task<std::optional<Record>> readAside(std::function<Record()> job) {
        return run(m_aside, std::move(job));
    }

    // Frees `value` off the event loop: a large record takes a while to free. It is freed on
    // the thread of the ordered jobs, between two of them: freed while the next record is being
    // read, its memory would not be there for that record (fresh pages for every frame). Its
    // data may still be shared with copies kept on this thread (Qt's implicit sharing counts
    // atomically), but nothing may write to this instance any more.
    template <typename Value>
    void dispose(Value value) {
        m_worker.start(
            [held = std::make_shared<Value>(std::move(value))]() mutable { held.reset(); });
    }

private:
    template <typename Record>
    QCoro::Task<std::optional<Record>> run(QThreadPool& pool, std::function<Record()> job) {
        const Completion<std::optional<Record>> done;
        const quint64 id = m_nextJobId++;
        m_abandon.insert(id, [done] { done.resume(std::nullopt); });
        pool.start([this, id, done, job = std::move(job)] {
            auto record = std::make_shared<Record>(job());
            // The reader outlives every job it started (its destructor waits for them), so it
            // is still there to take the record; should it go before the record is handed
            // over, the record goes with the undelivered call.
            QMetaObject::invokeMethod(
                this,
                [this, id, done, record] {
                    m_finished.insert(id, [done, record] { done.resume(std::move(*record)); });
                    handOverInOrder();
                },
                Qt::QueuedConnection);
        });
        co_return co_await done;
    }
    // Hands over the finished records whose turn has come.
    void handOverInOrder();

    QThreadPool m_worker;
    QThreadPool m_aside;
    quint64 m_nextJobId = 0;
    // The job whose record is handed over next.
    quint64 m_nextHandOver = 0;
    // Records that are back but wait for an earlier job's, by job.
    QHash<quint64, std::function<void()>> m_finished;
    // How each wait still open ends when the reader goes first.
    QHash<quint64, std::function<void()>> m_abandon;
};
