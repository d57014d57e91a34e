/*
 * Keeps fake wall and monotonic times that move only through advance, and parks each sleeping
 * coroutine with its deadline in a list until a step carries the monotonic time past it.
 */
#include "ManualClock.h"

#include <algorithm>

ManualClock::ManualClock(qint64 startMs, QObject* parent) : Clock(parent), m_nowMs(startMs) {}

QCoro::Task<> ManualClock::sleep(std::chrono::milliseconds duration) {
    // A zero or negative duration returns without suspending.
    if (duration.count() > 0) {
        co_await Wait{this, m_monotonicMs + duration.count()};
    }
}

void ManualClock::advance(std::chrono::milliseconds step) {
    m_nowMs += step.count();
    m_monotonicMs += step.count();
    // Resume one due sleeper at a time: a resumed sleeper may start new sleeps.
    for (;;) {
        auto due = std::min_element(
            m_sleepers.begin(), m_sleepers.end(),
            [](const Sleeper& a, const Sleeper& b) { return a.deadline < b.deadline; });
        if (due == m_sleepers.end() || due->deadline > m_monotonicMs) {
            return;
        }
        const auto handle = due->handle;
        // The sleeper is erased before it resumes, because the resumed coroutine may add sleepers
        // to the same vector. Equal deadlines resume in the order they were added.
        m_sleepers.erase(due);
        handle.resume();
    }
}
