/*
 * Turns a finished answer set into stored data, an export file and Korvix calls. `finish` attaches
 * the set to its participant, marks it not sent and export pending, saves and exports, then
 * returns a snapshot when the participant has a device. `submit` and `resubmit` pass that snapshot
 * to `send`. `send` uploads the answers, starts a numbered status report, and for `submit` of Q2
 * moves the participant to presentation and resends the wearer. It then awaits the report and
 * clears the not-sent mark on success. `unsentSubmission` rebuilds a snapshot for `resubmit`, and
 * `writePendingExports` retries exports left pending. `send` and `report` hold the service as a
 * QPointer and the snapshot by value, never `this`.
 */
#include "workflows/QuestionnaireSubmission.h"

#include "platform/Log.h"
#include "store/Phase.h"
#include "store/UuidText.h"
#include "workflows/QuestionnaireStatusSequence.h"

#include <array>

namespace {

// The slots that `writePendingExports` scans. Q0 is left out, as `finish` rejects it.
constexpr std::array<QuestionnaireSlot, 3> submittedSlots{
    QuestionnaireSlot::q1, QuestionnaireSlot::q2, QuestionnaireSlot::q3};

// What a submission of the set takes along, read from the participant now; no device yet.
SubmittedQuestionnaire describe(Participant* participant, Answers* answers,
                                QuestionnaireSlot slot) {
    // Identity is copied as text at the time of the call; `deviceId` is left for the caller to
    // set.
    SubmittedQuestionnaire submission;
    submission.participant = participant;
    submission.answers = answers;
    submission.slot = questionnaireSlot::rawValue(slot);
    submission.participantId = uppercaseUuidText(participant->id());
    submission.participantCode = participant->participantCode();
    submission.participantName = participant->name();
    submission.isQ2 = slot == QuestionnaireSlot::q2;
    submission.electrodeDistanceCm = participant->electrodeDistanceCm();
    return submission;
}

} // namespace

QuestionnaireSubmission::QuestionnaireSubmission(QObject* parent) : QObject(parent) {}

std::optional<SubmittedQuestionnaire> QuestionnaireSubmission::finish(Participant* participant,
                                                                      Answers* answers,
                                                                      QuestionnaireSlot slot,
                                                                      bool isNew) {
    // Nothing is stored for null input or Q0. Without a device, the answers are still stored,
    // saved and exported below; only nullopt is returned.
    if (participant == nullptr || answers == nullptr || slot == QuestionnaireSlot::q0) {
        return std::nullopt;
    }
    switch (slot) {
    case QuestionnaireSlot::q1:
        participant->setQuestionnaire1(answers);
        break;
    case QuestionnaireSlot::q2:
        participant->setQuestionnaire2(answers);
        // Q2 also moves the participant into the presentation phase and off the queue.
        participant->setCurrentPhase(phase::rawValue(Phase::presentation));
        participant->setQueuePosition(std::nullopt);
        break;
    case QuestionnaireSlot::q3:
        participant->setQuestionnaire3(answers);
        break;
    case QuestionnaireSlot::q0:
        break;
    }
    participant->setLatestKorvixQuestionnaireSlotRaw(questionnaireSlot::rawValue(slot));
    participant->setActiveKorvixQuestionnaireSlotRaw(std::nullopt);
    SubmittedQuestionnaire submission = describe(participant, answers, slot);

    // Saved with the link: whatever ends the app from here on, the store says what is missing.
    answers->setNotSentToKorvix(participant->deviceID().has_value());
    // The pending mark is saved before the exporter runs. If the app ends during the export,
    // `writePendingExports` writes the file at a later start.
    answers->setExportPending(true);
    if (m_context) {
        if (isNew) {
            // A new participant must be inserted before the save, or the save would not include
            // it.
            m_context->insert(participant);
        }
        m_context->save(); // a failed save is the store's to log; the answers still go out
    }
    // The mark is cleared and saved again only when an exporter exists and reports success.
    if (m_exporter && m_exporter(answers, slot, participant)) {
        answers->setExportPending(false);
        if (m_context) {
            m_context->save();
        }
    }

    if (!participant->deviceID()) {
        Log::developer(QStringLiteral("skipped questionnaire sync for ") +
                       Log::privateValue(submission.participantName) +
                       QStringLiteral("; no device is assigned"));
        return std::nullopt;
    }
    submission.deviceId = *participant->deviceID();
    // The local stage move is protected here for Q2. `send` clears the protection when the move or
    // the wearer update fails.
    if (submission.isQ2 && m_service) {
        m_service->protectLocalStageMove(submission.deviceId, Phase::presentation);
    }
    return submission;
}

