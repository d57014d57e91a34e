#pragma once

#include "platform/Clock.h"

#include <QString>
#include <memory>
#include <optional>

// A clock that runs `factor` times faster than another one, for developing against timers that
// last minutes (the two-minute presentation and cooldown). Wall time and monotonic time both move
// `factor` milliseconds per millisecond of the base clock; wall time is counted from `anchorMs`,
// so that two processes given the same anchor (the app and a simulated host) agree on what time
// it is. A sleep lasts 1/factor of its duration on the base clock.
//
// Never used by the app unless a developer asks for it with VANTALINE_FAST_CLOCK.
class FastClock final : public Clock {
    Q_OBJECT
public:
    struct Speed {
        int factor = 1;
        qint64 anchorMs = 0;
        bool operator==(const Speed&) const = default;
    };
    static constexpr int maxFactor = 1000;

    // "<factor>@<anchor ms since 1970>", e.g. "4@1765000000000": a whole factor from 1 to
    // `maxFactor`. Anything else gives nothing.
    static std::optional<Speed> parseSpeed(const QString& text);
    // The speed VANTALINE_FAST_CLOCK asks for; nothing when it is unset. A malformed value is
    // reported on the log and ignored.
    static std::optional<Speed> speedFromEnvironment();

    // Installs the clock VANTALINE_FAST_CLOCK asks for, over the system clock, as the shared
    // clock of the process (the app's and the simulator's composition roots); nothing when it is
    // unset. The clock stays the shared one while the returned object lives.
    static std::unique_ptr<FastClock> installFromEnvironment();

    FastClock(Speed speed, Clock& base, QObject* parent = nullptr);
    // Restores the system clock when this one is the shared clock.
    ~FastClock() override;

    qint64 nowMs() const override;
    qint64 monotonicMs() const override;
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;

    Speed speed() const { return m_speed; }

private:
    const Speed m_speed;
    Clock& m_base;
};
