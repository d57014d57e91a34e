#include "FakeKorvixPeer.h"

#include "FakeKorvixSocket.h"
#include "HttpWire.h"
#include "StatusFixtures.h"
#include "platform/Clock.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <algorithm>

namespace {

constexpr qsizetype maxHeadBytes = 64 * 1024;
constexpr qint64 maxBodyBytes = 32 * 1024 * 1024;

const QRegularExpression& deviceControlPattern() {
    static const QRegularExpression pattern(QStringLiteral(
        "^/v1/control/devices/(-?\\d+)/(wearer|stage|notes|recording|questionnaire_status|"
        "questionnaire)$"));
    return pattern;
}

bool isStreamPath(const QString& path) {
    return path == QLatin1String(korvixpath::statusStream) ||
           path == QLatin1String(korvixpath::recordingStream);
}

} // namespace

// --- paths -------------------------------------------------------------------------------------

QString korvixpath::deviceControlPath(qint64 deviceId, const QString& action) {
    return QStringLiteral("/v1/control/devices/%1/%2").arg(deviceId).arg(action);
}

bool korvixpath::isControlPath(const QString& path) {
    return deviceControlPattern().match(path).hasMatch() || path == QLatin1String(command) ||
           path == QLatin1String(timerStart) || path == QLatin1String(markers);
}

std::optional<qint64> korvixpath::deviceIdOfPath(const QString& path) {
    const QRegularExpressionMatch match = deviceControlPattern().match(path);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 id = match.captured(1).toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

// --- recorded requests and replies -------------------------------------------------------------

QByteArray RecordedRequest::header(QByteArrayView name) const {
    return httpwire::headerValue(headers, name);
}

bool RecordedRequest::hasHeader(QByteArrayView name) const {
    return httpwire::hasHeader(headers, name);
}

QList<QByteArray> RecordedRequest::headerNames() const {
    QList<QByteArray> names;
    for (const auto& header : headers) {
        names.append(header.first);
    }
    return names;
}

Json RecordedRequest::json() const {
    return parseJson(body);
}

FakeReply FakeReply::json(const Json& document, int status) {
    FakeReply reply;
    reply.status = status;
    reply.body = fixtureBytes(document);
    return reply;
}

FakeReply FakeReply::error(int status, const char* error, const QString& message) {
    Json body = Json::object();
    body["error"] = error;
    body["message"] = message.toStdString();
    return json(body, status);
}

FakeReply FakeReply::raw(int status, QByteArray body, QByteArray contentType) {
    FakeReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    return reply;
}

FakeReply FakeReply::hang() {
    FakeReply reply;
    reply.action = Action::Hang;
    return reply;
}

FakeReply FakeReply::drop() {
    FakeReply reply;
    reply.action = Action::Drop;
    return reply;
}

FakeReply FakeReply::after(std::chrono::milliseconds wait) const {
    FakeReply reply = *this;
    reply.delay = wait;
    return reply;
}

// --- the peer ----------------------------------------------------------------------------------

namespace {

// Makes every accepted connection a FakeKorvixSocket, so its WebSocket frames can be followed.
class FakeKorvixServer final : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new FakeKorvixSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        addPendingConnection(socket);
    }
};

} // namespace

struct FakeKorvixPeer::Connection {
    int id = 0;
    QPointer<FakeKorvixSocket> socket;
    QMetaObject::Connection readyRead;
    bool busy = false;       // a reply is on its way (delayed) or never comes (hang)
    bool handedOver = false; // now a WebSocket
};

struct FakeKorvixPeer::Stream {
    int id = 0;
    QString path;
    QPointer<QWebSocket> socket;
    QPointer<FakeKorvixSocket> tcp;
    QList<QMetaObject::Connection> links; // to the TCP socket's frame signals
    StreamClosure closure;
};

FakeKorvixPeer::FakeKorvixPeer(QObject* parent)
    : QObject(parent), m_server(new FakeKorvixServer(this)),
      m_webSockets(
          new QWebSocketServer(QStringLiteral("Korvix"), QWebSocketServer::NonSecureMode, this)),
      m_statusDocument(StatusFixture{}.toJson()), m_discoveryDocument(discoveryDocumentFixture()) {
    connect(m_server, &QTcpServer::newConnection, this, &FakeKorvixPeer::acceptConnections);
    connect(m_webSockets, &QWebSocketServer::newConnection, this, &FakeKorvixPeer::adoptWebSockets);
}

