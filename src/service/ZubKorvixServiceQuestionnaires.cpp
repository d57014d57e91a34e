// Questionnaire progress and answers sent to Korvix, and Korvix's questionnaire state of a
// participant.

#include "service/ZubKorvixService.h"

#include "protocol/KorvixClient.h"
#include "protocol/QuestionnaireBodies.h"
#include "service/DeviceRules.h"
#include "service/ServiceLogging.h"
#include "store/Answer.h"
#include "store/Answers.h"
#include "store/UuidText.h"

#include <algorithm>

// participantId and sequence are not sent as fields; they only make up the idempotency key, so a
// repeated send with the same sequence reuses its key.
QCoro::Task<bool> ZubKorvixService::sendQuestionnaireStatus(
    qint64 deviceId, QString slot, QString participantId, QString state,
    QStringList answeredQuestionIds, std::optional<QString> lastQuestionId,
    std::optional<QString> errorCode, std::optional<QString> errorMessage, qint64 sequence) {
    const QString path =
        QStringLiteral("/v1/control/devices/%1/questionnaire_status").arg(deviceId);
    QuestionnaireStatusBody body;
    body.slot = slot;
    body.state = std::move(state);
    body.answeredQuestionIds = std::move(answeredQuestionIds);
    body.lastQuestionId = std::move(lastQuestionId);
    // A message travels only with the code it explains.
    if (errorCode) {
        body.errorMessage = std::move(errorMessage);
    }
    // Moved only after the test above, which still needs errorCode; an absent code leaves both
    // error fields empty.
    body.errorCode = std::move(errorCode);
    // For device 7, slot pre, participant p1 and sequence 3, the key is qstat-7-pre-p1-3.
    body.idempotencyKey = QStringLiteral("qstat-") + QString::number(deviceId) + u'-' + slot +
                          u'-' + participantId + u'-' + QString::number(sequence);
    body.source = QString::fromLatin1(korvixSource);
    const QString requestId = nextRequestId();

    co_return co_await postSubmission(
        path, body, requestId,
        QStringLiteral("questionnaire status FAILED request=%1 slot=%2 device=%3 ")
            .arg(requestId, slot, QString::number(deviceId)),
        shortControlAckWait);
}

// Not a coroutine: the map and key are built before the task is returned, so the referenced
// participant, answers and status need only live for this call.
QCoro::Task<bool> ZubKorvixService::submitQuestionnaire(qint64 deviceId, const QString& slot,
                                                        const ParticipantReference& participant,
                                                        const Answers& answers,
                                                        const std::optional<QString>& status) {
    // Everything is taken from the answer set now; the upload itself needs none of it.
    JSONValueMap questionnaire;
    questionnaire.insert(QStringLiteral("participant_id"),
                         JSONValue::string(participant.participantId));
    questionnaire.insert(QStringLiteral("participant_name"),
                         JSONValue::string(participant.participantName));
    questionnaire.insert(QStringLiteral("slot"), JSONValue::string(slot));
    QList<const Answer*> sorted;
    // Null entries in the answer set are skipped and never numbered.
    for (const Answer* answer : answers.answers()) {
        if (answer) {
            sorted.append(answer);
        }
    }
    // Stable, so answers that answerOrder ranks equal keep their order from the set.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Answer* a, const Answer* b) {
        return deviceRules::answerOrder(*a, *b);
    });
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        // Keys follow sorted position, not any id: three answers become q1, q2 and q3.
        questionnaire.insert(QStringLiteral("q%1").arg(i + 1), sorted[i]->submissionJSON());
    }
    // Ends in the answer set's id in upper case, so resubmitting the same set for the same device,
    // slot and participant reuses the key.
    const QString idempotencyKey = QStringLiteral("q-") + QString::number(deviceId) + u'-' + slot +
                                   u'-' + participant.participantId + u'-' +
                                   uppercaseUuidText(answers.id());
    return sendQuestionnaire(deviceId, slot, idempotencyKey, std::move(questionnaire), status);
}

// The slot doubles as the questionnaire id, and the full controlAckWait is used.
QCoro::Task<bool> ZubKorvixService::sendQuestionnaire(qint64 deviceId, QString slot,
                                                      QString idempotencyKey,
                                                      JSONValueMap questionnaire,
                                                      std::optional<QString> status) {
    const QString path = QStringLiteral("/v1/control/devices/%1/questionnaire").arg(deviceId);
    QuestionnaireBody body;
    body.questionnaire = std::move(questionnaire);
    body.questionnaireId = slot;
    body.status = std::move(status);
    body.idempotencyKey = std::move(idempotencyKey);
    const QString requestId = nextRequestId();

    co_return co_await postSubmission(
        path, body, requestId,
        QStringLiteral("questionnaire submit FAILED request=%1 slot=%2 device=%3 ")
            .arg(requestId, slot, QString::number(deviceId)),
        controlAckWait);
}

// Reads only the cached status and makes no request; without a device id or a cached status it
// returns a default-constructed state.
ZubKorvixService::QuestionnaireState
ZubKorvixService::questionnaireState(std::optional<qint64> deviceId,
                                     const ParticipantReference& participant) const {
    if (!deviceId || !m_currentStatus) {
        return {};
    }
    return deviceRules::questionnaireState(*m_currentStatus, *deviceId, participant);
}

// lookUpStatus falls back to the cached status when the fetch fails, so a default state comes back
// only without a device id or when neither status exists.
QCoro::Task<ZubKorvixService::QuestionnaireState>
ZubKorvixService::refreshQuestionnaireState(std::optional<qint64> deviceId,
                                            ParticipantReference participant) {
    if (!deviceId) {
        co_return QuestionnaireState{};
    }
    const QString reason = QStringLiteral("questionnaire state lookup");
    // A fresh handle that nobody else holds, so this lookup is never cancelled from outside.
    const TaskHandle task;
    const std::optional<KorvixStatusMessage> status = co_await lookUpStatus(reason, task);
    if (!status) {
        co_return QuestionnaireState{};
    }
    co_return deviceRules::questionnaireState(*status, *deviceId, participant);
}
