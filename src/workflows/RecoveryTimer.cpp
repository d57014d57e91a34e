/*
 * Asks Korvix to start a participant's recovery timer and, on a running answer with a start time,
 * stores that start on the participant and the cooldown timer and saves. `start` tracks in-flight
 * ids in `m_requests` around its single await. `apply` checks the participant again, because its
 * phase or start may have changed while the answer was awaited.
 */
#include "workflows/RecoveryTimer.h"

#include "platform/Log.h"
#include "store/UuidText.h"

RecoveryTimer::RecoveryTimer(QObject* parent) : QObject(parent) {}

QCoro::Task<RecoveryTimer::StartResult> RecoveryTimer::start(Participant* participant) {
    if (participant->phase() != Phase::cooldown || participant->recoveryTimerStartedAtMs() ||
        m_requests.contains(participant->id())) {
        co_return StartResult::skipped;
    }
    if (!participant->deviceID()) {
        Log::developer(QStringLiteral("cannot start resting timer for %1: no deviceID learned yet")
                           .arg(Log::privateValue(participant->name())));
        co_return StartResult::skipped;
    }
    const QUuid id = participant->id();
    m_requests.insert(id);
    emit requestsChanged();

    // Everything needed after the await is copied first, into guarded pointers, because this
    // object may be destroyed meanwhile. The id is copied as well, so that it can still be removed
    // when the participant has gone.
    const QPointer<RecoveryTimer> self(this);
    const QPointer<Participant> guarded(participant);
    const QPointer<KorvixServiceInterface> service = m_service;
    const QPointer<PhaseTimerStore> timers = m_timers;
    const QPointer<ModelContext> context = m_context;
    std::optional<KorvixTimerState> answer;
    // Without a service the answer stays empty, so the result is notStarted rather than skipped.
    if (service) {
        answer = co_await service->startRecoveryTimer(durationSeconds);
    }
    if (self) {
        self->m_requests.remove(id);
    }
    bool started = false;
    if (guarded && !guarded->isDeleted()) {
        started = apply(answer, guarded, timers, context);
    }
    if (self) {
        emit self->requestsChanged();
    }
    co_return started ? StartResult::started : StartResult::notStarted;
}

bool RecoveryTimer::apply(const std::optional<KorvixTimerState>& answer, Participant* participant,
                          PhaseTimerStore* timers, ModelContext* context) {
    if (participant->phase() != Phase::cooldown || participant->recoveryTimerStartedAtMs()) {
        return false;
    }
    // A timestamp alone is not enough: a timer that is not running also gives notStarted.
    if (answer && answer->startedAtMs && answer->isRunning) {
        participant->setRecoveryTimerStartedAtMs(*answer->startedAtMs);
        if (timers) {
            timers->startTimer(participant, Phase::cooldown, *answer->startedAtMs, true);
        }
        if (context) {
            context->save();
        }
        return true;
    }
    Log::developer(
        QStringLiteral("recovery timer did not return a running start timestamp for participant=") +
        uppercaseUuidText(participant->id()));
    return false;
}
