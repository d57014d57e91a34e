/*
 * Plays the Korvix host with an HttpResponder in front and a QWebSocketServer behind it. handle()
 * answers HTTP requests from the test's handler or the built-in routes. An upgrade on a stream
 * path gets no reply, so its socket reaches handOverToWebSockets and then the WebSocket server.
 * adoptWebSockets wraps each accepted socket in a Stream tied to the TCP socket under it. Sends
 * walk m_streams through forEachStream, and forgetStream moves a finished stream's StreamClosure
 * into m_closures. Control acknowledgements come from the responder's replyChosen and answerSent
 * signals.
 */
#include "FakeKorvixPeer.h"

#include "FakeKorvixSocket.h"
#include "StatusFixtures.h"
#include "platform/Clock.h"

#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <algorithm>

// One accepted WebSocket. Its id is never reused, which lets forEachStream find it again after an
// action has erased other streams. The QPointers turn null when their socket is deleted.
struct FakeKorvixPeer::Stream {
    int id = 0;
    QString path;
    QPointer<QWebSocket> socket;
    QPointer<FakeKorvixSocket> tcp;
    QList<QMetaObject::Connection> links; // to the TCP socket's frame signals
    StreamClosure closure;
};

FakeKorvixPeer::FakeKorvixPeer(QObject* parent)
    : QObject(parent), m_webSockets(new QWebSocketServer(QStringLiteral("Korvix"),
                                                         QWebSocketServer::NonSecureMode, this)),
      m_statusDocument(StatusFixture{}.toJson()), m_discoveryDocument(discoveryDocumentFixture()) {
    // Every connection is a FakeKorvixSocket, so its WebSocket frames can be followed.
    m_http.setSocketFactory([] { return new FakeKorvixSocket; });
    m_http.setRequestHandler([this](const RecordedRequest& request) { return handle(request); });
    // Gets the sockets whose opening handle() left without a reply.
    m_http.setUpgradeHandler([this](QTcpSocket* socket) { handOverToWebSockets(socket); });
    connect(&m_http, &HttpResponder::requestReceived, this, &FakeKorvixPeer::requestReceived);
    // Both signals call acknowledge, but it acts only when the moment matches m_ackTiming. So a
    // request is acknowledged at most once, and never when the timing is never.
    connect(&m_http, &HttpResponder::replyChosen, this,
            [this](const RecordedRequest& request, const FakeReply& reply) {
                acknowledge(request, reply, AckTiming::beforeReply);
            });
    connect(&m_http, &HttpResponder::answerSent, this,
            [this](const RecordedRequest& request, const FakeReply& reply) {
                acknowledge(request, reply, AckTiming::afterReply);
            });
    connect(m_webSockets, &QWebSocketServer::newConnection, this, &FakeKorvixPeer::adoptWebSockets);
}

// Streams are closed directly here, not through forgetStream, so no StreamClosure is recorded and
// streamDisconnected is not emitted.
FakeKorvixPeer::~FakeKorvixPeer() {
    // The WebSockets go before the TCP sockets under them (which the HTTP server, destroyed
    // next, owns), and none of them reports back to this half-destroyed peer.
    for (const auto& stream : m_streams) {
        if (stream->socket) {
            stream->socket->disconnect(this);
            stream->socket->abort();
            delete stream->socket;
        }
    }
    m_streams.clear();
}

bool FakeKorvixPeer::listen(const QHostAddress& address, quint16 port) {
    return m_http.listen(address, port);
}

void FakeKorvixPeer::close() {
    // Streams and HTTP connections are dropped before listening stops.
    dropAllConnections();
    m_http.close();
}

bool FakeKorvixPeer::isListening() const {
    return m_http.isListening();
}

QHostAddress FakeKorvixPeer::address() const {
    return m_http.address();
}

QString FakeKorvixPeer::host() const {
    return m_http.address().toString();
}

quint16 FakeKorvixPeer::port() const {
    return m_http.port();
}

QUrl FakeKorvixPeer::url(const QString& path) const {
    return m_http.url(path);
}

QStringList FakeKorvixPeer::requestPaths() const {
    QStringList paths;
    for (const RecordedRequest& request : m_http.requests()) {
        paths.append(request.path);
    }
    return paths;
}

void FakeKorvixPeer::setReply(const QString& path, FakeReply reply) {
    m_http.setReply(path, std::move(reply));
}

void FakeKorvixPeer::queueReply(const QString& path, FakeReply reply) {
    m_http.queueReply(path, std::move(reply));
}

void FakeKorvixPeer::clearReply(const QString& path) {
    m_http.clearReply(path);
}

