/*
 * Picks the process clock (a test's installed one, else the single system clock) and implements
 * the system clock. Sleeps under way are tracked so that quitting can wake them all at once.
 */
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>

Clock::~Clock() = default;

namespace {

Clock* installedClock = nullptr;

} // namespace

SystemClock& Clock::system() {
    static SystemClock clock;
    return clock;
}

Clock* Clock::shared() {
    return installedClock ? installedClock : &system();
}

void Clock::setShared(Clock* clock) {
    installedClock = clock;
}

qint64 SystemClock::nowMs() const {
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 SystemClock::monotonicMs() const {
    // Started on the first call, so monotonic time counts from 0 at that moment.
    static const QElapsedTimer origin = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return origin.elapsed();
}

QCoro::Task<> SystemClock::sleep(std::chrono::milliseconds duration) {
    if (duration.count() <= 0) {
        co_return;
    }
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    // Once quitting, a new sleep ends at the next turn of the event loop instead of after its
    // duration.
    timer.start(m_quitting ? std::chrono::milliseconds(0) : duration);
    m_sleeps.append(&timer);
    // Removes the timer from the list whether the coroutine resumes or is destroyed while
    // suspended.
    const auto forget = qScopeGuard([this, &timer] { m_sleeps.removeOne(&timer); });
    co_await timer;
}

void SystemClock::wakeSleepersForQuitting() {
    m_quitting = true;
    for (QTimer* timer : std::as_const(m_sleeps)) {
        timer->start(0);
    }
}

void SystemClock::endSleepsForQuitting() {
    wakeSleepersForQuitting();
    // At most 100 turns, so a sleep that never ends cannot hold quitting up.
    for (int turn = 0; turn < 100 && sleepsUnderWay() > 0; ++turn) {
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
