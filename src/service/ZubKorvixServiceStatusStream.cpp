// The status stream with its ping, the acceptance of status documents, and the status GET in its
// three uses: the poll beside the stream, named refreshes and the coalesced refresh.

#include "service/ZubKorvixService.h"

#include "platform/Clock.h"
#include "protocol/KorvixClient.h"
#include "service/ControlAcknowledgements.h"
#include "service/DocumentReader.h"
#include "service/KorvixHttp.h"
#include "service/KorvixLink.h"
#include "service/KorvixStream.h"
#include "service/ServiceLogging.h"

namespace {

const QString statusStreamPath = QStringLiteral("/v1/stream");
const QString statusKind = QStringLiteral("ingress.status");
constexpr qsizetype loggedFrameLength = 300;

} // namespace

void ZubKorvixService::openStreams(quint64 generation) {
    if (!m_link->isCurrent(generation)) {
        return;
    }
    const std::optional<QUrl> url =
        KorvixLink::webSocketURL(m_link->activeHost(), statusStreamPath);
    if (!url) {
        m_link->fail(DisconnectCause::noHostsConfigured, generation);
        return;
    }
    closeStreams(1000);
    m_link->setState(ConnectionState::connecting());

    // Whether a frame is a status (which a newer one may replace before it is read) is seen on
    // the stream's own thread: the look goes over the whole frame, megabytes in a large study.
    KorvixStream::MessageCheck statusFrames;
    statusFrames.text = [](QStringView text) {
        return isStatusFrame(text);
    };
    statusFrames.binary = [](QByteArrayView data) {
        return isStatusFrame(data);
    };
    auto* stream = new KorvixStream(this, std::move(statusFrames));
    m_statusStream = stream;
    // A frame of a stream that is no longer the current one is not for this connection.
    const auto isLive = [this, stream, generation] {
        return m_link->isCurrent(generation) && stream == m_statusStream;
    };
    QObject::connect(
        stream, &KorvixStream::textReceived, this,
        [this, isLive, generation](const QString& text, bool isStatus) {
            if (!isLive()) {
                return;
            }
            // Frames carry wearer names and participant codes.
            if (lcService().isDebugEnabled()) {
                qCDebug(lcService).noquote()
                    << QStringLiteral("WS <- %1")
                           .arg(Log::privateValue(text.left(loggedFrameLength)));
            }
            readStatusFrame(
                frameReading(isStatus, [text] { return readStatusStreamFrame(text.toUtf8()); }),
                m_statusStream, generation);
        });
    QObject::connect(
        stream, &KorvixStream::binaryReceived, this,
        [this, isLive, generation](const QByteArray& data, bool isStatus) {
            if (isLive()) {
                readStatusFrame(
                    frameReading(isStatus, [data] { return readStatusStreamFrame(data); }),
                    m_statusStream, generation);
            }
        });
    QObject::connect(
        stream, &KorvixStream::failed, this,
        [this, isLive, generation](const QString& description) {
            qCCritical(lcService).noquote()
                << QStringLiteral("WebSocket receive failed error=%1").arg(description);
            if (isLive()) {
                m_link->fail(DisconnectCause::webSocketReceiveFailed, generation);
            }
        });
    stream->open(*url);
    qCInfo(lcService).noquote()
        << QStringLiteral("WebSocket opening -> %1").arg(Log::bounded(url->toString()));

    cancelTask(m_statusPollingTask);
    const TaskHandle poll;
    m_statusPollingTask = poll;
    statusPollingLoop(poll, generation);

    cancelTask(m_pingTask);
    const TaskHandle ping;
    m_pingTask = ping;
    pingLoop(ping, generation);

    m_recordingBackoff.reset();
    openRecordingStream(generation);
}

std::function<StatusStreamFrame()>
ZubKorvixService::frameReading(bool isStatus, std::function<StatusStreamFrame()> read) {
    const quint64 number = ++m_arrivedFrames;
    if (!isStatus) {
        return read;
    }
    m_newestStatusFrame->store(number);
    return [number, newest = m_newestStatusFrame, read = std::move(read)] {
        if (newest->load() != number) {
            StatusStreamFrame dropped;
            dropped.content = StatusStreamFrame::Content::superseded;
            return dropped;
        }
        return read();
    };
}

