#include "participants/ParticipantDeletion.h"

#include "store/Phase.h"

namespace participantDeletion {

QList<QPointer<Answers>> answerSetsOf(const Participant& participant) {
    QList<QPointer<Answers>> sets;
    for (Answers* answers :
         {participant.questionnaire0(), participant.questionnaire1(), participant.questionnaire2(),
          participant.questionnaire3(), participant.questionnaire4()}) {
        if (answers) {
            sets.append(answers);
        }
    }
    return sets;
}

void deleteLocally(Participant* participant, PhaseTimerStore* timers, ModelContext* context,
                   const QList<QPointer<Answers>>& answerSets) {
    if (!context) {
        return;
    }
    QList<Answers*> sets;
    for (const QPointer<Answers>& answers : answerSets) {
        if (answers && !answers->isDeleted()) {
            sets.append(answers);
        }
    }
    if (participant && !participant->isDeleted()) {
        // Also sets linked since the deletion was asked for.
        for (const QPointer<Answers>& answers : answerSetsOf(*participant)) {
            if (!sets.contains(answers.data())) {
                sets.append(answers);
            }
        }
        participant->resetQuestionnaireState(true);
        participant->setDeviceID(std::nullopt);
        participant->setQueuePosition(std::nullopt);
        if (timers) {
            timers->clearTimer(participant, Phase::anticipation);
            timers->clearTimer(participant, Phase::cooldown);
        }
        context->remove(participant);
    }
    for (Answers* answers : sets) {
        context->remove(answers);
    }
    context->save(); // a failed save is dropped: the deletion stays in the context
}

QCoro::Task<bool> deleteThroughKorvix(QPointer<KorvixServiceInterface> service, qint64 deviceId,
                                      QPointer<Participant> participant,
                                      QList<QPointer<Answers>> answerSets,
                                      QPointer<PhaseTimerStore> timers,
                                      QPointer<ModelContext> context) {
    // Not `service && co_await …`: g++ 12 evaluates an awaited right operand of && regardless.
    if (!service) {
        co_return false;
    }
    const bool cleared = co_await service->clearWearer(deviceId);
    if (!cleared) {
        co_return false;
    }
    // A reconciliation may have deleted the participant meanwhile: it is not deleted twice, but
    // its answer sets still go.
    deleteLocally(participant, timers, context, answerSets);
    co_return true;
}

} // namespace participantDeletion
