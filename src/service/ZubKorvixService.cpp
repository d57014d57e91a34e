#include "service/ZubKorvixService.h"

#include "platform/Clock.h"
#include "platform/RandomSource.h"
#include "protocol/KorvixHostConfig.h"
#include "service/KorvixHttp.h"
#include "service/LANHostDiscovery.h"
#include "service/ServiceLogging.h"

#include <QNetworkAccessManager>
#include <QTimer>
#include <QWebSocket>

namespace {

// How long a closed socket may take to finish its closing handshake before it is dropped.
constexpr std::chrono::milliseconds closingGrace{3000};

} // namespace

ZubKorvixService::ZubKorvixService(QObject* parent) : ZubKorvixService(Dependencies{}, parent) {}

ZubKorvixService::ZubKorvixService(Dependencies dependencies, QObject* parent)
    : KorvixServiceInterface(parent),
      m_clock(dependencies.clock ? dependencies.clock : Clock::shared()),
      m_random(dependencies.random ? dependencies.random : RandomSource::shared()),
      m_discovery(dependencies.discovery ? dependencies.discovery : &LANHostDiscovery::shared()),
      m_network(new QNetworkAccessManager(this)), m_activeHost(configuredPrimaryHost()) {
    NetworkPathMonitor* monitor = dependencies.pathMonitor;
    if (!monitor) {
        monitor = new SystemNetworkPathMonitor(this);
    }
    monitor->setParent(this);
    m_pathMonitor = monitor;
}

// Releases what the service holds and nothing more. Its sockets and requests go with it as its
// children; work still suspended finds the service gone when it resumes and ends.
ZubKorvixService::~ZubKorvixService() = default;

void ZubKorvixService::setConnectionState(const ConnectionState& state) {
    if (m_connectionState == state) {
        return;
    }
    m_connectionState = state;
    emit connectionStateChanged();
}

void ZubKorvixService::setLastStageMoveError(const std::optional<KorvixError>& error) {
    if (m_lastStageMoveError == error) {
        return;
    }
    m_lastStageMoveError = error;
    emit lastStageMoveErrorChanged();
}

void ZubKorvixService::setLastSubmissionError(const std::optional<KorvixError>& error) {
    if (m_lastSubmissionError == error) {
        return;
    }
    m_lastSubmissionError = error;
    emit lastSubmissionErrorChanged();
}

void ZubKorvixService::replaceCurrentStatus(KorvixStatusMessage status) {
    // Documents are not compared: every accepted one is news to the screens.
    m_currentStatus = std::move(status);
    emit currentStatusChanged();
}

void ZubKorvixService::incrementStatusRevision() {
    ++m_statusRevision;
    emit statusRevisionChanged();
}

void ZubKorvixService::start() {
    if (m_connectionState.kind() != ConnectionState::Kind::disconnected) {
        return;
    }
    startPathMonitor();
    cancelTask(m_reconnectTask);
    cancelTask(m_connectionTask);
    const quint64 generation = ++m_connectionGeneration;
    setConnectionState(ConnectionState::connecting());
    startConnectTask(generation);
    // Only fills the cache that the settings card lists; the LAN fallback searches afresh.
    m_discovery->warmUp();
}

void ZubKorvixService::stop() {
    if (m_connectionState.kind() == ConnectionState::Kind::disconnected) {
        return;
    }
    abandonConnection(ConnectionState::disconnected());
}

void ZubKorvixService::resetAndReconnect() {
    m_activeHost = configuredPrimaryHost();
    m_negotiatedAPIVersion = QStringLiteral("v1");
    abandonConnection(ConnectionState::disconnected());
    start();
}

void ZubKorvixService::abandonConnection(const ConnectionState& next) {
    ++m_connectionGeneration; // fences off every piece of work of the connection left behind
    cancelTask(m_connectionTask);
    cancelTask(m_reconnectTask);
    closeWebSocket(1001);
    resetStatusTracking();
    setConnectionState(next);
}

void ZubKorvixService::cancelTask(std::optional<TaskHandle>& task) {
    if (task) {
        task->cancel();
        task.reset();
    }
}

void ZubKorvixService::closeWebSocket(int code) {
    cancelTask(m_statusPollingTask);
    cancelTask(m_webSocketPingTask);
    cancelTask(m_webSocketReceiveTask);
    cancelTask(m_recordingStreamReceiveTask);
    cancelTask(m_recordingReconnectTask);
    retireSocket(m_recordingStream, code);
    m_recordingStream.clear();
    retireSocket(m_webSocket, code);
    m_webSocket.clear();
}

void ZubKorvixService::resetStatusTracking() {
    m_lastAcceptedStatusTimestampMs.reset();
    m_lastAcceptedRecordingTimestampMs.reset();
    m_hasAuthoritativeStatus = false;
    m_hasLiveStatusSnapshot = false;
}

QWebSocket* ZubKorvixService::makeWebSocket() {
    return new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
}

QString ZubKorvixService::describeSocketFailure(const QWebSocket* socket) {
    if (socket->error() != QAbstractSocket::UnknownSocketError) {
        return socket->errorString();
    }
    return QStringLiteral("the connection was closed (code %1)").arg(int(socket->closeCode()));
}

// Stops listening to a socket and closes it: with a close code it goes through the closing
// handshake (so Korvix learns why), without one it is dropped at once. It deletes itself when
// closed, or after a grace period when the other side never answers.
void ZubKorvixService::retireSocket(QWebSocket* socket, std::optional<int> closeCode) {
    if (!socket) {
        return;
    }
    QObject::disconnect(socket, nullptr, this, nullptr);
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(closingGrace, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    // A socket whose connection already failed cannot send a close frame any more.
    const bool failed = socket->error() != QAbstractSocket::UnknownSocketError;
    if (closeCode && socket->state() == QAbstractSocket::ConnectedState && !failed) {
        socket->close(static_cast<QWebSocketProtocol::CloseCode>(*closeCode));
    } else {
        socket->abort();
    }
}

bool ZubKorvixService::isNetworkAvailable() const {
    if (!m_pathMonitorStarted || !m_pathMonitor) {
        return true;
    }
    if (!m_lastPathSignature) {
        return true;
    }
    return m_pathMonitor->currentPath().status == NetworkPath::Status::satisfied;
}

QString ZubKorvixService::nextRequestId() {
    ++m_correlationCounter; // wraps at the top of its range
    return QStringLiteral("qov-") + QString::number(m_clock->nowMs(), 16) + u'-' +
           QString::number(m_correlationCounter, 16);
}

std::optional<QUrl> ZubKorvixService::baseURL(const QString& host) {
    return korvixBaseURL(host, configuredKorvixPort());
}

std::optional<QUrl> ZubKorvixService::webSocketURL(const QString& host, const QString& path) {
    std::optional<QUrl> url = baseURL(host);
    if (!url) {
        return std::nullopt;
    }
    url->setScheme(QStringLiteral("ws"));
    url->setPath(path);
    return url;
}

QStringList ZubKorvixService::orderedHosts(const QStringList& hosts) const {
    const qsizetype first = hosts.indexOf(m_activeHost);
    if (first < 0) {
        return hosts;
    }
    return hosts.mid(first) + hosts.mid(0, first);
}

QCoro::Task<HttpExchange>
ZubKorvixService::get(QUrl url, QList<std::pair<QByteArray, QByteArray>> headers, TaskHandle task) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::PreferNetwork);
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    return performHttpRequest(m_network, m_clock, request, "GET", {}, task);
}