// A handler that returns nullopt hands the request on. For example, an upgrade to an unknown path
// then gets a 404, and an upgrade to a stream path gets no reply at all.
std::optional<FakeReply> FakeKorvixPeer::handle(const RecordedRequest& request) {
    if (m_handler) {
        if (std::optional<FakeReply> reply = m_handler(request)) {
            return reply;
        }
    }
    if (request.upgrade) {
        // Nothing for a stream opening: the HTTP server hands it over to the WebSockets.
        return korvixpath::isStreamPath(request.path)
                   ? std::nullopt
                   : std::optional(FakeReply::error(
                         404, "not_found", QStringLiteral("no stream at ") + request.path));
    }
    return builtInReply(request);
}

// Routes by path, then by method. A POST to the health path gives 405, and a GET to a stream path
// gives 426. A path matching no route gives 404.
FakeReply FakeKorvixPeer::builtInReply(const RecordedRequest& request) const {
    const QString& path = request.path;
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    const auto methodNotAllowed = [&] {
        return FakeReply::error(405, "method_not_allowed", QString::fromLatin1(request.method));
    };
    if (path == QLatin1String(korvixpath::health)) {
        return get ? FakeReply::json(healthFixture()) : methodNotAllowed();
    }
    if (path == QLatin1String(korvixpath::discover)) {
        return get ? FakeReply::json(m_discoveryDocument) : methodNotAllowed();
    }
    if (path == QLatin1String(korvixpath::status)) {
        return get ? FakeReply::json(m_statusDocument) : methodNotAllowed();
    }
    if (path == QLatin1String(korvixpath::timerStart) && post) {
        // The timer, started now for the length asked for.
        std::optional<qint64> durationMs;
        // A body that is not JSON, or has no usable duration_ms, leaves durationMs empty.
        try {
            durationMs = jsonread::Object(request.json()).optional<qint64>("duration_ms");
        } catch (const DecodingError&) {
            // Refused below, as a body without a duration is.
        }
        if (!durationMs) {
            return FakeReply::error(400, "invalid_body",
                                    QStringLiteral("\"duration_ms\" is required"));
        }
        // Example: {"duration_ms":30000} gives a timer that starts now with 30000 ms of 30000
        // left.
        return FakeReply::json(
            timerStateFixture(Clock::shared()->nowMs(), *durationMs, *durationMs));
    }
    // Control paths other than the timer start get {"ok":true} for a POST and 405 for anything
    // else.
    if (korvixpath::isControlPath(path)) {
        Json ok = Json::object();
        ok["ok"] = true;
        return post ? FakeReply::json(ok) : methodNotAllowed();
    }
    if (korvixpath::isStreamPath(path)) {
        return FakeReply::error(426, "upgrade_required", path);
    }
    return FakeReply::error(404, "not_found", QStringLiteral("no route for ") + path);
}

// The delay is read only for afterReply. beforeReply and never ignore it.
void FakeKorvixPeer::setControlAckTiming(AckTiming timing, std::chrono::milliseconds delay) {
    m_ackTiming = timing;
    m_ackDelay = delay;
}

void FakeKorvixPeer::acknowledge(const RecordedRequest& request, const FakeReply& reply,
                                 AckTiming moment) {
    // Only 2xx answers on control paths are acknowledged. A 404, a hang or a dropped connection
    // (an action other than Answer) sends nothing.
    if (m_ackTiming != moment || reply.action != FakeReply::Action::Answer || reply.status < 200 ||
        reply.status >= 300 || !korvixpath::isControlPath(request.path)) {
        return;
    }
    if (moment == AckTiming::afterReply && m_ackDelay.count() > 0) {
        // The request is copied into the lambda, because the reference does not outlive this call.
        // A timer whose context object is destroyed never fires, so a peer deleted during the
        // delay sends nothing.
        QTimer::singleShot(m_ackDelay, this, [this, request] { sendAcknowledgement(request); });
        return;
    }
    sendAcknowledgement(request);
}

// The timestamp is taken when the frame goes out, so a delayed acknowledgement carries the later
// time. controlAcknowledged is emitted even when no status stream is open to carry it.
void FakeKorvixPeer::sendAcknowledgement(const RecordedRequest& request) {
    sendControlAck(controlAckFor(request, Clock::shared()->nowMs()));
    emit controlAcknowledged(request);
}

// Checked in order: a device action named by the path, the timer start, markers, a string
// "command" in a JSON body, and finally the word "command". Example: a body {"command":"pause"} on
// another path gives "pause".
QString FakeKorvixPeer::controlCommandFor(const RecordedRequest& request) {
    if (const std::optional<QString> action = korvixpath::deviceActionOfPath(request.path)) {
        return *action;
    }
    if (request.path == QLatin1String(korvixpath::timerStart)) {
        return QStringLiteral("timer_start");
    }
    if (request.path == QLatin1String(korvixpath::markers)) {
        return QStringLiteral("marker");
    }
    try {
        const Json body = request.json();
        if (body.is_object() && body.contains("command") && body["command"].is_string()) {
            return QString::fromStdString(body["command"].get<std::string>());
        }
    } catch (const DecodingError&) {
        // A body that is not JSON names no command; the path's word stands in.
    }
    return QStringLiteral("command");
}