QCoro::Task<SubmissionOutcome> QuestionnaireSubmission::submit(SubmittedQuestionnaire submission) {
    // `submit` includes the Q2 stage move; `resubmit` skips it.
    return send(m_service, std::move(submission), true);
}

QCoro::Task<SubmissionOutcome>
QuestionnaireSubmission::resubmit(SubmittedQuestionnaire submission) {
    return send(m_service, std::move(submission), false);
}

std::optional<SubmittedQuestionnaire>
QuestionnaireSubmission::unsentSubmission(Participant* participant, QuestionnaireSlot slot) {
    // Returns nullopt for a missing or deleted participant, one without a device, a missing or
    // deleted set, or a set already sent.
    if (participant == nullptr || participant->isDeleted() || !participant->deviceID()) {
        return std::nullopt;
    }
    Answers* answers = participant->questionnaire(slot);
    if (answers == nullptr || answers->isDeleted() || !answers->notSentToKorvix()) {
        return std::nullopt;
    }
    SubmittedQuestionnaire submission = describe(participant, answers, slot);
    submission.deviceId = *participant->deviceID();
    return submission;
}

// Returns the number of sets written. A failed export keeps its mark for the next call.
int QuestionnaireSubmission::writePendingExports() {
    // Most starts have nothing to write: they read no record to learn that.
    if (!m_context || !m_exporter || !m_context->hasStoredPendingAnswerExport()) {
        return 0;
    }
    int written = 0;
    // All participants are fetched only after the flag check above.
    for (Participant* participant : m_context->fetchAll<Participant>()) {
        for (const QuestionnaireSlot slot : submittedSlots) {
            Answers* answers = participant->questionnaire(slot);
            if (answers != nullptr && answers->exportPending() &&
                m_exporter(answers, slot, participant)) {
                answers->setExportPending(false);
                ++written;
            }
        }
    }
    if (written > 0) {
        m_context->save(); // a failed save leaves the marks: the files are written again next time
    }
    return written;
}

// With numbers a, b and c in the order given, the text reads "Questionnaires a, b and c not sent
// to Korvix". Two give "Questionnaires a and b not sent to Korvix", and an empty list gives an
// empty string.
QString QuestionnaireSubmission::notSentText(const QList<QuestionnaireSlot>& questionnaires) {
    if (questionnaires.isEmpty()) {
        return {};
    }
    if (questionnaires.size() == 1) {
        return questionnaireSlot::title(questionnaires.first()) +
               QStringLiteral(" not sent to Korvix");
    }
    QStringList numbers;
    for (const QuestionnaireSlot slot : questionnaires) {
        numbers.append(QString::number(questionnaireSlot::number(slot)));
    }
    const QString last = numbers.takeLast();
    return QStringLiteral("Questionnaires %1 and %2 not sent to Korvix")
        .arg(numbers.join(QStringLiteral(", ")), last);
}

// Collects the ids of rows that have an answer; a null set gives an empty list.
QStringList QuestionnaireSubmission::presentAnswerIds(const Answers* answers) {
    QStringList ids;
    if (answers) {
        for (const Answer* row : answers->answers()) {
            if (row && row->answer()) {
                ids.append(row->id());
            }
        }
    }
    return ids;
}

