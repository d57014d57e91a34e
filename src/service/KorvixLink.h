#pragma once

#include "protocol/ConnectionState.h"
#include "protocol/KorvixDiscovery.h"
#include "service/DisconnectCause.h"
#include "service/NetworkPath.h"
#include "service/ReconnectBackoff.h"
#include "service/TaskHandle.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class Clock;
class LANHostDiscovery;
class QNetworkAccessManager;
class RandomSource;
class RequestIds;

// The link to a Korvix host: which host, whether it answers and keeps the contract, which API
// version it speaks, and coming back after failures. It tries the configured hosts (the one in
// use first), each through one check: health, then the discovery document, then the contract.
// When the link fails it reconnects after a backoff, from the second failure in a row on every
// host with a host found on the LAN first. It follows the device's network path: a lost path
// abandons the connection, a new usable one starts it again.
//
// Every connection has a generation: `start`, `abandon` and the path each begin a new one, and
// work of an older generation ends without touching anything. The streams and the status are the
// holder's: the link asks for them through its signals.
class KorvixLink : public QObject {
    Q_OBJECT
public:
    struct Parts {
        QNetworkAccessManager* network = nullptr;
        Clock* clock = nullptr;
        RandomSource* random = nullptr;
        LANHostDiscovery* discovery = nullptr;
        // Taken over by the link and started by its first `start()`.
        NetworkPathMonitor* pathMonitor = nullptr;
        RequestIds* requestIds = nullptr;
    };

    explicit KorvixLink(Parts parts, QObject* parent = nullptr);
    ~KorvixLink() override;

    // The "http" URL of a host at the configured port; absent for a host no URL can be made of.
    static std::optional<QUrl> baseURL(const QString& host);
    // The same with the scheme "ws" and the given path.
    static std::optional<QUrl> webSocketURL(const QString& host, const QString& path);

    const ConnectionState& state() const { return m_state; }
    // Notifies `stateChanged` only when the state changes.
    void setState(const ConnectionState& state);

    quint64 generation() const { return m_generation; }
    bool isCurrent(quint64 generation) const { return generation == m_generation; }
    // The host in use now: the configured primary host until another one passed its checks.
    const QString& activeHost() const { return m_activeHost; }
    const QString& negotiatedAPIVersion() const { return m_negotiatedAPIVersion; }
    // The hosts rotated to start at `activeHost` when they hold it; unchanged otherwise.
    QStringList orderedHosts(const QStringList& hosts) const;
    // Failures in a row since a stream last delivered a readable status.
    qint64 reconnectAttempts() const { return m_backoff.attempts(); }
    bool hasConnectAttempt() const { return m_connectTask.has_value(); }
    bool hasReconnectScheduled() const { return m_reconnectTask.has_value(); }
    // Whether a connect attempt may go ahead: true until the path watcher has reported a path.
    bool isNetworkAvailable() const;

    // Begins connecting when disconnected; does nothing in any other state.
    void start();
    // Abandons the connection when there is one.
    void stop();
    // Abandons the connection, goes back to the configured primary host and starts again.
    void resetAndReconnect();
    // Ends the connection and all its work, then shows `next`.
    void abandon(const ConnectionState& next);
    // The connection of `generation` failed: its streams close, the state shows the cause, and a
    // reconnect is scheduled unless one is already.
    void fail(DisconnectCause cause, quint64 generation);
    // The stream of the current connection delivered a readable status: the host works, so the
    // next failure backs off from the first step again. Passing the checks is not enough: a host
    // that passes them and then sends nothing readable would be retried every second.
    void noteStatusDelivered() { m_backoff.reset(); }

signals:
    void stateChanged();
    // A host passed its checks for `generation`: the holder opens its streams to it.
    void hostAdopted(quint64 generation);
    // The holder closes its streams with `code`.
    void connectionClosing(int code);
    // The connection was abandoned: the holder forgets what it knew of it.
    void connectionAbandoned();

private:
    enum class HostOrigin { configured, discoveredOnLAN };

    void startConnectAttempt(quint64 generation);
    QCoro::Task<> connectToConfiguredHosts(quint64 generation, TaskHandle task);
    void endConnectAttempt(quint64 generation, const TaskHandle& task);
    // The one check of a host: health, the discovery document, the contract. The document when
    // the host passes; each failure is logged in the words of the host's origin.
    QCoro::Task<std::optional<KorvixDiscovery>> checkHost(QString host, HostOrigin origin,
                                                          TaskHandle task);
    QCoro::Task<bool> checkHealth(QString host, TaskHandle task);
    void adopt(const QString& host, const KorvixDiscovery& discovery, quint64 generation);
    QCoro::Task<> reconnectAfter(TaskHandle task, double delaySeconds, quint64 generation,
                                 bool searchLAN);
    QCoro::Task<bool> connectToHostOnLAN(quint64 generation);
    void startPathMonitor();
    void handlePathUpdate(const NetworkPath& path);

    QNetworkAccessManager* const m_network;
    Clock* const m_clock;
    RandomSource* const m_random;
    LANHostDiscovery* const m_discovery;
    RequestIds* const m_requestIds;
    QPointer<NetworkPathMonitor> m_pathMonitor;

    ConnectionState m_state;
    quint64 m_generation = 0;
    QString m_activeHost;
    QString m_negotiatedAPIVersion = QStringLiteral("v1");
    ReconnectBackoff m_backoff{ReconnectBackoff::hostCurve};
    std::optional<TaskHandle> m_connectTask;
    std::optional<TaskHandle> m_reconnectTask;
    bool m_pathMonitorStarted = false;
    std::optional<QString> m_lastPathSignature;
};
