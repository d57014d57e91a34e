#pragma once

// A stand-in for the Korvix service in tests of screens and their controllers: no sockets, no
// host. The test sets the published state and emits its signals, scripts what each operation
// answers (at once, or held until the test lets it finish), and reads the calls it received.

#include "ScriptedOperation.h"
#include "service/KorvixServiceInterface.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Answers;

class KorvixServiceDouble final : public KorvixServiceInterface {
    Q_OBJECT
public:
    // The arguments of each operation, as it received them.
    struct NoArguments {};
    struct MoveStageCall {
        qint64 deviceId = 0;
        Phase to = Phase::onboarding;
        std::optional<ParticipantReference> participant;
        std::optional<qint64> queuePosition;
    };
    struct PhaseCheck {
        qint64 deviceId = 0;
        Phase hostPhase = Phase::onboarding;
        Phase localPhase = Phase::onboarding;
    };
    struct RecordingCall {
        qint64 deviceId = 0;
        bool recording = false;
    };
    struct AvailabilityCall {
        std::optional<qint64> deviceId;
        ParticipantReference participant;
    };
    struct WaitForAvailabilityCall {
        qint64 deviceId = 0;
        ParticipantReference participant;
        std::chrono::milliseconds timeout{0};
        TaskHandle cancellation;
    };
    struct QuestionnaireStatusCall {
        qint64 deviceId = 0;
        QString slot;
        QString participantId;
        QString state;
        QStringList answeredQuestionIds;
        std::optional<QString> lastQuestionId;
        std::optional<QString> errorCode;
        std::optional<QString> errorMessage;
        qint64 sequence = 0;
    };
    struct SubmissionCall {
        qint64 deviceId = 0;
        QString slot;
        ParticipantReference participant;
        const Answers* answers = nullptr; // valid while the test keeps it
        std::optional<QString> status;
    };
    struct QuestionnaireStateCall {
        std::optional<qint64> deviceId;
        ParticipantReference participant;
    };
    struct NoteCall {
        qint64 deviceId = 0;
        QString text;
        std::optional<TextMap> value;
    };
    struct ConfirmMainCall {
        qint64 deviceId = 0;
        ParticipantReference participant;
        qint64 durationSeconds = 0;
    };
    struct MarkerCall {
        PresentationMarkerEvent event = PresentationMarkerEvent::presentationStarted;
        qint64 deviceId = 0;
        ParticipantReference participant;
        std::optional<qint64> durationSeconds;
        std::optional<qint64> elapsedSeconds;
    };

    using KorvixServiceInterface::KorvixServiceInterface;

    // --- Published state, as the test sets it ---
    // Each setter notifies only on a change, as the service does.
    void setConnectionState(const ConnectionState& state);
    // A new accepted status: it becomes the current one, notifies, and the revision moves on.
    void publishStatus(const KorvixStatusMessage& status);
    // The same from a status document (the fixtures' JSON).
    void publishStatus(const Json& document);
    // Back to no status at all, as before the first one.
    void clearStatus();
    void setLastStageMoveError(const std::optional<KorvixError>& error);
    void setLastSubmissionError(const std::optional<KorvixError>& error);
    void setActiveHost(const QString& host) { m_activeHost = host; }

    const ConnectionState& connectionState() const override { return m_connectionState; }
    const std::optional<KorvixStatusMessage>& currentStatus() const override {
        return m_currentStatus;
    }
    qint64 statusRevision() const override { return m_statusRevision; }
    const std::optional<KorvixError>& lastStageMoveError() const override {
        return m_lastStageMoveError;
    }
    const std::optional<KorvixError>& lastSubmissionError() const override {
        return m_lastSubmissionError;
    }
    QString activeHost() const override { return m_activeHost; }

    // --- Connection ---
    int startCount = 0;
    int stopCount = 0;
    int resetAndReconnectCount = 0;
    ScriptedOperation<NoArguments, std::optional<KorvixStatusMessage>> statusRefresh;

    void start() override { ++startCount; }
    void stop() override { ++stopCount; }
    void resetAndReconnect() override { ++resetAndReconnectCount; }
    QCoro::Task<std::optional<KorvixStatusMessage>> requestStatusRefresh() override;

    // --- Phase moves ---
    // Every protect (a phase) and clear (none) by device, in order; a conditional clear is
    // recorded only when it cleared.
    QList<std::pair<qint64, std::optional<Phase>>> protectionCalls;
    // The protection each device holds now, as the protects and clears left it.
    QHash<qint64, Phase> protectedPhases;
    QList<PhaseCheck> phaseChecks;
    // Decides each phase check; empty accepts every host phase.
    std::function<bool(const PhaseCheck&)> acceptsKorvixPhase;
    ScriptedOperation<MoveStageCall, bool> stageMove;

