#pragma once

#include "platform/Clock.h"

#include <coroutine>
#include <vector>

// A clock that moves only when a test says so. `advance` resumes, before it returns and in
// deadline order, every sleeper whose deadline it passes.
class ManualClock : public Clock {
    Q_OBJECT
public:
    explicit ManualClock(qint64 startMs = 1'700'000'000'000, QObject* parent = nullptr);

    qint64 nowMs() const override { return m_nowMs; }
    qint64 monotonicMs() const override { return m_monotonicMs; }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;

    void advance(std::chrono::milliseconds step);
    void setNowMs(qint64 nowMs) { m_nowMs = nowMs; }
    int sleeperCount() const { return static_cast<int>(m_sleepers.size()); }

private:
    struct Sleeper {
        qint64 deadline;
        std::coroutine_handle<> handle;
    };
    struct Wait {
        ManualClock* clock;
        qint64 deadline;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            clock->m_sleepers.push_back({deadline, handle});
        }
        void await_resume() const noexcept {}
    };

    qint64 m_nowMs;
    qint64 m_monotonicMs = 0;
    std::vector<Sleeper> m_sleepers;
};

// Installs a clock as the shared one for the life of this object.
class ScopedClock {
public:
    explicit ScopedClock(Clock* clock) { Clock::setShared(clock); }
    ~ScopedClock() { Clock::setShared(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

// A manual clock that is the shared clock for its own life, as most tests of timed code want it.
class SharedManualClock final : public ManualClock {
public:
    using ManualClock::ManualClock;

private:
    ScopedClock m_installed{this};
};
