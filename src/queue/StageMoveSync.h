#pragma once

#include "service/KorvixServiceInterface.h"
#include "store/ModelContext.h"
#include "store/Participant.h"
#include "store/Phase.h"
#include "store/PhaseTimerStore.h"

#include <QCoroTask>
#include <QPointer>
#include <functional>
#include <optional>

// A card's move on the queue board, as it is told to Korvix: taken at the moment of the move.
struct StageMove {
    qint64 deviceId = 0;
    Phase to = Phase::onboarding;
    qint64 queuePosition = 0;
    Phase previousPhase = Phase::onboarding;
    std::optional<qint64> previousQueuePosition;
};

// Tells Korvix a move the board has made in the store. The work outlives the board that started
// it and holds only the long-lived objects; the participant is checked after every suspension.
// Main thread only.
namespace stageMoveSync {

// Sends the move. When Korvix refuses it, the device's protected move is dropped and the move
// undone when the participant is still where it put it, `undone` following at once with the
// participant; then, either way, the status is refreshed.
QCoro::Task<> sync(QPointer<KorvixServiceInterface> service, StageMove move,
                   QPointer<Participant> participant, QPointer<PhaseTimerStore> timers,
                   QPointer<ModelContext> context, std::function<void(Participant*)> undone);

// Undoes a refused move: false, changing nothing, when the participant was moved again meanwhile
// (it stays where the later move put it).
bool revert(Participant* participant, const StageMove& move, PhaseTimerStore* timers,
            ModelContext* context);

} // namespace stageMoveSync
