/*
 * Runs a scripted HTTP/1.1 server for tests. FactoryServer builds each accepted socket, and
 * acceptConnections records it as a Connection with an id. serveConnection then parses requests
 * from the socket buffer one at a time, records them, and picks a reply: from the path's queue
 * first, then the standing reply, then the handler. deliver, send and finish answer, hang, drop,
 * cut short, delay or hold that reply, and writeReply builds the response bytes. A Connection's
 * busy flag stops reading while its reply is pending, and each connection is looked up again by id
 * after every signal or callback, because slots may close it.
 */
#include "HttpResponder.h"

#include "StatusFixtures.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace {

// A head that grows past this without its blank line is refused with 431; a declared body over
// maxBodyBytes gets 413.
constexpr qsizetype maxHeadBytes = 64 * 1024;
constexpr qint64 maxBodyBytes = 32 * 1024 * 1024;

struct RequestHead {
    QByteArray method;
    QByteArray target;
    QByteArray version;
    HttpResponder::Headers headers;
};

// Reads the request line and header lines of one head (without its empty line); nothing when it
// is not an HTTP/1.x request head.
std::optional<RequestHead> parseRequestHead(const QByteArray& head) {
    // Splitting on '\n' leaves a trailing '\r' on each line; trimmed removes it from the request
    // line, and the loop below chops it from header lines.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // Example: "GET /a HTTP/1.1" splits into three parts, while a target containing a space gives
    // four and is rejected.
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        return std::nullopt;
    }
    RequestHead request{requestLine[0], requestLine[1], requestLine[2], {}};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        // A header line with no colon, or one that starts with it, makes the whole head
        // unreadable.
        if (colon <= 0) {
            return std::nullopt;
        }
        // Names keep their case and order, and duplicates are all kept; lookups in Request ignore
        // case.
        request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    return request;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 422:
        return "Unprocessable Entity";
    case 426:
        return "Upgrade Required";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        // Unknown codes still get a phrase, so the status line keeps its three parts.
        return "Status";
    }
}

// Makes the socket of every accepted connection through `makeSocket`.
class FactoryServer final : public QTcpServer {
public:
    FactoryServer(HttpResponder::SocketFactory makeSocket, QObject* parent)
        : QTcpServer(parent), m_makeSocket(std::move(makeSocket)) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        QTcpSocket* socket = m_makeSocket();
        // Parented to the server so it is deleted with it; when the descriptor cannot be taken, it
        // is deleted at once and never reported as pending.
        socket->setParent(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        addPendingConnection(socket);
    }

private:
    HttpResponder::SocketFactory m_makeSocket;
};

} // namespace

// --- requests and replies ----------------------------------------------------------------------

