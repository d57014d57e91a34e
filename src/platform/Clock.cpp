#include "platform/Clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <QCoroTimer>

Clock::~Clock() = default;

namespace {

Clock* installedClock = nullptr;

SystemClock& systemClock() {
    static SystemClock clock;
    return clock;
}

} // namespace

Clock* Clock::shared() { return installedClock ? installedClock : &systemClock(); }

void Clock::setShared(Clock* clock) { installedClock = clock; }

qint64 SystemClock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

qint64 SystemClock::monotonicMs() const {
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
    timer.start(duration);
    co_await timer;
}
