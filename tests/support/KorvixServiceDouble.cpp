/*
 * Implements the Korvix service double. The published-state setters store a value and emit its
 * notify signal. The phase-protection calls keep both a call log and each device's current
 * protection. Each asynchronous operation packs its arguments into its call struct and returns the
 * task of the matching ScriptedOperation. `releaseHeld` ends the holding of all fourteen of those
 * operations.
 */
#include "KorvixServiceDouble.h"

void KorvixServiceDouble::setConnectionState(const ConnectionState& state) {
    if (state != m_connectionState) {
        m_connectionState = state;
        emit connectionStateChanged();
    }
}

// Unlike the other setters this makes no comparison: publishing an equal status still emits both
// signals and raises the revision by one, so two equal statuses count as two revisions. The status
// signal is emitted before the revision signal.
void KorvixServiceDouble::publishStatus(const KorvixStatusMessage& status) {
    m_currentStatus = status;
    emit currentStatusChanged();
    ++m_statusRevision;
    emit statusRevisionChanged();
}

void KorvixServiceDouble::publishStatus(const Json& document) {
    publishStatus(KorvixStatusMessage::fromJson(document));
}

// Emits and advances the revision even when no status was set; for example, revision 3 becomes 4
// after clearing an already empty status.
void KorvixServiceDouble::clearStatus() {
    m_currentStatus.reset();
    emit currentStatusChanged();
    ++m_statusRevision;
    emit statusRevisionChanged();
}

// An error equal to the stored one, or nullopt while none is stored, emits nothing.
void KorvixServiceDouble::setLastStageMoveError(const std::optional<KorvixError>& error) {
    if (error != m_lastStageMoveError) {
        m_lastStageMoveError = error;
        emit lastStageMoveErrorChanged();
    }
}

void KorvixServiceDouble::setLastSubmissionError(const std::optional<KorvixError>& error) {
    if (error != m_lastSubmissionError) {
        m_lastSubmissionError = error;
        emit lastSubmissionErrorChanged();
    }
}

QCoro::Task<std::optional<KorvixStatusMessage>> KorvixServiceDouble::requestStatusRefresh() {
    return statusRefresh.run({});
}

// The log entry is added before the map changes. A second protect of the same device replaces its
// phase in protectedPhases, while both calls stay in protectionCalls.
void KorvixServiceDouble::protectLocalStageMove(qint64 deviceId, Phase phase) {
    protectionCalls.append({deviceId, phase});
    protectedPhases.insert(deviceId, phase);
    emit protectedLocalStageMovesChanged();
}

// Logged with no phase even when the device held no protection, and the signal is emitted either
// way.
void KorvixServiceDouble::clearProtectedLocalStageMove(qint64 deviceId) {
    protectionCalls.append({deviceId, std::nullopt});
    protectedPhases.remove(deviceId);
    emit protectedLocalStageMovesChanged();
}

// Leaves protectionCalls untouched; only the counter records this clear.
void KorvixServiceDouble::clearProtectedLocalStageMoves() {
    ++clearAllProtectionsCount;
    protectedPhases.clear();
    emit protectedLocalStageMovesChanged();
}

void KorvixServiceDouble::clearProtectedLocalStageMoveTo(qint64 deviceId, Phase phase) {
    // Clears only when the held phase equals `phase`. A device with no protection, or with another
    // phase, gets neither a log entry nor a signal.
    if (protectedPhases.contains(deviceId) && protectedPhases.value(deviceId) == phase) {
        clearProtectedLocalStageMove(deviceId);
    }
}

bool KorvixServiceDouble::shouldAcceptKorvixPhase(qint64 deviceId, Phase hostPhase,
                                                  Phase localPhase) {
    const PhaseCheck check{deviceId, hostPhase, localPhase};
    phaseChecks.append(check);
    // Every check is logged whatever the answer; with no decider set, the answer is true.
    return !acceptsKorvixPhase || acceptsKorvixPhase(check);
}

QCoro::Task<bool> KorvixServiceDouble::moveStage(qint64 deviceId, Phase to,
                                                 std::optional<ParticipantReference> participant,
                                                 std::optional<qint64> queuePosition) {
    return stageMove.run({deviceId, to, std::move(participant), queuePosition});
}

QCoro::Task<WearerUpdateResult> KorvixServiceDouble::updateWearer(WearerUpdate update) {
    return wearerUpdate.run(std::move(update));
}

