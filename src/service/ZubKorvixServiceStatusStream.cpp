// The status stream with its ping, the acceptance of status documents, and the status GET in its
// three uses: the poll beside the stream, named refreshes and the coalesced refresh.

#include "service/ZubKorvixService.h"

#include "platform/Clock.h"
#include "protocol/KorvixClient.h"
#include "protocol/MessageEnvelope.h"
#include "service/KorvixHttp.h"
#include "service/ServiceLogging.h"

#include <QWebSocket>

namespace {

const QString statusStreamPath = QStringLiteral("/v1/stream");
const QString statusKind = QStringLiteral("ingress.status");
const QString controlKind = QStringLiteral("ingress.control");
constexpr qsizetype loggedFrameLength = 300;

// Ends a ping that has had no pong by the deadline.
QCoro::Task<> failPingAfter(Clock* clock, Completion<std::optional<QString>> pong,
                            std::chrono::milliseconds timeout) {
    co_await clock->sleep(timeout);
    pong.resume(QStringLiteral("no pong within %1 ms").arg(timeout.count()));
}

} // namespace

void ZubKorvixService::openStatusStream(quint64 generation) {
    if (!isCurrent(generation)) {
        return;
    }
    const std::optional<QUrl> url = webSocketURL(m_activeHost, statusStreamPath);
    if (!url) {
        handleDisconnect(DisconnectCause::noHostsConfigured, generation);
        return;
    }
    closeWebSocket(1000);
    setConnectionState(ConnectionState::connecting());

    QWebSocket* socket = makeWebSocket();
    m_webSocket = socket;
    // Listen before opening: a frame sent right after the handshake must not be missed.
    const TaskHandle receive;
    watchStatusSocket(socket, generation, receive);
    socket->open(*url);
    qCInfo(lcService).noquote() << QStringLiteral("WebSocket opening -> %1").arg(url->toString());

    cancelTask(m_statusPollingTask);
    const TaskHandle poll;
    m_statusPollingTask = poll;
    statusPollingLoop(poll, generation);

    cancelTask(m_webSocketPingTask);
    const TaskHandle ping;
    m_webSocketPingTask = ping;
    pingLoop(ping, generation);

    cancelTask(m_webSocketReceiveTask);
    m_webSocketReceiveTask = receive;

    if (m_recordingReconnectAttempts != 0) {
        m_recordingReconnectAttempts = 0;
    }
    openRecordingStream(generation);
}

// The receive loop of the status socket: every frame while the socket and its generation are
// current, then one failure report when it breaks. Closing the socket ourselves (which cancels
// `task`) ends it silently.
void ZubKorvixService::watchStatusSocket(QWebSocket* socket, quint64 generation, TaskHandle task) {
    const auto isLive = [this, socket, generation, task] {
        if (task.isCancelled()) {
            return false;
        }
        if (!isCurrent(generation) || socket != m_webSocket) {
            task.cancel(); // the loop stops at a message that is no longer its own
            return false;
        }
        return true;
    };
    QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                     [this, isLive, generation](const QString& text) {
                         if (isLive()) {
                             handleStatusTextFrame(text, generation);
                         }
                     });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                     [this, isLive, generation](const QByteArray& data) {
                         if (isLive()) {
                             handleStatusFrame(data, generation);
                         }
                     });
    const auto fail = [this, socket, generation, task] {
        if (task.isCancelled()) {
            return;
        }
        task.cancel();
        qCCritical(lcService).noquote() << QStringLiteral("WebSocket receive failed error=%1")
                                               .arg(describeSocketFailure(socket));
        if (isCurrent(generation) && socket == m_webSocket) {
            handleDisconnect(DisconnectCause::webSocketReceiveFailed, generation);
        }
    };
    QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                     fail);
    QObject::connect(socket, &QWebSocket::disconnected, this, fail);
}

void ZubKorvixService::handleStatusTextFrame(const QString& text, quint64 generation) {
    // Frames carry wearer names and participant codes.
    if (lcService().isDebugEnabled()) {
        qCDebug(lcService).noquote()
            << QStringLiteral("WS <- %1").arg(Log::privateValue(text.left(loggedFrameLength)));
    }
    handleStatusFrame(text.toUtf8(), generation);
}

