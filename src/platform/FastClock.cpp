/*
 * Parses VANTALINE_FAST_CLOCK into a factor and an anchor and installs a matching fast clock as
 * the shared one. The fast clock multiplies the base clock's times by the factor and divides its
 * sleeps by it.
 */
#include "platform/FastClock.h"

#include "platform/DecimalText.h"

#include <QDebug>
#include <QStringList>

std::optional<FastClock::Speed> FastClock::parseSpeed(const QString& text) {
    const QStringList pieces = text.split(u'@');
    if (pieces.size() != 2) {
        return std::nullopt;
    }
    // Digits only, so the signs and spaces that `toInt` would accept are refused. At most four
    // digits keeps the factor inside int before its range check.
    if (!isDecimalDigits(pieces[0]) || !isDecimalDigits(pieces[1]) || pieces[0].size() > 4) {
        return std::nullopt;
    }
    bool anchorOk = false;
    const int factor = pieces[0].toInt();
    // A digit string beyond qint64's range fails here, and `anchorOk` catches it.
    const qint64 anchor = pieces[1].toLongLong(&anchorOk);
    // "4@1765000000000" gives factor 4; "0@5" and "1001@5" are refused.
    if (factor < 1 || factor > maxFactor || !anchorOk) {
        return std::nullopt;
    }
    return Speed{factor, anchor};
}

std::optional<FastClock::Speed> FastClock::speedFromEnvironment() {
    if (!qEnvironmentVariableIsSet("VANTALINE_FAST_CLOCK")) {
        return std::nullopt;
    }
    const QString text = qEnvironmentVariable("VANTALINE_FAST_CLOCK");
    std::optional<Speed> speed = parseSpeed(text);
    if (!speed) {
        qWarning().noquote() << QStringLiteral("VANTALINE_FAST_CLOCK=%1 is not <factor>@<anchor "
                                               "ms>; the clock runs at its normal speed")
                                    .arg(text);
    }
    return speed;
}

std::unique_ptr<FastClock> FastClock::installFromEnvironment() {
    const std::optional<Speed> speed = speedFromEnvironment();
    if (!speed) {
        return nullptr;
    }
    // Built over the system clock, not the currently shared one, so fast clocks never stack.
    auto clock = std::make_unique<FastClock>(*speed, Clock::system());
    Clock::setShared(clock.get());
    return clock;
}

FastClock::FastClock(Speed speed, Clock& base, QObject* parent)
    : Clock(parent), m_speed(speed), m_base(base) {}

FastClock::~FastClock() {
    // A clock installed by someone else meanwhile stays installed.
    if (Clock::shared() == this) {
        Clock::setShared(nullptr);
    }
}

qint64 FastClock::nowMs() const {
    // Factor 4, anchor 1000, base now 1500 gives 1000 + 500 × 4 = 3000.
    return m_speed.anchorMs + (m_base.nowMs() - m_speed.anchorMs) * m_speed.factor;
}

qint64 FastClock::monotonicMs() const {
    return m_base.monotonicMs() * m_speed.factor;
}

QCoro::Task<> FastClock::sleep(std::chrono::milliseconds duration) {
    if (duration.count() <= 0) {
        co_return;
    }
    // Rounded up, so that a sleeper never wakes before its deadline on this clock.
    const qint64 base = (duration.count() + m_speed.factor - 1) / m_speed.factor;
    // 10 ms at factor 4 sleeps (10 + 3) / 4 = 3 base ms, which is 12 ms here; truncating to 2
    // would wake at 8.
    co_await m_base.sleep(std::chrono::milliseconds(base));
}