FakeKorvixPeer::~FakeKorvixPeer() {
    // Sockets go before the servers, WebSockets before the TCP sockets under them, and none of
    // them reports back to this half-destroyed peer.
    for (const auto& stream : m_streams) {
        if (stream->socket) {
            stream->socket->disconnect(this);
            stream->socket->abort();
            delete stream->socket;
        }
    }
    m_streams.clear();
    for (const auto& connection : m_connections) {
        if (connection->socket) {
            connection->socket->disconnect(this);
            connection->socket->abort();
            delete connection->socket;
        }
    }
    m_connections.clear();
}

bool FakeKorvixPeer::listen(const QHostAddress& address, quint16 port) {
    if (m_server->isListening()) {
        m_server->close();
    }
    return m_server->listen(address, port);
}

void FakeKorvixPeer::close() {
    m_server->close();
    dropAllConnections();
}

bool FakeKorvixPeer::isListening() const {
    return m_server->isListening();
}
QHostAddress FakeKorvixPeer::address() const {
    return m_server->serverAddress();
}
QString FakeKorvixPeer::host() const {
    return m_server->serverAddress().toString();
}
quint16 FakeKorvixPeer::port() const {
    return m_server->serverPort();
}

QUrl FakeKorvixPeer::url(const QString& path) const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host());
    url.setPort(port());
    url.setPath(path);
    return url;
}

QList<RecordedRequest> FakeKorvixPeer::requests(const QString& path) const {
    QList<RecordedRequest> matching;
    for (const RecordedRequest& request : m_requests) {
        if (request.path == path) {
            matching.append(request);
        }
    }
    return matching;
}

QStringList FakeKorvixPeer::requestPaths() const {
    QStringList paths;
    for (const RecordedRequest& request : m_requests) {
        paths.append(request.path);
    }
    return paths;
}

void FakeKorvixPeer::setReply(const QString& path, FakeReply reply) {
    m_standingReplies.insert(path, std::move(reply));
}

void FakeKorvixPeer::queueReply(const QString& path, FakeReply reply) {
    m_queuedReplies[path].append(std::move(reply));
}

void FakeKorvixPeer::clearReply(const QString& path) {
    m_standingReplies.remove(path);
    m_queuedReplies.remove(path);
}

void FakeKorvixPeer::acceptConnections() {
    while (m_server->hasPendingConnections()) {
        auto* socket = static_cast<FakeKorvixSocket*>(m_server->nextPendingConnection());
        auto connection = std::make_unique<Connection>();
        connection->id = m_nextConnectionId++;
        connection->socket = socket;
        socket->setDropsPongs(!m_answersPings);
        const int id = connection->id;
        connection->readyRead =
            connect(socket, &QTcpSocket::readyRead, this, [this, id] { serveConnection(id); });
        connect(socket, &QTcpSocket::disconnected, this,
                [this, socket] { forgetConnection(socket); });
        m_connections.push_back(std::move(connection));
        if (socket->bytesAvailable() > 0) {
            serveConnection(id);
        }
    }
}

FakeKorvixPeer::Connection* FakeKorvixPeer::findConnection(int id) const {
    for (const auto& c : m_connections) {
        if (c->id == id && c->socket) {
            return c.get();
        }
    }
    return nullptr;
}

void FakeKorvixPeer::serveConnection(int id) {
    // Any step below may end the connection (a drop, a slot of `requestReceived`), so it is
    // looked up again by its id after each of them.
    // Requests on one connection are answered one after the other; the next one is read only
    // once the previous one has been answered.
    for (Connection* c = findConnection(id); c != nullptr && !c->busy && !c->handedOver;
         c = findConnection(id)) {
        FakeKorvixSocket* socket = c->socket;
        const QByteArray pending = socket->peek(socket->bytesAvailable());
        const qsizetype headEnd = pending.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (pending.size() > maxHeadBytes) {
                writeReply(c, FakeReply::error(431, "header_too_large", {}), false);
            }
            return;
        }
        const std::optional<httpwire::RequestHead> head =
            httpwire::parseRequestHead(pending.left(headEnd));
        if (!head) {
            writeReply(c, FakeReply::error(400, "bad_request", QStringLiteral("unreadable head")),
                       false);
            return;
        }
        RecordedRequest request;
        request.method = head->method;
        request.path = head->path;
        request.target = head->target;
        request.headers = head->headers;
        request.connectionId = id;
        const qint64 headLength = headEnd + 4;

        if (request.header("Upgrade").toLower().contains("websocket")) {
            request.upgrade = true;
            m_requests.append(request);
            emit requestReceived(request);
            if ((c = findConnection(id)) == nullptr) {
                return;
            }
            std::optional<FakeReply> reply = scriptedReply(request);
            if (!reply && isStreamPath(request.path)) {
                handOverToWebSockets(c); // the WebSocket server reads the head itself
                return;
            }
            c->socket->skip(headLength);
            deliver(c, request,
                    reply ? *reply
                          : FakeReply::error(404, "not_found",
                                             QStringLiteral("no stream at ") + request.path),
                    false);
            return;
        }

        qint64 contentLength = 0;
        if (request.hasHeader("Content-Length")) {
            bool ok = false;
            contentLength = request.header("Content-Length").toLongLong(&ok);
            if (!ok || contentLength < 0) {
                writeReply(c, FakeReply::error(400, "bad_request", QStringLiteral("bad length")),
                           false);
                return;
            }
        } else if (request.hasHeader("Transfer-Encoding")) {
            writeReply(c, FakeReply::error(400, "bad_request", QStringLiteral("chunked body")),
                       false);
            return;
        }
        if (contentLength > maxBodyBytes) {
            writeReply(c, FakeReply::error(413, "too_large", {}), false);
            return;
        }
        if (pending.size() < headLength + contentLength) {
            return; // the body is still on its way
        }
        socket->skip(headLength);
        request.body = socket->read(contentLength);
        const bool keepAlive = !request.header("Connection").toLower().contains("close");

        m_requests.append(request);
        emit requestReceived(request);
        if ((c = findConnection(id)) == nullptr) {
            return;
        }
        std::optional<FakeReply> reply = scriptedReply(request);
        deliver(c, request, reply ? *reply : builtInReply(request), keepAlive);
    }
}