void ZubKorvixService::handleStatusFrame(const QByteArray& data, quint64 generation) {
    // Parsed once; the envelope says which record the frame holds.
    const Decoded<Json> document = decodeJsonDocument(data);
    const Decoded<MessageEnvelope> envelope =
        document ? decodeJsonValue<MessageEnvelope>(document.value())
                 : Decoded<MessageEnvelope>::failure(document.error());
    if (!envelope) {
        qCCritical(lcService).noquote() << QStringLiteral("WebSocket frame was not valid JSON");
        if (!m_hasLiveStatusSnapshot) {
            handleDisconnect(DisconnectCause::unexpectedWebSocketPayload, generation);
        }
        return;
    }
    const QString& kind = envelope.value().kind;
    if (kind == statusKind) {
        Decoded<KorvixStatusMessage> status =
            decodeJsonValue<KorvixStatusMessage>(document.value());
        if (!status) {
            qCCritical(lcService).noquote() << QStringLiteral("status decode failed error=%1")
                                                   .arg(Log::privateValue(status.error()));
            if (!m_hasLiveStatusSnapshot) {
                handleDisconnect(DisconnectCause::unexpectedWebSocketPayload, generation);
            }
            return;
        }
        // Set before the acceptance check: a frame that is rejected as stale still shows that
        // the stream delivers.
        m_hasLiveStatusSnapshot = true;
        applyStatus(std::move(status).value(), generation, true);
        if (m_hasAuthoritativeStatus && isCurrent(generation)) {
            setConnectionState(ConnectionState::connected());
        }
        return;
    }
    if (kind == controlKind) {
        const Decoded<KorvixControlAck> ack = decodeJsonValue<KorvixControlAck>(document.value());
        if (ack) {
            const KorvixControlAck& a = ack.value();
            qCInfo(lcService).noquote()
                << QStringLiteral("control ack command=%1 device=%2 source=%3 request=%4")
                       .arg(a.command,
                            a.deviceId ? QString::number(*a.deviceId) : QStringLiteral("none"),
                            a.source, a.requestId.value_or(QStringLiteral("none")));
            if (a.requestId) {
                // The waiter resumes right here and may end the service.
                const QPointer<ZubKorvixService> self(this);
                deliverControlAck(a);
                if (!self) {
                    return;
                }
            }
        }
        // Every acknowledgement frame, readable or not, gets a refresh of its own.
        refreshAfterControlAck(generation);
    }
    // Frames of any other kind are not for this app.
}

bool ZubKorvixService::applyStatus(KorvixStatusMessage status, std::optional<quint64> generation,
                                   bool live) {
    if (generation && !isCurrent(*generation)) {
        return false;
    }
    if (status.kind != statusKind) {
        qCCritical(lcService).noquote()
            << QStringLiteral("ignored unexpected status kind=%1").arg(status.kind);
        return false;
    }
    if (status.tsMs && m_lastAcceptedStatusTimestampMs &&
        *status.tsMs < *m_lastAcceptedStatusTimestampMs) {
        qCDebug(lcService).noquote() << QStringLiteral("ignored stale status ts=%1 last=%2")
                                            .arg(*status.tsMs)
                                            .arg(*m_lastAcceptedStatusTimestampMs);
        return false;
    }
    const std::optional<qint64> timestamp = status.tsMs;
    replaceCurrentStatus(std::move(status));
    if (timestamp) {
        m_lastAcceptedStatusTimestampMs =
            std::max(*timestamp, m_lastAcceptedStatusTimestampMs.value_or(*timestamp));
    }
    incrementStatusRevision();
    m_hasAuthoritativeStatus = true;
    if (live) {
        m_hasLiveStatusSnapshot = true;
    }
    // Connected needs a live status socket as well: after a disconnect both flags are still
    // set, and a refresh accepted then must not reopen the gate for control requests.
    if (m_hasAuthoritativeStatus && m_hasLiveStatusSnapshot && m_webSocket) {
        setConnectionState(ConnectionState::connected());
    }
    return true;
}

QCoro::Task<> ZubKorvixService::pingLoop(TaskHandle task, quint64 generation) {
    QPointer<ZubKorvixService> self(this);
    for (;;) {
        if (task.isCancelled()) {
            co_return;
        }
        co_await m_clock->sleep(pingInterval);
        if (!self) {
            co_return;
        }
        if (task.isCancelled() || !isCurrent(generation) ||
            m_connectionState.kind() != ConnectionState::Kind::connected || !m_webSocket) {
            continue;
        }
        const std::optional<QString> failure = co_await sendPing(m_webSocket);
        if (!self || task.isCancelled()) {
            co_return; // the socket was closed under the ping
        }
        if (failure) {
            qCCritical(lcService).noquote()
                << QStringLiteral("WebSocket ping failed error=%1").arg(*failure);
            handleDisconnect(DisconnectCause::webSocketPingFailed, generation);
            co_return;
        }
    }
}

