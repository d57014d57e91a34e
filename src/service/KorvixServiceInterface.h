#pragma once

#include "protocol/ConnectionState.h"
#include "protocol/JSONValue.h"
#include "protocol/KorvixError.h"
#include "protocol/KorvixQuestionnairePayload.h"
#include "protocol/KorvixQuestionnaireStatusProjection.h"
#include "protocol/KorvixStatusMessage.h"
#include "protocol/KorvixTimerState.h"
#include "protocol/ParticipantReference.h"
#include "protocol/RecordingAvailability.h"
#include "protocol/RecordingStartResult.h"
#include "protocol/RequestBody.h"
#include "protocol/WearerUpdateResult.h"
#include "service/PresentationMarkerEvent.h"
#include "service/TaskHandle.h"
#include "service/WearerUpdate.h"
#include "store/Phase.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <utility>

class Answers;

// What the screens need of the link to Korvix: its published state and the operations they call.
// `ZubKorvixService` is the app's one implementation; screen controllers hold this interface,
// so their tests run against a double without sockets.
//
// Operations never throw: each reports through its result, and through `lastStageMoveError` /
// `lastSubmissionError` where the operation says so. Main thread only.
class KorvixServiceInterface : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        ConnectionStateKind connectionState READ connectionStateKind NOTIFY connectionStateChanged)
    Q_PROPERTY(QString connectionErrorText READ connectionErrorText NOTIFY connectionStateChanged)
    Q_PROPERTY(bool hasCurrentStatus READ hasCurrentStatus NOTIFY currentStatusChanged)
    Q_PROPERTY(qint64 statusRevision READ statusRevision NOTIFY statusRevisionChanged)
    Q_PROPERTY(QString lastStageMoveErrorMessage READ lastStageMoveErrorMessage NOTIFY
                   lastStageMoveErrorChanged)
    Q_PROPERTY(QString lastSubmissionErrorMessage READ lastSubmissionErrorMessage NOTIFY
                   lastSubmissionErrorChanged)