std::optional<FakeReply> FakeKorvixPeer::scriptedReply(const RecordedRequest& request) {
    auto queued = m_queuedReplies.find(request.path);
    if (queued != m_queuedReplies.end() && !queued->isEmpty()) {
        return queued->takeFirst();
    }
    auto standing = m_standingReplies.constFind(request.path);
    if (standing != m_standingReplies.constEnd()) {
        return *standing;
    }
    if (m_handler) {
        return m_handler(request);
    }
    return std::nullopt;
}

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
        try {
            durationMs = jsonread::Object(request.json()).optional<qint64>("duration_ms");
        } catch (const DecodingError&) {
            // Refused below, as a body without a duration is.
        }
        if (!durationMs) {
            return FakeReply::error(400, "invalid_body",
                                    QStringLiteral("\"duration_ms\" is required"));
        }
        return FakeReply::json(
            timerStateFixture(Clock::shared()->nowMs(), *durationMs, *durationMs));
    }
    if (korvixpath::isControlPath(path)) {
        Json ok = Json::object();
        ok["ok"] = true;
        return post ? FakeReply::json(ok) : methodNotAllowed();
    }
    if (isStreamPath(path)) {
        return FakeReply::error(426, "upgrade_required", path);
    }
    return FakeReply::error(404, "not_found", QStringLiteral("no route for ") + path);
}

void FakeKorvixPeer::deliver(Connection* connection, const RecordedRequest& request,
                             const FakeReply& reply, bool keepAlive) {
    const int id = connection->id;
    switch (reply.action) {
    case FakeReply::Action::Hang:
        connection->busy = true;
        return;
    case FakeReply::Action::Drop:
        if (reply.delay.count() <= 0) {
            connection->socket->abort();
            return;
        }
        connection->busy = true;
        QTimer::singleShot(reply.delay, this, [this, id] {
            if (Connection* c = findConnection(id)) {
                c->socket->abort();
            }
        });
        return;
    case FakeReply::Action::Answer:
        acknowledge(request, reply.status, AckTiming::beforeReply);
        if (reply.delay.count() <= 0) {
            writeReply(connection, reply, keepAlive);
            acknowledge(request, reply.status, AckTiming::afterReply);
            return;
        }
        connection->busy = true;
        QTimer::singleShot(reply.delay, this, [this, id, request, reply, keepAlive] {
            Connection* c = findConnection(id);
            if (c == nullptr) {
                return;
            }
            c->busy = false;
            writeReply(c, reply, keepAlive);
            acknowledge(request, reply.status, AckTiming::afterReply);
            serveConnection(id);
        });
        return;
    }
}

void FakeKorvixPeer::writeReply(Connection* connection, const FakeReply& reply, bool keepAlive) {
    httpwire::Headers headers;
    if (!reply.body.isEmpty() && !reply.contentType.isEmpty()) {
        headers.append({"Content-Type", reply.contentType});
    }
    headers.append({"Content-Length", QByteArray::number(reply.body.size())});
    headers.append({"Connection", QByteArray(keepAlive ? "keep-alive" : "close")});
    const QByteArray head = httpwire::responseHead(reply.status, headers) + "\r\n";
    connection->socket->write(head + reply.body);
    if (!keepAlive) {
        connection->busy = true; // nothing more is read from a connection that is closing
        connection->socket->disconnectFromHost();
    }
}

void FakeKorvixPeer::setControlAckTiming(AckTiming timing, std::chrono::milliseconds delay) {
    m_ackTiming = timing;
    m_ackDelay = delay;
}