// One ping; resumes once, with nothing when the pong arrives, or with the failure when the
// socket closes or no pong comes back in time.
QCoro::Task<std::optional<QString>> ZubKorvixService::sendPing(QWebSocket* socket) {
    Completion<std::optional<QString>> pong;
    const QList<QMetaObject::Connection> connections{
        QObject::connect(socket, &QWebSocket::pong, [pong] { pong.resume(std::nullopt); }),
        QObject::connect(socket, &QWebSocket::disconnected,
                         [pong] { pong.resume(QStringLiteral("the connection was closed")); }),
        QObject::connect(socket, &QObject::destroyed,
                         [pong] { pong.resume(QStringLiteral("the connection was closed")); }),
    };
    failPingAfter(m_clock, pong, pongTimeout);
    socket->ping();
    const std::optional<QString> failure = co_await pong;
    for (const QMetaObject::Connection& connection : connections) {
        QObject::disconnect(connection);
    }
    co_return failure;
}

QCoro::Task<RequestResult<KorvixStatusMessage>> ZubKorvixService::fetchStatus(TaskHandle task) {
    std::optional<QUrl> url = baseURL(m_activeHost);
    if (!url) {
        co_return RequestError::korvix(KorvixError::invalidResponse());
    }
    url->setPath(QStringLiteral("/v1/control/status"));
    QList<std::pair<QByteArray, QByteArray>> headers;
    headers.append({QByteArray(korvixSourceHeader), QByteArray(korvixSource)});
    headers.append({QByteArrayLiteral("X-Korvix-API-Version"), m_negotiatedAPIVersion.toUtf8()});
    headers.append({QByteArrayLiteral("X-Request-Id"), nextRequestId().toUtf8()});
    co_return co_await getDocument<KorvixStatusMessage>(*url, std::move(headers), std::move(task));
}

QCoro::Task<std::optional<KorvixStatusMessage>>
ZubKorvixService::refreshStatus(QString reason, std::optional<quint64> generation,
                                TaskHandle task) {
    QPointer<ZubKorvixService> self(this);
    RequestResult<KorvixStatusMessage> fetched = co_await fetchStatus(task);
    if (!self) {
        co_return std::nullopt;
    }
    if (!fetched) {
        qCCritical(lcService).noquote()
            << QStringLiteral("%1 failed error=%2").arg(reason, fetched.error().logDescription());
        co_return std::nullopt;
    }
    KorvixStatusMessage status = fetched.takeValue();
    if (!applyStatus(status, generation, false)) {
        co_return std::nullopt;
    }
    co_return status;
}

QCoro::Task<std::optional<KorvixStatusMessage>> ZubKorvixService::requestStatusRefresh() {
    QPointer<ZubKorvixService> self(this);
    cancelTask(m_pendingRefreshTask);
    const TaskHandle task;
    m_pendingRefreshTask = task;
    co_await m_clock->sleep(coalescedRefreshDelay);
    if (!self || task.isCancelled()) {
        co_return std::nullopt;
    }
    co_return co_await refreshStatus(QStringLiteral("coalesced status refresh"), std::nullopt,
                                     task);
}

QCoro::Task<> ZubKorvixService::statusPollingLoop(TaskHandle task, quint64 generation) {
    QPointer<ZubKorvixService> self(this);
    // A failed initial poll is not counted.
    co_await refreshStatus(QStringLiteral("initial status poll"), generation, task);
    if (!self) {
        co_return;
    }
    for (;;) {
        if (task.isCancelled()) {
            co_return;
        }
        co_await m_clock->sleep(pollInterval);
        if (!self) {
            co_return;
        }
        if (task.isCancelled() || !isCurrent(generation) || !m_webSocket) {
            continue;
        }
        const std::optional<KorvixStatusMessage> status =
            co_await refreshStatus(QStringLiteral("status poll"), generation, task);
        if (!self) {
            co_return;
        }
        if (status) {
            m_consecutivePollFailures = 0;
            continue;
        }
        // A poll cut off by the stream closing under it counts too.
        ++m_consecutivePollFailures;
        if (m_consecutivePollFailures >= 3) {
            qCCritical(lcService).noquote()
                << QStringLiteral("status poll failed %1 times in a row; forcing reconnect")
                       .arg(m_consecutivePollFailures);
            handleDisconnect(DisconnectCause::statusPollTimedOut, generation);
            m_consecutivePollFailures = 0;
        }
    }
}

QCoro::Task<> ZubKorvixService::refreshAfterControlAck(quint64 generation) {
    if (!isCurrent(generation)) {
        co_return;
    }
    co_await refreshStatus(QStringLiteral("status refresh after control ack"), generation);
}
