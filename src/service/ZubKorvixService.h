#pragma once

#include "protocol/KorvixControlAck.h"
#include "protocol/KorvixError.h"
#include "protocol/KorvixStatusMessage.h"
#include "protocol/KorvixTimerState.h"
#include "protocol/RecordingAvailability.h"
#include "protocol/RecordingStartResult.h"
#include "protocol/RecordingStatusFrame.h"
#include "protocol/RequestBody.h"
#include "protocol/StatusStreamFrame.h"
#include "protocol/WearerUpdateResult.h"
#include "service/DisconnectCause.h"
#include "service/KorvixControlChannel.h"
#include "service/KorvixServiceInterface.h"
#include "service/NetworkPath.h"
#include "service/PresentationMarkerEvent.h"
#include "service/ProtectedLocalStageMove.h"
#include "service/ReconnectBackoff.h"
#include "service/RepeatedReading.h"
#include "service/RequestError.h"
#include "service/RequestIds.h"
#include "service/TaskHandle.h"
#include "service/WearerUpdate.h"
#include "store/Phase.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Answers;
class Clock;
class ControlAcknowledgements;
class DocumentReader;
class KorvixLink;
class KorvixStream;
class LANHostDiscovery;
class QNetworkAccessManager;
class RandomSource;

// The app's one link to Korvix, built from its parts: the link to a host (`KorvixLink`: host
// order, checks, API version, reconnection, LAN fallback, network path), the status stream with a
// ping and a poll beside it and the recording stream (`KorvixStream` each), the control channel
// every control request leaves through (`KorvixControlChannel`), and the acknowledgements that
// control requests wait for (`ControlAcknowledgements`). The rules that read the status about
// devices and participants are the plain functions of `deviceRules`.
//
// Control requests (phase moves, wearers, recordings, questionnaires, notes, the presentation and
// the recovery timer) never throw: each reports through its result, one error line in the log,
// and `lastStageMoveError` / `lastSubmissionError` as the operation says.
//
// Work on a connection records the link's generation it was started under and ends without
// touching anything once that generation is no longer current; every coroutine holds the service
// through a `QPointer` and checks it after each suspension.
//
// Lives on the main thread. Screens read its published properties and call its operations.
class ZubKorvixService : public KorvixServiceInterface {
    Q_OBJECT

public:
    // What the service is built on. Whatever is left empty is the app's shared one.
    struct Dependencies {
        Clock* clock = nullptr;
        RandomSource* random = nullptr;
        // Taken over by the service and started by the first `start()`.
        NetworkPathMonitor* pathMonitor = nullptr;
        LANHostDiscovery* discovery = nullptr;
        // Reads what the service receives; a test hands in one that it can hold. Not taken
        // over: it must outlive the service.
        DocumentReader* reader = nullptr;
    };