void FakeKorvixPeer::acknowledge(const RecordedRequest& request, int status, AckTiming moment) {
    if (m_ackTiming != moment || status < 200 || status >= 300 ||
        !korvixpath::isControlPath(request.path)) {
        return;
    }
    if (moment == AckTiming::afterReply && m_ackDelay.count() > 0) {
        QTimer::singleShot(m_ackDelay, this, [this, request] { sendAcknowledgement(request); });
        return;
    }
    sendAcknowledgement(request);
}

void FakeKorvixPeer::sendAcknowledgement(const RecordedRequest& request) {
    sendControlAck(controlAckFor(request, Clock::shared()->nowMs()));
    emit controlAcknowledged(request);
}

QString FakeKorvixPeer::controlCommandFor(const RecordedRequest& request) {
    const QRegularExpressionMatch device = deviceControlPattern().match(request.path);
    if (device.hasMatch()) {
        return device.captured(2);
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

void FakeKorvixPeer::handOverToWebSockets(Connection* connection) {
    connection->handedOver = true;
    disconnect(connection->readyRead);
    connection->socket->setDropsPongs(!m_answersPings);
    connection->socket->expectWebSocketHandshake();
    m_webSockets->handleConnection(connection->socket);
}

void FakeKorvixPeer::adoptWebSockets() {
    while (m_webSockets->hasPendingConnections()) {
        QWebSocket* socket = m_webSockets->nextPendingConnection();
        socket->setParent(this);
        auto stream = std::make_unique<Stream>();
        stream->id = m_nextConnectionId++;
        stream->path = socket->requestUrl().path();
        stream->socket = socket;
        stream->closure.path = stream->path;
        // The TCP socket under it is the handed-over connection with the same client port.
        for (const auto& c : m_connections) {
            if (c->handedOver && c->socket && c->socket->peerPort() == socket->peerPort() &&
                c->socket->peerAddress() == socket->peerAddress()) {
                stream->tcp = c->socket;
            }
        }
        Stream* raw = stream.get();
        const QString path = stream->path;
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
                connect(tcp, &FakeKorvixSocket::closeFrameWritten, this, [raw, tcp](int code) {
                    if (!raw->closure.peerCloseCode && !raw->closure.abortedByPeer && true) {
                        raw->closure.appCloseCode = code;
                    }
                }));
        }
        connect(socket, &QWebSocket::disconnected, this, [this, raw] { forgetStream(raw); });
        m_streams.push_back(std::move(stream));
        emit streamConnected(path);
    }
}

void FakeKorvixPeer::forgetConnection(FakeKorvixSocket* socket) {
    const auto it = std::find_if(m_connections.begin(), m_connections.end(),
                                 [socket](const auto& c) { return c->socket == socket; });
    if (it == m_connections.end()) {
        return;
    }
    socket->disconnect(this);
    socket->deleteLater();
    m_connections.erase(it);
}

void FakeKorvixPeer::forgetStream(Stream* stream) {
    const auto it = std::find_if(m_streams.begin(), m_streams.end(),
                                 [stream](const auto& s) { return s.get() == stream; });
    if (it == m_streams.end()) {
        return;
    }
    const StreamClosure closure = stream->closure;
    for (const QMetaObject::Connection& link : stream->links) {
        disconnect(link);
    }
    if (stream->socket) {
        stream->socket->disconnect(this);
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

int FakeKorvixPeer::closeStreams(const QString& path, int code, const QString& reason) {
    return forEachStream(path, [&](Stream& stream) {
        stream.closure.peerCloseCode = code;
        stream.socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
    });
}

int FakeKorvixPeer::abortStreams(const QString& path) {
    return forEachStream(path, [](Stream& stream) {
        stream.closure.abortedByPeer = true;
        stream.socket->abort();
    });
}

void FakeKorvixPeer::dropAllConnections() {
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
    QList<QPointer<FakeKorvixSocket>> sockets;
    for (const auto& connection : m_connections) {
        sockets.append(connection->socket);
    }
    for (const QPointer<FakeKorvixSocket>& socket : sockets) {
        if (socket) {
            socket->abort();
        }
    }
}

void FakeKorvixPeer::setAnswersPings(bool answers) {
    m_answersPings = answers;
    for (const auto& connection : m_connections) {
        if (connection->socket) {
            connection->socket->setDropsPongs(!answers);
        }
    }
}

int FakeKorvixPeer::openConnectionCount() const {
    return static_cast<int>(
        std::count_if(m_connections.begin(), m_connections.end(), [](const auto& c) {
            return c->socket && c->socket->state() != QAbstractSocket::UnconnectedState;
        }));
}