// A missing X-Source header becomes "unknown". request_id is set only when X-Request-Id was sent.
Json FakeKorvixPeer::controlAckFor(const RecordedRequest& request, qint64 tsMs) {
    ControlAckFixture ack;
    ack.command = controlCommandFor(request);
    ack.deviceId = korvixpath::deviceIdOfPath(request.path);
    const QByteArray source = request.header("X-Source");
    ack.source = source.isEmpty() ? QStringLiteral("unknown") : QString::fromUtf8(source);
    if (request.hasHeader("X-Request-Id")) {
        ack.requestId = QString::fromUtf8(request.header("X-Request-Id"));
    }
    ack.tsMs = tsMs;
    try {
        const Json body = request.json();
        if (body.is_object()) {
            // A device id taken from the path wins. The body's device_id fills in only when the
            // path gave none and the value is an integer.
            if (!ack.deviceId && body.contains("device_id") &&
                body["device_id"].is_number_integer()) {
                ack.deviceId = body["device_id"].get<qint64>();
            }
            if (body.contains("client") && body["client"].is_object()) {
                ack.client = body["client"];
            }
            if (body.contains("value") && body["value"].is_object()) {
                ack.value = body["value"];
            }
        }
    } catch (const DecodingError&) {
        // Korvix acknowledges what it was sent; a body it cannot read adds nothing to the frame.
    }
    return ack.toJson();
}

// --- streams -----------------------------------------------------------------------------------

void FakeKorvixPeer::handOverToWebSockets(QTcpSocket* socket) {
    // This cast holds because the socket factory set in the constructor makes every connection a
    // FakeKorvixSocket.
    auto* korvixSocket = static_cast<FakeKorvixSocket*>(socket);
    // Sockets handed over later take the current ping setting here. Sockets already handed over
    // get it from setAnswersPings.
    korvixSocket->setDropsPongs(!m_answersPings);
    korvixSocket->expectWebSocketHandshake();
    // Entries whose socket is gone are pruned here, so the list holds only live connections.
    m_handedOver.removeAll(nullptr);
    m_handedOver.append(korvixSocket);
    m_webSockets->handleConnection(korvixSocket);
}

void FakeKorvixPeer::adoptWebSockets() {
    // Drains every pending connection, because one newConnection signal may stand for several.
    while (m_webSockets->hasPendingConnections()) {
        QWebSocket* socket = m_webSockets->nextPendingConnection();
        // Parenting the socket to the peer deletes it with the peer if no forgetStream has run.
        socket->setParent(this);
        auto stream = std::make_unique<Stream>();
        stream->id = m_nextStreamId++;
        stream->path = socket->requestUrl().path();
        stream->socket = socket;
        stream->closure.path = stream->path;
        // The TCP socket under it is the handed-over connection with the same client port.
        for (const QPointer<FakeKorvixSocket>& tcp : std::as_const(m_handedOver)) {
            if (tcp && tcp->peerPort() == socket->peerPort() &&
                tcp->peerAddress() == socket->peerAddress()) {
                stream->tcp = tcp;
            }
        }
        Stream* raw = stream.get();
        const QString path = stream->path;
        // A stream with no matching TCP socket counts no pings and never records an appCloseCode.
        if (stream->tcp) {
            FakeKorvixSocket* tcp = stream->tcp;
            stream->links.append(
                connect(tcp, &FakeKorvixSocket::pongWritten, this, [this, path](bool) {
                    ++m_pings[path];
                    emit pingReceived(path);
                }));
            // QWebSocket answers a close frame with one carrying the same code; so a close frame
            // this side writes while the connection is up, without the peer having started a
            // close, is that answer and names the app's code. One written on a connection that
            // is already going down answers nothing.
            stream->links.append(
                connect(tcp, &FakeKorvixSocket::closeFrameWritten, this, [raw](int code) {
                    if (!raw->closure.peerCloseCode && !raw->closure.abortedByPeer) {
                        raw->closure.appCloseCode = code;
                    }
                }));
        }
        // raw stays valid until forgetStream erases its unique_ptr from m_streams.
        connect(socket, &QWebSocket::disconnected, this, [this, raw] { forgetStream(raw); });
        m_streams.push_back(std::move(stream));
        emit streamConnected(path);
    }
}

