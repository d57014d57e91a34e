/*
 * Works out what the cooldown lane's title shows from the lane's participants and the timer store,
 * at the shared Clock's time. It keeps the result in m_shown and emits `changed` only when it
 * differs. While the board ticks and a timer runs, one coroutine loop calls update once a second.
 * The loop stops itself when either condition ends. m_isTicking makes sure at most one loop
 * exists.
 */
#include "queue/CooldownCountdown.h"

#include "platform/Clock.h"
#include "queue/QueueRules.h"

using namespace std::chrono_literals;

CooldownCountdown::CooldownCountdown(const QueueLaneModel* cooldownLane, QObject* parent)
    : QObject(parent), m_lane(cooldownLane) {}

void CooldownCountdown::setTicks(bool ticks) {
    m_ticks = ticks;
    keepTicking();
}

void CooldownCountdown::update() {
    Shown shown;
    // With no lane, or nobody in cooldown, the default Shown hides the countdown.
    const QList<Participant*> inCooldown = m_lane ? m_lane->participants() : QList<Participant*>();
    if (!inCooldown.isEmpty()) {
        const std::optional<qint64> remaining =
            m_timers
                ? m_timers->remainingSeconds(Phase::cooldown, inCooldown, Clock::shared()->nowMs())
                : std::nullopt;
        shown = {true, remaining.has_value(), queueRules::cooldownCountdownText(remaining)};
    }
    if (shown != m_shown) {
        m_shown = shown;
        emit changed();
    }
    keepTicking();
}

void CooldownCountdown::keepTicking() {
    // A running loop is never started twice. setTicks(false) does not stop the loop at once; it
    // ends after its next sleep.
    if (!m_isTicking && m_ticks && m_shown.isRunning) {
        m_isTicking = true;
        runTicks(this);
    }
}

QCoro::Task<> CooldownCountdown::runTicks(QPointer<CooldownCountdown> self) {
    for (;;) {
        co_await Clock::shared()->sleep(1s);
        // The object may have been destroyed during the sleep. The QPointer then reads null, and
        // the loop ends without touching it.
        if (!self) {
            co_return;
        }
        // Only the text: the lanes stay as they are.
        self->update();
        // Clearing m_isTicking lets a later setTicks or update start a new loop.
        if (!self->m_ticks || !self->m_shown.isRunning) {
            self->m_isTicking = false;
            co_return;
        }
    }
}