QByteArray HttpResponder::Request::header(QByteArrayView name) const {
    // The first match wins. A missing header gives an empty array, the same as an empty value, so
    // hasHeader tells the two apart.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

bool HttpResponder::Request::hasHeader(QByteArrayView name) const {
    return std::any_of(headers.begin(), headers.end(), [name](const auto& header) {
        return header.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

QList<QByteArray> HttpResponder::Request::headerNames() const {
    QList<QByteArray> names;
    for (const auto& header : headers) {
        names.append(header.first);
    }
    return names;
}

Json HttpResponder::Request::json() const {
    return parseJson(body);
}

HttpResponder::Reply HttpResponder::Reply::json(const Json& document, int status) {
    return json(fixtureBytes(document), status);
}

HttpResponder::Reply HttpResponder::Reply::json(const QByteArray& body, int status) {
    return raw(status, body, "application/json");
}

HttpResponder::Reply HttpResponder::Reply::raw(int status, QByteArray body,
                                               QByteArray contentType) {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    return reply;
}

HttpResponder::Reply HttpResponder::Reply::error(int status, const char* error,
                                                 const QString& message) {
    Json body = Json::object();
    body["error"] = error;
    body["message"] = message.toStdString();
    return json(body, status);
}

HttpResponder::Reply HttpResponder::Reply::hang() {
    Reply reply;
    reply.action = Action::Hang;
    return reply;
}

HttpResponder::Reply HttpResponder::Reply::drop() {
    Reply reply;
    reply.action = Action::Drop;
    return reply;
}

HttpResponder::Reply HttpResponder::Reply::after(std::chrono::milliseconds wait) const {
    // after and cutOff change a copy, so one base reply can be reused with different delays or
    // actions.
    Reply reply = *this;
    reply.delay = wait;
    return reply;
}

HttpResponder::Reply HttpResponder::Reply::cutOff() const {
    Reply reply = *this;
    reply.action = Action::Cut;
    return reply;
}

// --- the server --------------------------------------------------------------------------------

struct HttpResponder::Connection {
    // Ids only count up from m_nextConnectionId, so a stale id finds no connection.
    int id = 0;
    // QPointer becomes null once the socket is deleted, and findConnection skips such entries.
    QPointer<QTcpSocket> socket;
    // Kept so the upgrade hand-over can cut just this signal and leave `disconnected` in place.
    QMetaObject::Connection readyRead;
    bool busy = false;       // a request is being handled, or its reply waits or never comes
    bool handedOver = false; // taken over by the upgrade handler
};

HttpResponder::HttpResponder(QObject* parent)
    : QObject(parent),
      m_server(new FactoryServer(
          [this] { return m_socketFactory ? m_socketFactory() : new QTcpSocket; }, this)) {
    connect(m_server, &QTcpServer::newConnection, this, &HttpResponder::acceptConnections);
}

HttpResponder::~HttpResponder() {
    // The sockets go first, and none of them reports back to this half-destroyed server.
    for (const auto& connection : m_connections) {
        if (connection->socket) {
            connection->socket->disconnect(this);
            connection->socket->abort();
            delete connection->socket;
        }
    }
    m_connections.clear();
}

bool HttpResponder::listen(const QHostAddress& address, quint16 port) {
    if (m_server->isListening()) {
        // QTcpServer refuses to listen twice, so closing first lets listen move the server to
        // another address or port.
        m_server->close();
    }
    return m_server->listen(address, port);
}

void HttpResponder::close() {
    m_server->close();
    // Aborted sockets emit `disconnected`, which removes them through forgetConnection.
    dropAllConnections();
}

bool HttpResponder::isListening() const {
    return m_server->isListening();
}

QHostAddress HttpResponder::address() const {
    return m_server->serverAddress();
}

quint16 HttpResponder::port() const {
    return m_server->serverPort();
}

QUrl HttpResponder::url(const QString& path) const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address().toString());
    url.setPort(port());
    url.setPath(path);
    return url;
}

QList<HttpResponder::Request> HttpResponder::requests(const QString& path) const {
    QList<Request> matching;
    std::copy_if(m_requests.begin(), m_requests.end(), std::back_inserter(matching),
                 [&path](const Request& request) { return request.path == path; });
    return matching;
}

void HttpResponder::setReply(const QString& path, Reply reply) {
    // A standing reply answers every request to the path until cleared; queued replies are used
    // once each and come before it.
    m_standingReplies.insert(path, std::move(reply));
}

void HttpResponder::queueReply(const QString& path, Reply reply) {
    m_queuedReplies[path].append(std::move(reply));
}

void HttpResponder::clearReply(const QString& path) {
    m_standingReplies.remove(path);
    m_queuedReplies.remove(path);
}

void HttpResponder::setSocketFactory(SocketFactory factory) {
    m_socketFactory = std::move(factory);
}

void HttpResponder::setHolding(bool holding) {
    m_holding = holding;
    if (holding) {
        return;
    }
    // m_held is emptied first, so replies held again during this loop start a new list. Replies go
    // out in the order they were held, and each connection is then served again to read requests
    // that came in meanwhile.
    for (const Held& held : std::exchange(m_held, {})) {
        // Connections that closed while their reply was held are skipped.
        if (Connection* c = findConnection(held.connectionId)) {
            c->busy = false;
            send(c, held.request, held.reply, held.keepAlive);
            serveConnection(held.connectionId);
        }
    }
}

void HttpResponder::acceptConnections() {
    while (m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        auto connection = std::make_unique<Connection>();
        connection->id = m_nextConnectionId++;
        connection->socket = socket;
        const int id = connection->id;
        connection->readyRead =
            connect(socket, &QTcpSocket::readyRead, this, [this, id] { serveConnection(id); });
        connect(socket, &QTcpSocket::disconnected, this,
                [this, socket] { forgetConnection(socket); });
        m_connections.push_back(std::move(connection));
        // Bytes that came in before readyRead was connected would otherwise wait for the next
        // readyRead.
        if (socket->bytesAvailable() > 0) {
            serveConnection(id);
        }
    }
}

HttpResponder::Connection* HttpResponder::findConnection(int id) const {
    for (const auto& c : m_connections) {
        // A connection whose socket is gone counts as not found, even before forgetConnection
        // erases it.
        if (c->id == id && c->socket) {
            return c.get();
        }
    }
    return nullptr;
}

void HttpResponder::serveConnection(int id) {
    // Any step below may end the connection (a drop, a slot of `requestReceived`), so it is
    // looked up again by its id after each of them.
    // Requests on one connection are answered one after the other; the next one is read only
    // once the previous one has been answered.
    for (Connection* c = findConnection(id); c != nullptr && !c->busy && !c->handedOver;
         c = findConnection(id)) {
        QTcpSocket* socket = c->socket;
        // peek leaves the bytes in the socket, so an incomplete request is read again whole on the
        // next readyRead; they are skipped only once a reply is chosen.
        const QByteArray pending = socket->peek(socket->bytesAvailable());
        const qsizetype headEnd = pending.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (pending.size() > maxHeadBytes) {
                // refuse writes with keepAlive false, which marks the connection busy and closes
                // it.
                refuse(c, 431, "header_too_large", {});
            }
            return;
        }
        const std::optional<RequestHead> head = parseRequestHead(pending.left(headEnd));
        if (!head) {
            refuse(c, 400, "bad_request", QStringLiteral("unreadable head"));
            return;
        }
        Request request;
        request.method = head->method;
        request.target = head->target;
        const qsizetype query = request.target.indexOf('?');
        // Example: the target "/status?x=1" gives the path "/status".
        request.path = QString::fromLatin1(query < 0 ? request.target : request.target.left(query));
        request.version = head->version;
        request.headers = head->headers;
        request.upgrade = request.header("Upgrade").toLower().contains("websocket");
        request.connectionId = id;
        // Adds the four bytes of the blank line. Example: the marker at 40 puts the body at 44.
        const qint64 headLength = headEnd + 4;

        qint64 contentLength = 0;
        if (request.hasHeader("Content-Length")) {
            bool ok = false;
            contentLength = request.header("Content-Length").toLongLong(&ok);
            if (!ok || contentLength < 0) {
                refuse(c, 400, "bad_request", QStringLiteral("bad length"));
                return;
            }
        } else if (request.hasHeader("Transfer-Encoding")) {
            // Without Content-Length, a chunked body cannot be measured, so it is refused.
            refuse(c, 400, "bad_request", QStringLiteral("chunked body"));
            return;
        }
        if (contentLength > maxBodyBytes) {
            refuse(c, 413, "too_large", {});
            return;
        }
        if (pending.size() < headLength + contentLength) {
            return; // the body is still on its way
        }
        request.body = pending.mid(headLength, contentLength);

        // Nothing more is read from the connection until the reply is chosen: a slot of
        // `requestReceived` that runs the event loop must not see this request again.
        c->busy = true;
        m_requests.append(request);
        emit requestReceived(request);
        // A slot may have closed the connection.
        if (findConnection(id) == nullptr) {
            return;
        }
        const std::optional<Reply> reply = chooseReply(request);
        // chooseReply may run the handler, which may also close the connection.
        if ((c = findConnection(id)) == nullptr) {
            return;
        }
        c->busy = false;
        // A scripted or handler reply takes priority over the upgrade handler. Nothing has been
        // skipped yet, so the opening is still in the socket buffer, and cutting readyRead keeps
        // serveConnection away from it.
        if (!reply && request.upgrade && m_upgradeHandler) {
            // The upgrade handler reads the opening itself.
            c->handedOver = true;
            disconnect(c->readyRead);
            m_upgradeHandler(c->socket);
            return;
        }
        socket->skip(headLength + contentLength);
        // A refused WebSocket opening ends its connection.
        const bool keepAlive =
            !request.upgrade && !request.header("Connection").toLower().contains("close");
        // If the reply does not leave the connection busy, the loop reads the next pipelined
        // request already in the buffer.
        deliver(c, request, reply.value_or(Reply::raw(404, "Not Found")), keepAlive);
    }
}

void HttpResponder::refuse(Connection* connection, int status, const char* error,
                           const QString& message) {
    writeReply(connection, Reply::error(status, error, message), false);
}

std::optional<HttpResponder::Reply> HttpResponder::chooseReply(const Request& request) {
    auto queued = m_queuedReplies.find(request.path);
    if (queued != m_queuedReplies.end() && !queued->isEmpty()) {
        // A drained queue stays in the map, empty, and falls through to the standing reply.
        return queued->takeFirst();
    }
    auto standing = m_standingReplies.constFind(request.path);
    if (standing != m_standingReplies.constEnd()) {
        return *standing;
    }
    if (m_handler) {
        // The handler may return nothing, which leads to the 404 or the upgrade hand-over in
        // serveConnection.
        return m_handler(request);
    }
    return std::nullopt;
}

void HttpResponder::deliver(Connection* connection, const Request& request, const Reply& reply,
                            bool keepAlive) {
    const int id = connection->id;
    // Emitted for every chosen reply, hangs and drops included, before any hold or delay.
    emit replyChosen(request, reply);
    if ((connection = findConnection(id)) == nullptr) {
        return;
    }
    if (reply.action == Reply::Action::Hang) {
        // A hang leaves the connection busy for good, so no later request on it is read.
        connection->busy = true;
        return;
    }
    if (m_holding) {
        // The connection stays busy until setHolding(false) sends the reply.
        connection->busy = true;
        m_held.append({id, request, reply, keepAlive});
        return;
    }
    send(connection, request, reply, keepAlive);
}

void HttpResponder::send(Connection* connection, const Request& request, const Reply& reply,
                         bool keepAlive) {
    const int id = connection->id;
    if (reply.delay.count() <= 0) {
        finish(connection, request, reply, keepAlive);
        return;
    }
    connection->busy = true;
    // The timer has `this` as its context, so it does not fire after the responder is gone. The
    // connection is found again by id, since it may have closed during the wait.
    QTimer::singleShot(reply.delay, this, [this, id, request, reply, keepAlive] {
        Connection* c = findConnection(id);
        if (c == nullptr) {
            return;
        }
        c->busy = false;
        finish(c, request, reply, keepAlive);
        // Reads the requests that piled up during the delay.
        serveConnection(id);
    });
}

void HttpResponder::finish(Connection* connection, const Request& request, const Reply& reply,
                           bool keepAlive) {
    switch (reply.action) {
    case Reply::Action::Hang:
        connection->busy = true;
        return;
    case Reply::Action::Drop:
        connection->socket->abort();
        return;
    case Reply::Action::Cut:
        // Sends the full Content-Length but only half the body. Example: a 10-byte body announces
        // 10 and sends 5, then the connection is closed.
        writeReply(connection, reply, keepAlive, reply.body.size() / 2);
        if (keepAlive) { // else the connection is closing already
            connection->busy = true;
            connection->socket->disconnectFromHost();
        }
        return;
    case Reply::Action::Answer:
        writeReply(connection, reply, keepAlive);
        emit answerSent(request, reply);
        return;
    }
}

void HttpResponder::writeReply(Connection* connection, const Reply& reply, bool keepAlive,
                               qsizetype bodyBytes) {
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    Headers headers;
    // Content-Type is sent only when there is both a body and a type.
    if (!reply.body.isEmpty() && !reply.contentType.isEmpty()) {
        headers.append({"Content-Type", reply.contentType});
    }
    // Scripted headers come after Content-Type and before Content-Length and Connection, which are
    // always added.
    headers.append(reply.headers);
    // This is always the full body size, even when bodyBytes cuts the body short.
    headers.append({"Content-Length", QByteArray::number(reply.body.size())});
    headers.append({"Connection", QByteArray(keepAlive ? "keep-alive" : "close")});
    for (const auto& [name, value] : headers) {
        head += name + ": " + value + "\r\n";
    }
    connection->socket->write(head + "\r\n" +
                              (bodyBytes < 0 ? reply.body : reply.body.left(bodyBytes)));
    if (!keepAlive) {
        connection->busy = true; // nothing more is read from a connection that is closing
        connection->socket->disconnectFromHost();
    }
}

void HttpResponder::forgetConnection(QTcpSocket* socket) {
    const auto it = std::find_if(m_connections.begin(), m_connections.end(),
                                 [socket](const auto& c) { return c->socket == socket; });
    if (it == m_connections.end()) {
        return;
    }
    socket->disconnect(this);
    // deleteLater, because this runs inside the socket's own `disconnected` signal.
    socket->deleteLater();
    m_connections.erase(it);
}

void HttpResponder::dropAllConnections() {
    // The sockets are gathered first because abort emits `disconnected`, which erases entries from
    // m_connections during the loop.
    QList<QPointer<QTcpSocket>> sockets;
    for (const auto& connection : m_connections) {
        sockets.append(connection->socket);
    }
    for (const QPointer<QTcpSocket>& socket : sockets) {
        if (socket) {
            socket->abort();
        }
    }
}

int HttpResponder::openConnectionCount() const {
    return static_cast<int>(
        std::count_if(m_connections.begin(), m_connections.end(), [](const auto& c) {
            // Erased connections are not counted; a socket still closing counts as open.
            return c->socket && c->socket->state() != QAbstractSocket::UnconnectedState;
        }));
}

// Binds a free loopback port and releases it when `server` goes out of scope, so connections to it
// are normally refused; it stops the program if no port can be bound.
quint16 refusingLoopbackPort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        qFatal("no loopback port: %s", qPrintable(server.errorString()));
    }
    return server.serverPort();
}