// Returns early for a stream already forgotten. The closure is copied first because erase destroys
// the Stream.
void FakeKorvixPeer::forgetStream(Stream* stream) {
    const auto it = std::find_if(m_streams.begin(), m_streams.end(),
                                 [stream](const auto& s) { return s.get() == stream; });
    if (it == m_streams.end()) {
        return;
    }
    const StreamClosure closure = stream->closure;
    // Cutting the links keeps later frame signals of the TCP socket from writing into the freed
    // Stream.
    for (const QMetaObject::Connection& link : stream->links) {
        disconnect(link);
    }
    if (stream->socket) {
        stream->socket->disconnect(this);
        // deleteLater, because this runs inside the socket's own disconnected signal.
        stream->socket->deleteLater();
    }
    m_streams.erase(it);
    m_closures.append(closure);
    emit streamDisconnected(closure);
}

int FakeKorvixPeer::forEachStream(const QString& path, const std::function<void(Stream&)>& action) {
    // The action may end streams (and so remove them); walk a list of ids taken beforehand.
    QList<int> ids;
    for (const auto& stream : m_streams) {
        // Only streams whose socket is still connected are acted on. The call returns how many the
        // action reached, 0 when none matched.
        if (stream->path == path && stream->socket &&
            stream->socket->state() == QAbstractSocket::ConnectedState) {
            ids.append(stream->id);
        }
    }
    int reached = 0;
    for (int id : ids) {
        const auto it = std::find_if(m_streams.begin(), m_streams.end(),
                                     [id](const auto& s) { return s->id == id; });
        if (it != m_streams.end() && (*it)->socket) {
            action(**it);
            ++reached;
        }
    }
    return reached;
}

// Uses the same filter as forEachStream, so the count equals what a send to the path would reach.
int FakeKorvixPeer::streamCount(const QString& path) const {
    return static_cast<int>(std::count_if(m_streams.begin(), m_streams.end(), [&](const auto& s) {
        return s->path == path && s->socket &&
               s->socket->state() == QAbstractSocket::ConnectedState;
    }));
}

int FakeKorvixPeer::sendText(const QString& path, const QString& text) {
    return forEachStream(path, [&](Stream& stream) { stream.socket->sendTextMessage(text); });
}

int FakeKorvixPeer::sendBinary(const QString& path, const QByteArray& data) {
    return forEachStream(path, [&](Stream& stream) { stream.socket->sendBinaryMessage(data); });
}

int FakeKorvixPeer::sendStatus(const Json& document) {
    // Status documents and control acknowledgements share the status stream.
    return sendText(QString::fromLatin1(korvixpath::statusStream),
                    QString::fromUtf8(fixtureBytes(document)));
}

int FakeKorvixPeer::sendControlAck(const Json& acknowledgement) {
    return sendText(QString::fromLatin1(korvixpath::statusStream),
                    QString::fromUtf8(fixtureBytes(acknowledgement)));
}

int FakeKorvixPeer::sendRecordingStatus(const Json& frame) {
    return sendText(QString::fromLatin1(korvixpath::recordingStream),
                    QString::fromUtf8(fixtureBytes(frame)));
}

int FakeKorvixPeer::setOutgoingFrameSize(const QString& path, quint64 bytes) {
    return forEachStream(path, [&](Stream& stream) { stream.socket->setOutgoingFrameSize(bytes); });
}

int FakeKorvixPeer::closeStreams(const QString& path, int code, const QString& reason) {
    return forEachStream(path, [&](Stream& stream) {
        // The code is set before close() writes the frame. The closeFrameWritten link then sees a
        // close the peer started and does not take the answering frame for the app's code.
        stream.closure.peerCloseCode = code;
        stream.socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
    });
}

int FakeKorvixPeer::abortStreams(const QString& path) {
    return forEachStream(path, [](Stream& stream) {
        // The flag is set before abort(), so the closure that forgetStream records already marks
        // the abort.
        stream.closure.abortedByPeer = true;
        stream.socket->abort();
    });
}

void FakeKorvixPeer::dropAllConnections() {
    // The QPointers are gathered first because abort() can emit disconnected, and forgetStream
    // would then erase from m_streams during the loop. A socket already deleted turns its QPointer
    // null and is skipped.
    QList<QPointer<QWebSocket>> streams;
    for (const auto& stream : m_streams) {
        stream->closure.abortedByPeer = true;
        streams.append(stream->socket);
    }
    for (const QPointer<QWebSocket>& socket : streams) {
        if (socket) {
            socket->abort();
        }
    }
    m_http.dropAllConnections();
}

void FakeKorvixPeer::setAnswersPings(bool answers) {
    // Saved for sockets handed over later. The sockets already handed over change at once.
    m_answersPings = answers;
    for (const QPointer<FakeKorvixSocket>& socket : std::as_const(m_handedOver)) {
        if (socket) {
            socket->setDropsPongs(!answers);
        }
    }
}
