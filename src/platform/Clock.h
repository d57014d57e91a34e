#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QtGlobal>
#include <chrono>

class QTimer;

class SystemClock;

// The app's one source of time. Everything that reads "now", measures an interval or sleeps goes
// through a Clock, so that tests can replace it with a clock they move by hand.
class Clock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Clock() override;

    // Wall time: whole milliseconds since 1970, truncated toward zero.
    virtual qint64 nowMs() const = 0;
    // Monotonic time in milliseconds, for intervals and deadlines; never goes back.
    virtual qint64 monotonicMs() const = 0;
    // Resumes after `duration` of monotonic time (at once for zero or less).
    virtual QCoro::Task<> sleep(std::chrono::milliseconds duration) = 0;

    // The clock of the running app. Tests install their own with `setShared` and restore it.
    static Clock* shared();
    static void setShared(Clock* clock); // nullptr restores the system clock
    static SystemClock& system();
};

// The real clock: QDateTime for wall time, QElapsedTimer for monotonic time, QTimer for sleeps.
class SystemClock final : public Clock {
    Q_OBJECT
public:
    using Clock::Clock;
    qint64 nowMs() const override;
    qint64 monotonicMs() const override;
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;

    // For quitting. A coroutine suspended on a timer that never fires is never freed, so the app,
    // once its objects are gone, wakes every sleep under way at the next turn of the event loop;
    // from then on every new sleep ends at that next turn too. Work that wakes finds its owner
    // gone and ends.
    void wakeSleepersForQuitting();
    int sleepsUnderWay() const { return int(m_sleeps.size()); }
    // The end of a process, once its screens and services are gone: wakes every sleep and turns
    // the event loop (a bounded number of times) until each has ended, then deletes what was
    // left for deletion, so no coroutine is left behind.
    void endSleepsForQuitting();

private:
    QList<QTimer*> m_sleeps;
    bool m_quitting = false;
};
