/*
 * Gives jittered reconnect delays that double with each attempt along a curve, and converts
 * seconds to whole milliseconds.
 */
#include "service/ReconnectBackoff.h"

#include "platform/RandomSource.h"

#include <algorithm>
#include <cmath>

double ReconnectBackoff::nextDelaySeconds(RandomSource& random) {
    const qint64 attempt = ++m_attempts;
    // Attempt 1 uses no doubling, and attempt 5 or later uses four. With `hostCurve`, attempt 3
    // gives a base of 1·2² = 4 s, jittered to between 3 and 5 s.
    const double doublings = double(std::min<qint64>(attempt, 5) - 1);
    const double base =
        std::min(m_curve.firstSeconds * std::pow(2.0, doublings), m_curve.ceilingSeconds);
    const double jitter = random.uniform(-base / 4, base / 4);
    return std::max(base + jitter, m_curve.floorSeconds);
}

std::chrono::milliseconds ReconnectBackoff::asDuration(double seconds) {
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}
