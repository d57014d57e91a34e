/*
 * Reports a board move to Korvix and, when Korvix refuses it, puts the participant back in its
 * previous phase and queue position, updates the phase timers, saves, and tells the caller; a
 * status refresh is requested either way. Every object is held by QPointer, so each check after a
 * suspension sees whether it has gone.
 */
#include "queue/StageMoveSync.h"

#include "protocol/ParticipantReference.h"

namespace stageMoveSync {

QCoro::Task<> sync(QPointer<KorvixServiceInterface> service, StageMove move,
                   QPointer<Participant> participant, QPointer<PhaseTimerStore> timers,
                   QPointer<ModelContext> context, std::function<void(Participant*)> undone) {
    if (!service || !participant) {
        co_return;
    }
    const std::optional<ParticipantReference> reference = ParticipantReference{
        participant->displayCode(), participant->participantCode(), participant->name()};
    const bool moved =
        co_await service->moveStage(move.deviceId, move.to, reference, move.queuePosition);
    // The service can go during the await; nothing more is sent through it then.
    if (!service) {
        co_return;
    }
    if (!moved) {
        service->clearProtectedLocalStageMoveTo(move.deviceId, move.to);
        // Reverts only a participant still alive and not marked deleted; undone runs only when
        // revert actually changed it.
        if (participant && !participant->isDeleted() &&
            revert(participant, move, timers, context) && undone) {
            undone(participant);
        }
    }
    co_await service->requestStatusRefresh();
}

bool revert(Participant* participant, const StageMove& move, PhaseTimerStore* timers,
            ModelContext* context) {
    // The participant is already out of the target phase, so the refusal leaves its current phase
    // and position alone.
    if (participant->phase() != move.to) {
        return false;
    }
    participant->setPhase(move.previousPhase);
    participant->setQueuePosition(move.previousQueuePosition);
    if (timers) {
        timers->handlePhaseChange(participant, move.to, move.previousPhase);
    }
    if (context) {
        context->save();
    }
    return true;
}

} // namespace stageMoveSync
