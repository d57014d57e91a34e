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

void deleteLocally(Participant* participant, ModelContext* context,
                   const std::optional<Along>& along) {
    if (!context) {
        return;
    }
    QList<Answers*> sets;
    if (along) {
        for (const QPointer<Answers>& answers : along->answerSets) {
            if (answers && !answers->isDeleted()) {
                sets.append(answers);
            }
        }
    }
    if (participant && !participant->isDeleted()) {
        if (along) {
            // Also sets linked since the deletion was asked for.
            for (const QPointer<Answers>& answers : answerSetsOf(*participant)) {
                if (!sets.contains(answers.data())) {
                    sets.append(answers);
                }
            }
        }
        // Unlinked before the participant goes, so that a set that stays is not deleted with it.
        participant->resetQuestionnaireState(true);
        participant->setDeviceID(std::nullopt);
        participant->setQueuePosition(std::nullopt);
        if (along && along->timers) {
            along->timers->clearTimer(participant, Phase::anticipation);
            along->timers->clearTimer(participant, Phase::cooldown);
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
                                      QPointer<ModelContext> context, std::optional<Along> along) {
    // Not `service && co_await …`: g++ 12 evaluates an awaited right operand of && regardless.
    if (!service) {
        co_return false;
    }
    const bool cleared = co_await service->clearWearer(deviceId);
    if (!cleared) {
        co_return false;
    }
    // A reconciliation may have deleted the participant meanwhile: it is not deleted twice, but
    // the answer sets taken along still go.
    deleteLocally(participant, context, along);
    co_return true;
}

} // namespace participantDeletion
