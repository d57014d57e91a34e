#pragma once

#include <QtGlobal>
#include <chrono>

class RandomSource;

// How long to wait before the next attempt to reconnect: a base delay that doubles with each
// attempt up to the fifth, held at a ceiling, with up to a quarter of it more or less drawn from
// the random source, and never less than a floor. Counts its attempts until reset.
class ReconnectBackoff {
public:
    struct Curve {
        double firstSeconds;
        double ceilingSeconds;
        double floorSeconds;
    };
    // The link to a host: 1, 2, 4, 8, 16 s, at least 1 s.
    static constexpr Curve hostCurve{1.0, 30.0, 1.0};
    // The recording stream: 0.4, 0.8, 1.6, 3.2, then 5 s, at least 0.2 s.
    static constexpr Curve recordingStreamCurve{0.4, 5.0, 0.2};

    explicit ReconnectBackoff(Curve curve) : m_curve(curve) {}

    qint64 attempts() const { return m_attempts; }
    // Counts one more attempt and gives its delay in seconds.
    double nextDelaySeconds(RandomSource& random);
    void reset() { m_attempts = 0; }

    // The delay as the clock sleeps it: whole milliseconds, rounded.
    static std::chrono::milliseconds asDuration(double seconds);

private:
    Curve m_curve;
    qint64 m_attempts = 0;
};