QCoro::Task<SubmissionOutcome>
QuestionnaireSubmission::send(QPointer<KorvixServiceInterface> service,
                              SubmittedQuestionnaire submission, bool withMove) {
    SubmissionOutcome outcome;
    // Read before the upload, which may outlive the set.
    const QStringList answered = presentAnswerIds(submission.answers);
    // The upload is skipped when the service or the set is gone, and `uploaded` stays at its
    // default.
    if (service && submission.answers && !submission.answers->isDeleted()) {
        const ParticipantReference reference{submission.participantId, std::nullopt,
                                             submission.participantName};
        const std::optional<QString> status = QStringLiteral("completed");
        outcome.uploaded = co_await service->submitQuestionnaire(
            submission.deviceId, submission.slot, reference, *submission.answers, status);
    }

    // The report goes out now and is awaited only at the end: the move does not wait for it.
    std::optional<QCoro::Task<bool>> reporting;
    // A gone participant gets no report and counts as reported, so nothing is awaited for it.
    if (submission.participant && !submission.participant->isDeleted()) {
        outcome.reportKey = questionnaireStatusSequence::key(submission.deviceId, submission.slot);
        // Numbered past every earlier report of the key: Korvix drops a report whose
        // idempotency key (which holds the number) it has seen.
        outcome.reportSequence = questionnaireStatusSequence::take(outcome.reportKey);
        reporting = report(service, submission, outcome.uploaded, answered, outcome.reportSequence);
    } else {
        outcome.reported = true;
    }

    if (withMove && submission.isQ2 && service) {
        // The mover is named by the trimmed participant code, or by the trimmed participant id
        // when the code is missing or blank.
        const QString trimmedCode = submission.participantCode.value_or(QString()).trimmed();
        const ParticipantReference mover{trimmedCode.isEmpty() ? submission.participantId.trimmed()
                                                               : trimmedCode,
                                         submission.participantCode, submission.participantName};
        const bool moved =
            co_await service->moveStage(submission.deviceId, Phase::presentation, mover, {});
        outcome.moved = moved;
        // The service pointer is checked again after each `await`, since it may have gone
        // meanwhile.
        if (service && moved) {
            WearerUpdate update;
            update.deviceId = submission.deviceId;
            update.participantCode = submission.participantId;
            update.wearerName = submission.participantName;
            update.stage = Phase::presentation;
            update.participantId = submission.participantCode;
            if (submission.electrodeDistanceCm) {
                update.electrodeDistanceCm = float(*submission.electrodeDistanceCm);
            }
            const WearerUpdateResult result = co_await service->updateWearer(update);
            outcome.wearerResent = result.didSucceed;
            // A successful wearer update keeps the protection; a failed one clears it.
            if (service && !result.didSucceed) {
                service->clearProtectedLocalStageMoveTo(submission.deviceId, Phase::presentation);
            }
        } else if (service) {
            // Only this move's protection goes: a later move of the same device keeps its own.
            service->clearProtectedLocalStageMoveTo(submission.deviceId, Phase::presentation);
        }
    }

    if (reporting) {
        const bool reported = co_await std::move(*reporting);
        outcome.reported = reported;
    }
    // Korvix has the answers and knows it: they no longer count as not sent, after a restart
    // neither.
    if (outcome.succeeded() && submission.answers && !submission.answers->isDeleted() &&
        submission.answers->notSentToKorvix()) {
        submission.answers->setNotSentToKorvix(false);
        if (ModelContext* context = submission.answers->modelContext()) {
            context->save(); // a failed save is the store's to log; it is written with the next
        }
    }
    co_return outcome;
}

// Returns false without a service. Otherwise it sends "submitted", or "failed" with the rejection
// code and message when the upload failed, and returns whether Korvix took the report.
QCoro::Task<bool> QuestionnaireSubmission::report(QPointer<KorvixServiceInterface> service,
                                                  SubmittedQuestionnaire submission, bool uploaded,
                                                  QStringList answered, qint64 sequence) {
    if (!service) {
        co_return false;
    }
    std::optional<QString> errorCode;
    std::optional<QString> errorMessage;
    if (!uploaded) {
        errorCode = rejectedCode;
        errorMessage = rejectedMessage;
    }
    const bool taken = co_await service->sendQuestionnaireStatus(
        submission.deviceId, submission.slot, submission.participantId,
        uploaded ? QStringLiteral("submitted") : QStringLiteral("failed"), std::move(answered),
        std::nullopt, std::move(errorCode), std::move(errorMessage), sequence);
    co_return taken;
}