    static constexpr std::chrono::milliseconds pingInterval{15'000};
    // A ping whose pong has not come back by then has failed.
    static constexpr std::chrono::milliseconds pongTimeout{10'000};
    static constexpr std::chrono::milliseconds pollInterval{3'000};
    static constexpr std::chrono::milliseconds coalescedRefreshDelay{250};
    // How long a control request waits for its acknowledgement before it goes on regardless.
    static constexpr std::chrono::milliseconds shortControlAckWait{1'000};
    static constexpr std::chrono::milliseconds controlAckWait{2'000};
    // The pause between two lookups of `waitForRecordingAvailability`.
    static constexpr std::chrono::milliseconds recordingAvailabilityPollInterval{300};

    explicit ZubKorvixService(QObject* parent = nullptr);
    explicit ZubKorvixService(Dependencies dependencies, QObject* parent = nullptr);
    ~ZubKorvixService() override;

    // Published state. Each notifies only when an assignment changes it, except
    // `currentStatus`, which notifies on every accepted document.
    const ConnectionState& connectionState() const override;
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

    void start() override;
    void stop() override;
    void resetAndReconnect() override;
    QCoro::Task<std::optional<KorvixStatusMessage>> requestStatusRefresh() override;

    // The connection as it stands, for the settings card and the app's tests.
    QString activeHost() const override;
    const QString& negotiatedAPIVersion() const;
    quint64 connectionGeneration() const;
    qint64 reconnectAttempts() const;
    qint64 recordingReconnectAttempts() const { return m_recordingBackoff.attempts(); }
    qint64 consecutivePollFailures() const { return m_consecutivePollFailures; }
    bool hasAuthoritativeStatus() const { return m_hasAuthoritativeStatus; }
    bool hasLiveStatusSnapshot() const { return m_hasLiveStatusSnapshot; }
    std::optional<qint64> lastAcceptedStatusTimestampMs() const {
        return m_lastAcceptedStatusTimestampMs;
    }
    std::optional<qint64> lastAcceptedRecordingTimestampMs() const {
        return m_lastAcceptedRecordingTimestampMs;
    }

    // A new request id, "qov-<ms since 1970>-<counter>", both in lowercase hexadecimal.
    QString nextRequestId() { return m_requestIds.next(); }

    // --- Stage moves and protected local phase moves ---

    // Phase moves sent to Korvix and not reported back yet, by device. Kept for the life of the
    // service; announced on every write.
    const QHash<qint64, ProtectedLocalStageMove>& protectedLocalStageMovesByDeviceId() const {
        return m_protectedLocalStageMovesByDeviceId;
    }
    void protectLocalStageMove(qint64 deviceId, Phase phase) override;
    void clearProtectedLocalStageMove(qint64 deviceId) override;
    void clearProtectedLocalStageMoveTo(qint64 deviceId, Phase phase) override;
    void clearProtectedLocalStageMoves() override;
    bool shouldAcceptKorvixPhase(qint64 deviceId, Phase hostPhase, Phase localPhase) override;
    QCoro::Task<bool> moveStage(qint64 deviceId, Phase to,
                                std::optional<ParticipantReference> participant = std::nullopt,
                                std::optional<qint64> queuePosition = std::nullopt) override;

    // --- Wearer assignment ---

    QCoro::Task<WearerUpdateResult> updateWearer(WearerUpdate update) override;
    QCoro::Task<bool> clearWearer(qint64 deviceId) override;

    // --- Recording control and availability ---

    QCoro::Task<RecordingStartResult> setRecording(qint64 deviceId, bool recording) override;
    QCoro::Task<RecordingAvailability>
    refreshRecordingAvailability(std::optional<qint64> deviceId,
                                 ParticipantReference participant) override;
    QCoro::Task<RecordingAvailability>
    waitForRecordingAvailability(qint64 deviceId, ParticipantReference participant,
                                 std::chrono::milliseconds timeout,
                                 TaskHandle cancellation = {}) override;

    // --- Questionnaire progress and submission ---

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

    QCoro::Task<bool> sendNote(qint64 deviceId, QString text,
                               std::optional<TextMap> value = std::nullopt) override;
    QCoro::Task<std::optional<KorvixTimerState>> startRecoveryTimer(qint64 seconds) override;
    QCoro::Task<bool> confirmMain(qint64 deviceId, ParticipantReference participant,
                                  qint64 durationSeconds) override;
    QCoro::Task<bool> sendPresentationMarker(PresentationMarkerEvent event, qint64 deviceId,
                                             ParticipantReference participant,
                                             std::optional<qint64> durationSeconds,
                                             std::optional<qint64> elapsedSeconds) override;

private:
    // Setters that notify only on change.
    void setLastStageMoveError(const std::optional<KorvixError>& error);
    void setLastSubmissionError(const std::optional<KorvixError>& error);
    void replaceCurrentStatus(KorvixStatusMessage status);
    void incrementStatusRevision();

    // What the link asks of the service.
    void openStreams(quint64 generation);
    void closeStreams(int code);
    void resetStatusTracking();

    // Status stream and the acceptance of status documents
    // Reads a frame of the stream off the event loop, then handles it unless its stream has
    // been closed meanwhile.
    QCoro::Task<> readStatusFrame(std::function<StatusStreamFrame()> read,
                                  QPointer<KorvixStream> stream, quint64 generation);
    // The reading of one arrived frame: a status frame that a newer status frame overtakes
    // while it waits for the reader is dropped unread (it would be stale by the time it was
    // read); every other frame is read, in order.
    std::function<StatusStreamFrame()> frameReading(bool isStatus,
                                                    std::function<StatusStreamFrame()> read);
    void handleStatusFrame(StatusStreamFrame frame, quint64 generation);
    bool applyStatus(KorvixStatusMessage status, std::optional<quint64> generation, bool live);
    QCoro::Task<> pingLoop(TaskHandle task, quint64 generation);

    // Status polling and refresh
    QCoro::Task<std::optional<KorvixStatusMessage>>
    refreshStatus(QString reason, std::optional<quint64> generation, TaskHandle task);
    QCoro::Task<> statusPollingLoop(TaskHandle task, quint64 generation);
    QCoro::Task<> refreshAfterControlAck(quint64 generation);
    // A fresh status for a lookup: the refreshed document, or the current one when the refresh
    // brought none.
    QCoro::Task<std::optional<KorvixStatusMessage>> lookUpStatus(QString reason, TaskHandle task);

    // Recording stream
    void openRecordingStream(quint64 generation);
    // Reads a frame of the stream off the event loop, then applies it unless its stream has
    // been closed meanwhile.
    QCoro::Task<> readRecordingFrame(std::function<Decoded<RecordingStatusFrame>()> read,
                                     QPointer<KorvixStream> stream, quint64 generation);
    void handleRecordingFrame(const Decoded<RecordingStatusFrame>& decoded);
    void applyRecordingStatusBlocks(const QList<RecordingStatusBlock>& blocks);
    void scheduleRecordingReconnect(quint64 generation);
    QCoro::Task<> reopenRecordingStreamAfter(TaskHandle task, double delaySeconds,
                                             quint64 generation);

    // Control requests
    ControlRoute controlRoute() const;
    template <RequestBody Body>
    QCoro::Task<RequestResult<QByteArray>> postJSON(QString path, const Body& body,
                                                    QString requestId) {
        return m_control.postJSON(controlRoute(), std::move(path), body, std::move(requestId));
    }
    // A control request whose failure is reported through `lastSubmissionError`: a failure logs
    // `failureLine` with the failure's detail and sets the error; a success waits for the
    // acknowledgement, refreshes the status when `refreshReason` is given, and clears the error.
    template <RequestBody Body>
    QCoro::Task<bool> postSubmission(QString path, const Body& body, QString requestId,
                                     QString failureLine, std::chrono::milliseconds ackWait,
                                     std::optional<QString> refreshReason = std::nullopt) {
        return postEncodedSubmission(std::move(path), encodeBody(body), std::move(requestId),
                                     std::move(failureLine), ackWait, std::move(refreshReason));
    }
    QCoro::Task<bool> postEncodedSubmission(QString path, Encoded body, QString requestId,
                                            QString failureLine, std::chrono::milliseconds ackWait,
                                            std::optional<QString> refreshReason);
    QCoro::Task<std::optional<KorvixControlAck>>
    waitForControlAck(const QString& requestId, std::chrono::milliseconds timeout);
    // The request URL of a control path as text, for log lines.
    QString requestURLText(const QString& path) const;
    QCoro::Task<bool> sendQuestionnaire(qint64 deviceId, QString slot, QString idempotencyKey,
                                        JSONValueMap questionnaire, std::optional<QString> status);
    void announceProtectedLocalStageMoves();

    Clock* const m_clock;
    RandomSource* const m_random;
    QNetworkAccessManager* const m_network;
    RequestIds m_requestIds;
    KorvixLink* const m_link;
    KorvixControlChannel m_control;
    ControlAcknowledgements* const m_acknowledgements;
    // Reads the frames of both streams and the fetched status documents off the event loop;
    // each is taken in the order it came. The frames are read one after another, the fetched
    // documents beside them.
    DocumentReader* const m_reader;
    // Reads the fetched status documents; a reply that repeats the last one is not read again.
    std::shared_ptr<RepeatedReading<Decoded<KorvixStatusMessage>>> m_fetchedStatusReading;

    // Published
    std::optional<KorvixStatusMessage> m_currentStatus;
    qint64 m_statusRevision = 0;
    std::optional<KorvixError> m_lastStageMoveError;
    std::optional<KorvixError> m_lastSubmissionError;

    // The streams of the connection in use and the work beside them
    QPointer<KorvixStream> m_statusStream;
    QPointer<KorvixStream> m_recordingStream;
    std::optional<TaskHandle> m_statusPollingTask;
    std::optional<TaskHandle> m_pingTask;
    std::optional<TaskHandle> m_recordingReconnectTask;
    ReconnectBackoff m_recordingBackoff{ReconnectBackoff::recordingStreamCurve};
    qint64 m_consecutivePollFailures = 0;
    std::optional<qint64> m_lastAcceptedStatusTimestampMs;
    std::optional<qint64> m_lastAcceptedRecordingTimestampMs;
    bool m_hasAuthoritativeStatus = false;
    bool m_hasLiveStatusSnapshot = false;
    std::optional<TaskHandle> m_pendingRefreshTask;
    // Frames of the status stream in arrival order, and the number of the newest status frame
    // among them (shared with the reader's jobs, which look at it before reading).
    quint64 m_arrivedFrames = 0;
    std::shared_ptr<std::atomic<quint64>> m_newestStatusFrame =
        std::make_shared<std::atomic<quint64>>(0);
    QHash<qint64, ProtectedLocalStageMove> m_protectedLocalStageMovesByDeviceId;
};
