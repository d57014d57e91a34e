/*
 * A precise 5 ms timer calls tick, which restarts an elapsed timer and keeps the largest interval
 * seen. start resets both, and stop takes one final reading.
 */
#include "StallProbe.h"

#include <algorithm>

StallProbe::StallProbe(QObject* parent) : QObject(parent) {
    m_timer.setInterval(5);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, this, &StallProbe::tick);
}

void StallProbe::start() {
    m_longestMs = 0;
    m_sinceLastTick.start();
    m_timer.start();
}

void StallProbe::stop() {
    tick();
    m_timer.stop();
}

void StallProbe::tick() {
    m_longestMs = std::max(m_longestMs, m_sinceLastTick.restart());
}