public:
    enum class ConnectionStateKind { Disconnected, Connecting, Connected, Error };
    Q_ENUM(ConnectionStateKind)

    // Korvix's questionnaire record (its progress record when it has one) and questionnaire
    // status for a local participant.
    using QuestionnaireState = std::pair<std::optional<KorvixQuestionnairePayload>,
                                         std::optional<KorvixQuestionnaireStatusProjection>>;

    using QObject::QObject;

    // --- Published state ---
    // Each notifies only when an assignment changes it, except `currentStatus`, which notifies
    // on every accepted document.
    virtual const ConnectionState& connectionState() const = 0;
    virtual const std::optional<KorvixStatusMessage>& currentStatus() const = 0;
    virtual qint64 statusRevision() const = 0;
    virtual const std::optional<KorvixError>& lastStageMoveError() const = 0;
    virtual const std::optional<KorvixError>& lastSubmissionError() const = 0;
    // The host the connection uses now; empty before the first one passed its checks.
    virtual QString activeHost() const = 0;

    ConnectionStateKind connectionStateKind() const;
    QString connectionErrorText() const { return connectionState().errorText(); }
    bool hasCurrentStatus() const { return currentStatus().has_value(); }
    // The errors' banner texts; empty when there is none.
    QString lastStageMoveErrorMessage() const;
    QString lastSubmissionErrorMessage() const;

    // --- Connection ---
    // Begins connecting when disconnected; does nothing in any other state.
    Q_INVOKABLE virtual void start() = 0;
    // Abandons the connection and everything in flight; the last status stays readable.
    Q_INVOKABLE virtual void stop() = 0;
    // Abandons the connection, goes back to the configured primary host and starts again.
    Q_INVOKABLE virtual void resetAndReconnect() = 0;
    // One GET of the status, 0.25 s after the last of a burst of calls; every earlier caller of
    // the burst gets nothing. The document when it was fetched and accepted.
    virtual QCoro::Task<std::optional<KorvixStatusMessage>> requestStatusRefresh() = 0;

    // --- Phase moves and their protection ---
    // Records, replacing any earlier one, that the device's participant is moving to `phase`.
    virtual void protectLocalStageMove(qint64 deviceId, Phase phase) = 0;
    virtual void clearProtectedLocalStageMove(qint64 deviceId) = 0;
    // Drops the device's protection only while it still names `phase`: a refused move must not
    // take away the protection of a later move of the same device.
    virtual void clearProtectedLocalStageMoveTo(qint64 deviceId, Phase phase) = 0;
    // Forgets every protection, so the next reconciliation applies Korvix's phases as they are.
    virtual void clearProtectedLocalStageMoves() = 0;
    // Whether a reconciliation should apply the phase Korvix reports for the device's
    // participant. False only while the local phase is a protected target that Korvix does not
    // report yet; the protection ends once Korvix reports it or the local phase has moved on.
    virtual bool shouldAcceptKorvixPhase(qint64 deviceId, Phase hostPhase, Phase localPhase) = 0;
    // Moves the device's participant to `to` on Korvix, under a protected local phase move that
    // a failure drops again. True when Korvix accepted the move.
    virtual QCoro::Task<bool>
    moveStage(qint64 deviceId, Phase to,
              std::optional<ParticipantReference> participant = std::nullopt,
              std::optional<qint64> queuePosition = std::nullopt) = 0;

    // --- Wearers ---
    // Assigns a wearer to a device; the result carries the readiness Korvix returned with it.
    virtual QCoro::Task<WearerUpdateResult> updateWearer(WearerUpdate update) = 0;
    // Removes the device's wearer (and first its phase protection). True when Korvix accepted.
    virtual QCoro::Task<bool> clearWearer(qint64 deviceId) = 0;

    // --- Recording ---
    // Starts (`recording` true) or stops the device's recording.
    virtual QCoro::Task<RecordingStartResult> setRecording(qint64 deviceId, bool recording) = 0;
    // Whether the device records and whether a start may be sent, on a freshly fetched status
    // (the current one when the fetch fails).
    virtual QCoro::Task<RecordingAvailability>
    refreshRecordingAvailability(std::optional<qint64> deviceId,
                                 ParticipantReference participant) = 0;
    // Looks up the availability every 0.3 s while Korvix is still preparing the participant's
    // study information, at most `timeout` after the first lookup or until `cancellation` is
    // cancelled; the last availability found.
    virtual QCoro::Task<RecordingAvailability>
    waitForRecordingAvailability(qint64 deviceId, ParticipantReference participant,
                                 std::chrono::milliseconds timeout,
                                 TaskHandle cancellation = {}) = 0;

    // --- Questionnaires ---
    // Reports how far a questionnaire has got ("in_progress", "submitted", "failed"). The
    // participant id and the caller's running `sequence` only make the idempotency key.
    virtual QCoro::Task<bool>
    sendQuestionnaireStatus(qint64 deviceId, QString slot, QString participantId, QString state,
                            QStringList answeredQuestionIds, std::optional<QString> lastQuestionId,
                            std::optional<QString> errorCode, std::optional<QString> errorMessage,
                            qint64 sequence) = 0;
    // Uploads the answers of a completed questionnaire. The answers are read before it returns.
    virtual QCoro::Task<bool> submitQuestionnaire(qint64 deviceId, const QString& slot,
                                                  const ParticipantReference& participant,
                                                  const Answers& answers,
                                                  const std::optional<QString>& status) = 0;
    // Korvix's questionnaire state of the local participant in the current status; absent
    // unless a host participant on the device matches.
    virtual QuestionnaireState
    questionnaireState(std::optional<qint64> deviceId,
                       const ParticipantReference& participant) const = 0;
    // The same on a freshly fetched status (the current one when the fetch fails).
    virtual QCoro::Task<QuestionnaireState>
    refreshQuestionnaireState(std::optional<qint64> deviceId, ParticipantReference participant) = 0;

    // --- Notes, recovery timer and presentation ---
    // Sends a note about the device; false without sending anything when the text is blank.
    virtual QCoro::Task<bool> sendNote(qint64 deviceId, QString text,
                                       std::optional<TextMap> value = std::nullopt) = 0;
    // Starts Korvix's recovery timer (at least one second); Korvix's timer as it replied.
    virtual QCoro::Task<std::optional<KorvixTimerState>> startRecoveryTimer(qint64 seconds) = 0;
    // Starts the main presentation of the device's participant.
    virtual QCoro::Task<bool> confirmMain(qint64 deviceId, ParticipantReference participant,
                                          qint64 durationSeconds) = 0;
    // Marks the start or end of a presentation on Korvix's timeline.
    virtual QCoro::Task<bool> sendPresentationMarker(PresentationMarkerEvent event, qint64 deviceId,
                                                     ParticipantReference participant,
                                                     std::optional<qint64> durationSeconds,
                                                     std::optional<qint64> elapsedSeconds) = 0;

signals:
    void connectionStateChanged();
    void currentStatusChanged();
    void statusRevisionChanged();
    void lastStageMoveErrorChanged();
    void lastSubmissionErrorChanged();
    void protectedLocalStageMovesChanged();
};