    void protectLocalStageMove(qint64 deviceId, Phase phase) override;
    void clearProtectedLocalStageMove(qint64 deviceId) override;
    void clearProtectedLocalStageMoveTo(qint64 deviceId, Phase phase) override;
    // How often every protection was forgotten at once.
    int clearAllProtectionsCount = 0;
    void clearProtectedLocalStageMoves() override;
    bool shouldAcceptKorvixPhase(qint64 deviceId, Phase hostPhase, Phase localPhase) override;
    QCoro::Task<bool> moveStage(qint64 deviceId, Phase to,
                                std::optional<ParticipantReference> participant,
                                std::optional<qint64> queuePosition) override;

    // --- Wearers ---
    ScriptedOperation<WearerUpdate, WearerUpdateResult> wearerUpdate;
    ScriptedOperation<qint64, bool> wearerClearing;

    QCoro::Task<WearerUpdateResult> updateWearer(WearerUpdate update) override;
    QCoro::Task<bool> clearWearer(qint64 deviceId) override;

    // --- Recording ---
    ScriptedOperation<RecordingCall, RecordingStartResult> recording;
    ScriptedOperation<AvailabilityCall, RecordingAvailability> availabilityRefresh;
    ScriptedOperation<WaitForAvailabilityCall, RecordingAvailability> availabilityWait;

    QCoro::Task<RecordingStartResult> setRecording(qint64 deviceId, bool recording) override;
    QCoro::Task<RecordingAvailability>
    refreshRecordingAvailability(std::optional<qint64> deviceId,
                                 ParticipantReference participant) override;
    QCoro::Task<RecordingAvailability>
    waitForRecordingAvailability(qint64 deviceId, ParticipantReference participant,
                                 std::chrono::milliseconds timeout,
                                 TaskHandle cancellation) override;

    // --- Questionnaires ---
    ScriptedOperation<QuestionnaireStatusCall, bool> questionnaireStatus;
    ScriptedOperation<SubmissionCall, bool> submission;
    // Lookups are recorded although the lookup itself is const.
    mutable QList<QuestionnaireStateCall> questionnaireStateCalls;
    QuestionnaireState questionnaireStateAnswer;
    ScriptedOperation<QuestionnaireStateCall, QuestionnaireState> questionnaireStateRefresh;

    QCoro::Task<bool> sendQuestionnaireStatus(qint64 deviceId, QString slot, QString participantId,
                                              QString state, QStringList answeredQuestionIds,
                                              std::optional<QString> lastQuestionId,
                                              std::optional<QString> errorCode,
                                              std::optional<QString> errorMessage,
                                              qint64 sequence) override;
    QCoro::Task<bool> submitQuestionnaire(qint64 deviceId, const QString& slot,
                                          const ParticipantReference& participant,
                                          const Answers& answers,
                                          const std::optional<QString>& status) override;
    QuestionnaireState questionnaireState(std::optional<qint64> deviceId,
                                          const ParticipantReference& participant) const override;
    QCoro::Task<QuestionnaireState>
    refreshQuestionnaireState(std::optional<qint64> deviceId,
                              ParticipantReference participant) override;

    // --- Notes, recovery timer and presentation ---
    ScriptedOperation<NoteCall, bool> note;
    ScriptedOperation<qint64, std::optional<KorvixTimerState>> recoveryTimer;
    ScriptedOperation<ConfirmMainCall, bool> mainConfirmation;
    ScriptedOperation<MarkerCall, bool> presentationMarker;

    QCoro::Task<bool> sendNote(qint64 deviceId, QString text,
                               std::optional<TextMap> value) override;
    QCoro::Task<std::optional<KorvixTimerState>> startRecoveryTimer(qint64 seconds) override;
    QCoro::Task<bool> confirmMain(qint64 deviceId, ParticipantReference participant,
                                  qint64 durationSeconds) override;
    QCoro::Task<bool> sendPresentationMarker(PresentationMarkerEvent event, qint64 deviceId,
                                             ParticipantReference participant,
                                             std::optional<qint64> durationSeconds,
                                             std::optional<qint64> elapsedSeconds) override;

    // Holds no call any more and finishes every held one with its operation's answer. A test
    // calls it once the controller or workflow under test is gone (a call its finished ones make
    // is answered at once), so that no coroutine is left waiting when the double goes.
    void releaseHeld();

private:
    ConnectionState m_connectionState = ConnectionState::disconnected();
    std::optional<KorvixStatusMessage> m_currentStatus;
    qint64 m_statusRevision = 0;
    std::optional<KorvixError> m_lastStageMoveError;
    std::optional<KorvixError> m_lastSubmissionError;
    QString m_activeHost;
};
