#pragma once

#include "protocol/ConnectionState.h"
#include "protocol/KorvixControlAck.h"
#include "protocol/KorvixDiscovery.h"
#include "protocol/KorvixError.h"
#include "protocol/KorvixStatusMessage.h"
#include "protocol/RecordingStatusFrame.h"
#include "service/Completion.h"
#include "service/DisconnectCause.h"
#include "service/NetworkPath.h"
#include "service/RequestError.h"
#include "service/TaskHandle.h"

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
// Every piece of asynchronous work records the connection generation it was started under and
// ends without touching anything once that generation is no longer current: `start()`,
// `stop()`, `resetAndReconnect()` and the loss of the network path each begin a new one.
//
// Lives on the main thread. Screens read its published properties and call its operations.
class ZubKorvixService : public QObject {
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

    explicit ZubKorvixService(QObject* parent = nullptr);
    explicit ZubKorvixService(Dependencies dependencies, QObject* parent = nullptr);
    ~ZubKorvixService() override;

    // Published state. Each notifies only when an assignment changes it, except
    // `currentStatus`, which notifies on every accepted document.
    const ConnectionState& connectionState() const { return m_connectionState; }
    ConnectionStateKind connectionStateKind() const;
    QString connectionErrorText() const { return m_connectionState.errorText(); }
    const std::optional<KorvixStatusMessage>& currentStatus() const { return m_currentStatus; }
    bool hasCurrentStatus() const { return m_currentStatus.has_value(); }
    qint64 statusRevision() const { return m_statusRevision; }
    const std::optional<KorvixError>& lastStageMoveError() const { return m_lastStageMoveError; }
    const std::optional<KorvixError>& lastSubmissionError() const { return m_lastSubmissionError; }
    // The errors' banner texts; empty when there is none.
    QString lastStageMoveErrorMessage() const;
    QString lastSubmissionErrorMessage() const;

    // Begins connecting when disconnected; does nothing in any other state.
    Q_INVOKABLE void start();
    // Abandons the connection and everything in flight; the last status stays readable.
    Q_INVOKABLE void stop();
    // Abandons the connection, goes back to the configured primary host and starts again.
    Q_INVOKABLE void resetAndReconnect();

    // One GET of the status, 0.25 s after the last of a burst of calls; every earlier caller of
    // the burst gets nothing. The document when it was fetched and accepted.
    QCoro::Task<std::optional<KorvixStatusMessage>> requestStatusRefresh();

    // The connection as it stands, for the control operations, the settings card and tests.
    const QString& activeHost() const { return m_activeHost; }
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

signals:
    void connectionStateChanged();
    void currentStatusChanged();
    void statusRevisionChanged();
    void lastStageMoveErrorChanged();
    void lastSubmissionErrorChanged();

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
};