QCoro::Task<> ZubKorvixService::readStatusFrame(std::function<StatusStreamFrame()> read,
                                                QPointer<KorvixStream> stream, quint64 generation) {
    const QPointer<ZubKorvixService> self(this);
    // Read off the event loop: the status of a large study takes long to parse. The reader keeps
    // the frames in the order they came, so acknowledgements and statuses are handled in order.
    QCoro::Task<std::optional<StatusStreamFrame>> reading =
        m_reader->read<StatusStreamFrame>(std::move(read));
    std::optional<StatusStreamFrame> frame = co_await std::move(reading);
    // A frame of a stream closed meanwhile is not for this connection.
    if (!self || !frame || !stream || stream != m_statusStream || !m_link->isCurrent(generation)) {
        co_return;
    }
    handleStatusFrame(std::move(*frame), generation);
}

void ZubKorvixService::handleStatusFrame(StatusStreamFrame frame, quint64 generation) {
    switch (frame.content) {
    case StatusStreamFrame::Content::unreadable:
        qCCritical(lcService).noquote() << QStringLiteral("WebSocket frame was not valid JSON");
        if (!m_hasLiveStatusSnapshot) {
            m_link->fail(DisconnectCause::unexpectedWebSocketPayload, generation);
        }
        return;
    case StatusStreamFrame::Content::status:
        if (!frame.status) {
            qCCritical(lcService).noquote() << QStringLiteral("status decode failed error=%1")
                                                   .arg(Log::privateValue(frame.error));
            if (!m_hasLiveStatusSnapshot) {
                m_link->fail(DisconnectCause::unexpectedWebSocketPayload, generation);
            }
            return;
        }
        // Set before the acceptance check: a frame that is rejected as stale still shows that
        // the stream delivers.
        m_hasLiveStatusSnapshot = true;
        // Only now has the host proved itself: the next failure backs off from the start.
        m_link->noteStatusDelivered();
        applyStatus(std::move(*frame.status), generation, true);
        if (m_hasAuthoritativeStatus && m_link->isCurrent(generation)) {
            m_link->setState(ConnectionState::connected());
        }
        return;
    case StatusStreamFrame::Content::controlAck:
        if (frame.controlAck) {
            const KorvixControlAck& a = *frame.controlAck;
            qCInfo(lcService).noquote()
                << QStringLiteral("control ack command=%1 device=%2 source=%3 request=%4")
                       .arg(Log::bounded(a.command),
                            a.deviceId ? QString::number(*a.deviceId) : QStringLiteral("none"),
                            Log::bounded(a.source),
                            Log::bounded(a.requestId.value_or(QStringLiteral("none"))));
            // The waiter resumes right here and may end the service.
            const QPointer<ZubKorvixService> self(this);
            m_acknowledgements->deliver(a);
            if (!self) {
                return;
            }
        }
        // Every acknowledgement frame, readable or not, gets a refresh of its own.
        refreshAfterControlAck(generation);
        return;
    case StatusStreamFrame::Content::other:
        return; // not for this app
    case StatusStreamFrame::Content::superseded:
        return; // a newer status is on its way
    }
}

