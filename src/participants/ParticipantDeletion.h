#pragma once

#include "service/KorvixServiceInterface.h"
#include "store/Answers.h"
#include "store/ModelContext.h"
#include "store/Participant.h"
#include "store/PhaseTimerStore.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <optional>

// A participant deleted on a researcher's request, from whichever screen asked. A participant
// with a device leaves Korvix first; it stays in the store unless Korvix cleared the device's
// wearer. The work outlives the screen that started it and holds only the long-lived objects; a
// participant that a reconciliation deleted meanwhile is not deleted twice. Main thread only.
//
// What goes with the participant depends on the screen: the queue board's alert promises that
// answers kept only on the tablet are deleted, so its deletion takes the answer sets and the
// phase timers along (`Along`); the picker's deletion only unlinks the answer sets and keeps them
// in the store (answers whose upload failed exist nowhere else), and leaves the phase timers to
// the reconciliation's timer sync.
namespace participantDeletion {

// What a deletion takes along with the participant.
struct Along {
    // The answer sets to delete: those linked when the deletion was asked for (those linked by
    // then go too).
    QList<QPointer<Answers>> answerSets;
    // Whose anticipation and cooldown timers of the participant are cleared.
    QPointer<PhaseTimerStore> timers;
};

// The answer sets linked to the participant now.
QList<QPointer<Answers>> answerSetsOf(const Participant& participant);

// Deletes the participant (none when it is gone already): its questionnaire state (the answer-set
// links among it) and its device and queue position are cleared first; with `along`, its answer
// sets are deleted and its phase timers removed too. Then the store is saved (a failed save keeps
// the deletion pending in the context).
void deleteLocally(Participant* participant, ModelContext* context,
                   const std::optional<Along>& along);

// Asks Korvix to clear the device's wearer and, when it did, deletes the participant locally as
// `deleteLocally` does. Returns whether Korvix cleared it; on false nothing local changed.
QCoro::Task<bool> deleteThroughKorvix(QPointer<KorvixServiceInterface> service, qint64 deviceId,
                                      QPointer<Participant> participant,
                                      QPointer<ModelContext> context, std::optional<Along> along);

} // namespace participantDeletion