QCoro::Task<bool> KorvixServiceDouble::clearWearer(qint64 deviceId) {
    return wearerClearing.run(deviceId);
}

QCoro::Task<RecordingStartResult> KorvixServiceDouble::setRecording(qint64 deviceId,
                                                                    bool isRecording) {
    return recording.run({deviceId, isRecording});
}

QCoro::Task<RecordingAvailability>
KorvixServiceDouble::refreshRecordingAvailability(std::optional<qint64> deviceId,
                                                  ParticipantReference participant) {
    return availabilityRefresh.run({deviceId, std::move(participant)});
}

QCoro::Task<RecordingAvailability>
KorvixServiceDouble::waitForRecordingAvailability(qint64 deviceId, ParticipantReference participant,
                                                  std::chrono::milliseconds timeout,
                                                  TaskHandle cancellation) {
    return availabilityWait.run({deviceId, std::move(participant), timeout, cancellation});
}

QCoro::Task<bool> KorvixServiceDouble::sendQuestionnaireStatus(
    qint64 deviceId, QString slot, QString participantId, QString state,
    QStringList answeredQuestionIds, std::optional<QString> lastQuestionId,
    std::optional<QString> errorCode, std::optional<QString> errorMessage, qint64 sequence) {
    return questionnaireStatus.run({deviceId, std::move(slot), std::move(participantId),
                                    std::move(state), std::move(answeredQuestionIds),
                                    std::move(lastQuestionId), std::move(errorCode),
                                    std::move(errorMessage), sequence});
}

QCoro::Task<bool> KorvixServiceDouble::submitQuestionnaire(qint64 deviceId, const QString& slot,
                                                           const ParticipantReference& participant,
                                                           const Answers& answers,
                                                           const std::optional<QString>& status) {
    // Only the address of `answers` is kept, so reading a recorded submission needs the Answers
    // the test passed to still exist.
    return submission.run({deviceId, slot, participant, &answers, status});
}

KorvixServiceInterface::QuestionnaireState
KorvixServiceDouble::questionnaireState(std::optional<qint64> deviceId,
                                        const ParticipantReference& participant) const {
    // The lookup is logged and answered at once with questionnaireStateAnswer, without a
    // ScriptedOperation, so holding never applies to it.
    questionnaireStateCalls.append({deviceId, participant});
    return questionnaireStateAnswer;
}

QCoro::Task<KorvixServiceInterface::QuestionnaireState>
KorvixServiceDouble::refreshQuestionnaireState(std::optional<qint64> deviceId,
                                               ParticipantReference participant) {
    return questionnaireStateRefresh.run({deviceId, std::move(participant)});
}

QCoro::Task<bool> KorvixServiceDouble::sendNote(qint64 deviceId, QString text,
                                                std::optional<TextMap> value) {
    return note.run({deviceId, std::move(text), std::move(value)});
}

QCoro::Task<std::optional<KorvixTimerState>>
KorvixServiceDouble::startRecoveryTimer(qint64 seconds) {
    return recoveryTimer.run(seconds);
}

QCoro::Task<bool> KorvixServiceDouble::confirmMain(qint64 deviceId,
                                                   ParticipantReference participant,
                                                   qint64 durationSeconds) {
    return mainConfirmation.run({deviceId, std::move(participant), durationSeconds});
}

QCoro::Task<bool> KorvixServiceDouble::sendPresentationMarker(
    PresentationMarkerEvent event, qint64 deviceId, ParticipantReference participant,
    std::optional<qint64> durationSeconds, std::optional<qint64> elapsedSeconds) {
    return presentationMarker.run(
        {event, deviceId, std::move(participant), durationSeconds, elapsedSeconds});
}

// For each operation, holds is turned off before release, so a call arriving while held ones
// finish is not held again. The operations are released one after another in the listed order.
void KorvixServiceDouble::releaseHeld() {
    const auto finish = [](auto& operation) {
        operation.holds = false;
        operation.release();
    };
    finish(statusRefresh);
    finish(stageMove);
    finish(wearerUpdate);
    finish(wearerClearing);
    finish(recording);
    finish(availabilityRefresh);
    finish(availabilityWait);
    finish(questionnaireStatus);
    finish(submission);
    finish(questionnaireStateRefresh);
    finish(note);
    finish(recoveryTimer);
    finish(mainConfirmation);
    finish(presentationMarker);
}