bool ZubKorvixService::applyStatus(KorvixStatusMessage status, std::optional<quint64> generation,
                                   bool live) {
    if (generation && !m_link->isCurrent(*generation)) {
        return false;
    }
    if (status.kind != statusKind) {
        qCCritical(lcService).noquote()
            << QStringLiteral("ignored unexpected status kind=%1").arg(Log::bounded(status.kind));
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
    // Connected needs a live status stream as well: after a disconnect both flags are still
    // set, and a refresh accepted then must not reopen the gate for control requests.
    if (m_hasAuthoritativeStatus && m_hasLiveStatusSnapshot && m_statusStream) {
        m_link->setState(ConnectionState::connected());
    }
    return true;
}

QCoro::Task<> ZubKorvixService::pingLoop(TaskHandle task, quint64 generation) {
    const QPointer<ZubKorvixService> self(this);
    for (;;) {
        if (task.isCancelled()) {
            co_return;
        }
        co_await m_clock->sleep(pingInterval);
        if (!self) {
            co_return;
        }
        if (task.isCancelled() || !m_link->isCurrent(generation) ||
            connectionState().kind() != ConnectionState::Kind::connected || !m_statusStream) {
            continue;
        }
        const std::optional<QString> failure = co_await m_statusStream->ping(m_clock, pongTimeout);
        if (!self || task.isCancelled()) {
            co_return; // the stream was closed under the ping
        }
        if (failure) {
            qCCritical(lcService).noquote()
                << QStringLiteral("WebSocket ping failed error=%1").arg(Log::bounded(*failure));
            m_link->fail(DisconnectCause::webSocketPingFailed, generation);
            co_return;
        }
    }
}

QCoro::Task<std::optional<KorvixStatusMessage>>
ZubKorvixService::refreshStatus(QString reason, std::optional<quint64> generation,
                                TaskHandle task) {
    const QPointer<ZubKorvixService> self(this);
    std::optional<QUrl> url = KorvixLink::baseURL(m_link->activeHost());
    RequestResult<KorvixStatusMessage> fetched =
        RequestError::korvix(KorvixError::invalidResponse());
    if (url) {
        url->setPath(QStringLiteral("/v1/control/status"));
        HttpHeaders headers;
        headers.append({QByteArray(korvixSourceHeader), QByteArray(korvixSource)});
        headers.append(
            {QByteArrayLiteral("X-Korvix-API-Version"), m_link->negotiatedAPIVersion().toUtf8()});
        headers.append({QByteArrayLiteral("X-Request-Id"), nextRequestId().toUtf8()});
        const DocumentDecoder<KorvixStatusMessage> decode =
            [reading = m_fetchedStatusReading](const QByteArray& bytes) {
                return (*reading)(bytes);
            };
        fetched = co_await getDocument<KorvixStatusMessage>(
            m_network, m_clock, *url, std::move(headers), task, m_reader, decode);
        if (!self) {
            co_return std::nullopt;
        }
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
    const QPointer<ZubKorvixService> self(this);
    cancelTask(m_pendingRefreshTask);
    const TaskHandle task;
    m_pendingRefreshTask = task;
    co_await m_clock->sleep(coalescedRefreshDelay);
    if (!self || task.isCancelled()) {
        co_return std::nullopt;
    }
    const QString reason = QStringLiteral("coalesced status refresh");
    co_return co_await refreshStatus(reason, std::nullopt, task);
}

QCoro::Task<> ZubKorvixService::statusPollingLoop(TaskHandle task, quint64 generation) {
    const QPointer<ZubKorvixService> self(this);
    // A failed initial poll is not counted.
    const QString initialReason = QStringLiteral("initial status poll");
    co_await refreshStatus(initialReason, generation, task);
    if (!self) {
        co_return;
    }
    const QString reason = QStringLiteral("status poll");
    for (;;) {
        if (task.isCancelled()) {
            co_return;
        }
        co_await m_clock->sleep(pollInterval);
        if (!self) {
            co_return;
        }
        if (task.isCancelled() || !m_link->isCurrent(generation) || !m_statusStream) {
            continue;
        }
        const std::optional<KorvixStatusMessage> status =
            co_await refreshStatus(reason, generation, task);
        if (!self) {
            co_return;
        }
        if (status) {
            m_consecutivePollFailures = 0;
            continue;
        }
        // A poll cut off by the stream closing under it counts too.
        ++m_consecutivePollFailures;
        if (task.isCancelled()) {
            // Whoever cancelled it has already closed the connection with a cause of its own.
            co_return;
        }
        if (m_consecutivePollFailures >= 3) {
            qCCritical(lcService).noquote()
                << QStringLiteral("status poll failed %1 times in a row; forcing reconnect")
                       .arg(m_consecutivePollFailures);
            m_link->fail(DisconnectCause::statusPollTimedOut, generation);
            m_consecutivePollFailures = 0;
        }
    }
}

QCoro::Task<> ZubKorvixService::refreshAfterControlAck(quint64 generation) {
    if (!m_link->isCurrent(generation)) {
        co_return;
    }
    const QString reason = QStringLiteral("status refresh after control ack");
    const TaskHandle task;
    co_await refreshStatus(reason, generation, task);
}

QCoro::Task<std::optional<KorvixStatusMessage>> ZubKorvixService::lookUpStatus(QString reason,
                                                                               TaskHandle task) {
    const QPointer<ZubKorvixService> self(this);
    std::optional<KorvixStatusMessage> status =
        co_await refreshStatus(std::move(reason), std::nullopt, task);
    if (!self) {
        co_return std::nullopt;
    }
    if (!status) {
        status = m_currentStatus;
    }
    co_return status;
}
