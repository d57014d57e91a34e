#pragma once

#include "service/KorvixServiceInterface.h"
#include "store/Answers.h"
#include "store/ModelContext.h"
#include "store/Participant.h"
#include "store/PhaseTimerStore.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>

// A participant deleted on a researcher's request, from whichever screen asked: its answer sets go
// with it (the delete alerts promise that answers kept only on the tablet are deleted). A
// participant with a device leaves Korvix first; it stays in the store unless Korvix cleared the
// device's wearer. The work outlives the screen that started it and holds only the long-lived
// objects; a participant that a reconciliation deleted meanwhile is not deleted twice. Main thread
// only.
namespace participantDeletion {

// The answer sets linked to the participant now.
QList<QPointer<Answers>> answerSetsOf(const Participant& participant);

// Deletes the participant (none when it is gone already) with the answer sets given and any it
// links now: its questionnaire state and its device and queue position are cleared first and its
// phase timers removed; then the store is saved (a failed save keeps the deletion pending in the
// context).
void deleteLocally(Participant* participant, PhaseTimerStore* timers, ModelContext* context,
                   const QList<QPointer<Answers>>& answerSets);

// Asks Korvix to clear the device's wearer and, when it did, deletes the participant and its answer
// sets locally. Returns whether Korvix cleared it; on false nothing local changed.
QCoro::Task<bool> deleteThroughKorvix(QPointer<KorvixServiceInterface> service, qint64 deviceId,
                                      QPointer<Participant> participant,
                                      QList<QPointer<Answers>> answerSets,
                                      QPointer<PhaseTimerStore> timers,
                                      QPointer<ModelContext> context);

} // namespace participantDeletion
