#pragma once

#include "protocol/KorvixControlAck.h"
#include "protocol/KorvixDiscovery.h"
#include "protocol/KorvixError.h"
#include "protocol/KorvixStatusMessage.h"
#include "protocol/KorvixTimerState.h"
#include "protocol/RecordingAvailability.h"
#include "protocol/RecordingStartResult.h"
#include "protocol/RecordingStatusFrame.h"
#include "protocol/RequestBody.h"
#include "protocol/WearerUpdateResult.h"
#include "service/Completion.h"
#include "service/DisconnectCause.h"
#include "service/KorvixServiceInterface.h"
#include "service/NetworkPath.h"
#include "service/PresentationMarkerEvent.h"
#include "service/ProtectedLocalStageMove.h"
#include "service/RequestError.h"
#include "service/TaskHandle.h"
#include "service/WearerUpdate.h"
#include "store/Phase.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

class Answer;
class Answers;
class Clock;
class LANHostDiscovery;
class QNetworkAccessManager;
class QWebSocket;
class RandomSource;
struct HttpExchange;

// The app's one link to Korvix: finds a host that answers and keeps its contract, follows its
// live status over the status stream (with a ping and a poll beside it) and the recording
// stream, reconnects with backoff when the link fails, follows the device's network path, and
// matches Korvix's acknowledgements to the control requests waiting for them.
//
// Control requests (phase moves, wearers, recordings, questionnaires, notes, the presentation and
// the recovery timer) all leave through one POST that refuses to send until the service is in
// step with Korvix. They never throw: each reports through its result, one error line in the
// log, and `lastStageMoveError` / `lastSubmissionError` as the operation says.
//
// Every piece of asynchronous work records the connection generation it was started under and
// ends without touching anything once that generation is no longer current: `start()`,
// `stop()`, `resetAndReconnect()` and the loss of the network path each begin a new one.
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
    };

    static constexpr std::chrono::milliseconds pingInterval{15'000};
    // A ping whose pong has not come back by then has failed.
    static constexpr std::chrono::milliseconds pongTimeout{10'000};
    static constexpr std::chrono::milliseconds pollInterval{3'000};
    static constexpr std::chrono::milliseconds coalescedRefreshDelay{250};
    static constexpr std::chrono::milliseconds controlAckHoldTime{5'000};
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

    void start() override;
    void stop() override;
    void resetAndReconnect() override;
    QCoro::Task<std::optional<KorvixStatusMessage>> requestStatusRefresh() override;

    // The connection as it stands, for the control operations, the settings card and tests.
    QString activeHost() const override { return m_activeHost; }
    const QString& negotiatedAPIVersion() const { return m_negotiatedAPIVersion; }
    quint64 connectionGeneration() const { return m_connectionGeneration; }
    qint64 reconnectAttempts() const { return m_reconnectAttempts; }
    qint64 recordingReconnectAttempts() const { return m_recordingReconnectAttempts; }
    qint64 consecutivePollFailures() const { return m_consecutivePollFailures; }
    bool hasAuthoritativeStatus() const { return m_hasAuthoritativeStatus; }
    bool hasLiveStatusSnapshot() const { return m_hasLiveStatusSnapshot; }
    std::optional<qint64> lastAcceptedStatusTimestampMs() const {
        return m_lastAcceptedStatusTimestampMs;
    }
    std::optional<qint64> lastAcceptedRecordingTimestampMs() const {
        return m_lastAcceptedRecordingTimestampMs;
    }
    // Whether a connect attempt may go ahead: true until the path watcher has reported a path.
    bool isNetworkAvailable() const;

    // A new request id, "qov-<ms since 1970>-<counter>", both in lowercase hexadecimal.
    QString nextRequestId();

    // The "http" URL of a host at the configured port; absent for a host no URL can be made of.
    static std::optional<QUrl> baseURL(const QString& host);
    // The same with the scheme "ws" and the given path.
    static std::optional<QUrl> webSocketURL(const QString& host, const QString& path);
    // The hosts rotated to start at `activeHost` when they hold it; unchanged otherwise.
    QStringList orderedHosts(const QStringList& hosts) const;

    // --- Stage moves and protected local phase moves ---

    // Phase moves sent to Korvix and not reported back yet, by device. Kept for the life of the
    // service; announced on every write.
    const QHash<qint64, ProtectedLocalStageMove>& protectedLocalStageMovesByDeviceId() const {
        return m_protectedLocalStageMovesByDeviceId;
    }
    void protectLocalStageMove(qint64 deviceId, Phase phase) override;
    void clearProtectedLocalStageMove(qint64 deviceId) override;
    void clearProtectedLocalStageMoves();
    bool shouldAcceptKorvixPhase(qint64 deviceId, Phase hostPhase, Phase localPhase) override;
    QCoro::Task<bool> moveStage(qint64 deviceId, Phase to,
                                std::optional<ParticipantReference> participant = std::nullopt,
                                std::optional<qint64> queuePosition = std::nullopt) override;

    // --- Wearer assignment ---

    QCoro::Task<WearerUpdateResult> updateWearer(WearerUpdate update) override;
    QCoro::Task<bool> clearWearer(qint64 deviceId) override;
    // The devices of a status that a new participant may take, sorted for display.
    static QList<KorvixDevice> availableDevices(const KorvixStatusMessage& status);
    // By display name, numbers inside names compared by value; equal names by device id.
    static void sortDevicesForDisplay(QList<KorvixDevice>& devices);
    // The participant id a wearer update sends: `preferred`, else an id found in the metadata,
    // else `fallback`; trimmed.
    static QString resolveParticipantCode(const std::optional<QString>& preferred,
                                          const QString& fallback,
                                          const std::optional<JSONValueMap>& metadata);
    // The metadata a wearer update sends: `base` with the participant's ids and electrode
    // distance set.
    static JSONValueMap participantMetadata(const std::optional<JSONValueMap>& base,
                                            const QString& participantId, const QString& localUUID,
                                            const std::optional<QString>& code,
                                            std::optional<float> electrodeDistanceCm);

    // --- Recording control and availability ---

    QCoro::Task<RecordingStartResult> setRecording(qint64 deviceId, bool recording) override;
    // Whether the device records, and whether a start may be sent, judged from `status` alone.
    // The participant's id (the caller's identifier of the local participant) and code pick the
    // host participant of the device.
    static RecordingAvailability
    recordingAvailability(const std::optional<KorvixStatusMessage>& status, qint64 deviceId,
                          const ParticipantReference& participant);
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
    // The order of answers in an upload: by question id, character by character.
    static bool answerOrder(const Answer& a, const Answer& b);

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
    friend class ZubKorvixServiceProbe; // the tests' window on the internals

    // One request waiting for its acknowledgement; resumed once, by the acknowledgement or by
    // the end of its wait.
    struct AckBox {
        Completion<std::optional<KorvixControlAck>> waiter;
    };
    // An acknowledgement that arrived while nobody waited for it, kept for a late waiter.
    struct RecentControlAck {
        KorvixControlAck ack;
        qint64 expiresAtMs = 0;
        bool isValid(qint64 atMs) const { return expiresAtMs > atMs; }
    };

    // Setters that notify only on change.
    void setConnectionState(const ConnectionState& state);
    void setLastStageMoveError(const std::optional<KorvixError>& error);
    void setLastSubmissionError(const std::optional<KorvixError>& error);
    void replaceCurrentStatus(KorvixStatusMessage status);
    void incrementStatusRevision();

    // Lifecycle
    void closeWebSocket(int code);
    void resetStatusTracking();
    void retireSocket(QWebSocket* socket, std::optional<int> closeCode);
    QWebSocket* makeWebSocket();
    // What a socket says about how it ended, for the receive-failure log lines.
    static QString describeSocketFailure(const QWebSocket* socket);
    static void cancelTask(std::optional<TaskHandle>& task);
    // Ends the current connection and all its work, then shows `next`.
    void abandonConnection(const ConnectionState& next);
    bool isCurrent(quint64 generation) const { return generation == m_connectionGeneration; }

    // Host connection and contract check
    void startConnectTask(quint64 generation);
    QCoro::Task<> connect(quint64 generation, TaskHandle task);
    void clearConnectionTask(quint64 generation, const TaskHandle& task);
    QCoro::Task<bool> checkHealth(QString host, TaskHandle task);
    QCoro::Task<RequestResult<KorvixDiscovery>> fetchDiscovery(QString host, TaskHandle task);
    // The contract check's findings; both empty when the host passes.
    struct ContractFindings {
        QString missingFeatures;
        QString mismatchedEndpoints;
        bool passed() const { return missingFeatures.isEmpty() && mismatchedEndpoints.isEmpty(); }
    };
    static ContractFindings checkContract(const KorvixDiscovery& discovery);
    void adoptHost(const QString& host, const KorvixDiscovery& discovery, quint64 generation);
    QCoro::Task<HttpExchange> get(QUrl url, QList<std::pair<QByteArray, QByteArray>> headers,
                                  TaskHandle task);
    // A GET whose reply must be HTTP 2xx: the body, or the transport, Korvix or decoding error.
    template <typename Document>
    QCoro::Task<RequestResult<Document>>
    getDocument(QUrl url, QList<std::pair<QByteArray, QByteArray>> headers, TaskHandle task) {
        const RequestResult<QByteArray> body =
            co_await getBody(std::move(url), std::move(headers), std::move(task));
        if (!body) {
            co_return body.error();
        }
        Decoded<Document> document = decodeJson<Document>(body.value());
        if (!document) {
            co_return RequestError::unreadable(document.error());
        }
        co_return std::move(document).value();
    }
    QCoro::Task<RequestResult<QByteArray>>
    getBody(QUrl url, QList<std::pair<QByteArray, QByteArray>> headers, TaskHandle task);

    // Reconnection and network path
    void handleDisconnect(DisconnectCause cause, quint64 generation);
    QCoro::Task<> reconnectAfter(TaskHandle task, double delaySeconds, quint64 generation,
                                 bool autoDiscover);
    QCoro::Task<bool> autoDiscoverAndConnect(quint64 generation);
    void startPathMonitor();
    void handlePathUpdate(const NetworkPath& path, const QString& signature);

    // Status stream
    void openStatusStream(quint64 generation);
    void watchStatusSocket(QWebSocket* socket, quint64 generation, TaskHandle task);
    void handleStatusTextFrame(const QString& text, quint64 generation);
    void handleStatusFrame(const QByteArray& data, quint64 generation);
    bool applyStatus(KorvixStatusMessage status, std::optional<quint64> generation, bool live);
    QCoro::Task<> pingLoop(TaskHandle task, quint64 generation);
    QCoro::Task<std::optional<QString>> sendPing(QWebSocket* socket);

    // Status polling and refresh
    QCoro::Task<RequestResult<KorvixStatusMessage>> fetchStatus(TaskHandle task);
    QCoro::Task<std::optional<KorvixStatusMessage>>
    refreshStatus(QString reason, std::optional<quint64> generation, TaskHandle task = {});
    QCoro::Task<> statusPollingLoop(TaskHandle task, quint64 generation);
    QCoro::Task<> refreshAfterControlAck(quint64 generation);

    // Control acknowledgements
    QCoro::Task<std::optional<KorvixControlAck>>
    waitForControlAck(QString requestId, std::chrono::milliseconds timeout);
    void registerAckBox(const QString& requestId, const std::shared_ptr<AckBox>& box,
                        std::chrono::milliseconds timeout);
    QCoro::Task<> ackTimeout(QString requestId, std::shared_ptr<AckBox> box,
                             std::chrono::milliseconds timeout);
    void deliverControlAck(const KorvixControlAck& ack);
    void pruneRecentControlAcks();

    // Control request pipeline: the one POST of every control request. The body is written at
    // once; a body that cannot be written fails only after the readiness gate, sending nothing.
    template <RequestBody Body>
    QCoro::Task<RequestResult<QByteArray>> postJSON(QString path, const Body& body,
                                                    QString requestId) {
        return postEncoded(std::move(path), encodeBody(body), std::move(requestId));
    }
    QCoro::Task<RequestResult<QByteArray>> postEncoded(QString path, Encoded body,
                                                       QString requestId);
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
    // Connected, with a status accepted and a status frame read on this connection.
    bool isReadyForControl() const;
    // The request URL of a control path as text, for log lines.
    QString requestURLText(const QString& path) const;
    // The end of a control operation's failure line: "code=<code> message=<private message>" for
    // an error of Korvix's, "error=<description>" for any other.
    static QString failureDetail(const RequestError& error);
    // A new UUID text for a body's idempotency key.
    static QString newIdempotencyKey();
    // A reply body for a log line: its UTF-8 text, or "<empty>" when it is not valid UTF-8.
    static QString replyText(const QByteArray& body);
    QCoro::Task<std::optional<KorvixStatusMessage>> lookUpStatus(QString reason,
                                                                 TaskHandle task = {});
    QCoro::Task<bool> sendQuestionnaire(qint64 deviceId, QString slot, QString idempotencyKey,
                                        JSONValueMap questionnaire, std::optional<QString> status);
    void announceProtectedLocalStageMoves();

    // The host participant of the device that is the local one; the device's first one when
    // none matches and `fallbackToFirst` is set.
    static std::optional<KorvixParticipant> hostParticipant(const KorvixStatusMessage& status,
                                                            qint64 deviceId,
                                                            const ParticipantReference& participant,
                                                            bool fallbackToFirst);
    static bool matchesIdentity(const KorvixParticipant& participant,
                                const QStringList& identifiers);
    static QuestionnaireState questionnaireStateIn(const KorvixStatusMessage& status,
                                                   qint64 deviceId,
                                                   const ParticipantReference& participant);

    // Recording stream
    void openRecordingStream(quint64 generation);
    void watchRecordingSocket(QWebSocket* socket, quint64 generation, TaskHandle task);
    void handleRecordingFrame(const QByteArray& data);
    void applyRecordingStatusBlocks(const QList<RecordingStatusBlock>& blocks);
    void scheduleRecordingReconnect(quint64 generation);
    QCoro::Task<> reopenRecordingStreamAfter(TaskHandle task, double delaySeconds,
                                             quint64 generation);

    Clock* const m_clock;
    RandomSource* const m_random;
    LANHostDiscovery* const m_discovery;
    QNetworkAccessManager* const m_network;

    // Published
    ConnectionState m_connectionState;
    std::optional<KorvixStatusMessage> m_currentStatus;
    qint64 m_statusRevision = 0;
    std::optional<KorvixError> m_lastStageMoveError;
    std::optional<KorvixError> m_lastSubmissionError;

    // Private
    QString m_activeHost;
    QString m_negotiatedAPIVersion = QStringLiteral("v1");
    QPointer<QWebSocket> m_webSocket;
    std::optional<TaskHandle> m_webSocketReceiveTask;
    std::optional<TaskHandle> m_statusPollingTask;
    std::optional<TaskHandle> m_webSocketPingTask;
    std::optional<TaskHandle> m_connectionTask;
    std::optional<TaskHandle> m_reconnectTask;
    QPointer<QWebSocket> m_recordingStream;
    std::optional<TaskHandle> m_recordingStreamReceiveTask;
    std::optional<TaskHandle> m_recordingReconnectTask;
    qint64 m_reconnectAttempts = 0;
    qint64 m_recordingReconnectAttempts = 0;
    quint64 m_correlationCounter = 0;
    qint64 m_consecutivePollFailures = 0;
    quint64 m_connectionGeneration = 0;
    std::optional<qint64> m_lastAcceptedStatusTimestampMs;
    std::optional<qint64> m_lastAcceptedRecordingTimestampMs;
    bool m_hasAuthoritativeStatus = false;
    bool m_hasLiveStatusSnapshot = false;
    QPointer<NetworkPathMonitor> m_pathMonitor;
    bool m_pathMonitorStarted = false;
    std::optional<QString> m_lastPathSignature;
    QHash<QString, std::shared_ptr<AckBox>> m_pendingControlAcks;
    QHash<QString, RecentControlAck> m_recentControlAcks;
    std::optional<TaskHandle> m_pendingRefreshTask;
    QHash<qint64, ProtectedLocalStageMove> m_protectedLocalStageMovesByDeviceId;
};
