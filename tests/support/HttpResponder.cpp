#include "HttpResponder.h"

#include <QTcpSocket>

HttpResponder::Reply HttpResponder::Reply::json(const QByteArray& body, int status) {
    return {Kind::answer, status, {{"Content-Type", "application/json"}}, body};
}

HttpResponder::Reply HttpResponder::Reply::html(const QByteArray& body, int status) {
    return {Kind::answer, status, {{"Content-Type", "text/html; charset=utf-8"}}, body};
}

QByteArray HttpResponder::Request::header(const QByteArray& name) const {
    return httpwire::headerValue(headers, name);
}

HttpResponder::HttpResponder(QObject* parent) : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &HttpResponder::onNewConnection);
}

HttpResponder::~HttpResponder() = default;

bool HttpResponder::listen() {
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl HttpResponder::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void HttpResponder::setReply(const QString& path, const Reply& reply) {
    m_replies.insert(path, reply);
}

void HttpResponder::onNewConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void HttpResponder::onReadyRead(QTcpSocket* socket) {
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One request at a time: head up to the blank line, then Content-Length bytes of body.
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            return;
        }
        const std::optional<httpwire::RequestHead> head =
            httpwire::parseRequestHead(buffer.left(headEnd));
        if (!head) {
            m_buffers.remove(socket);
            socket->disconnectFromHost();
            return;
        }
        Request request;
        request.method = head->method;
        request.target = head->target;
        request.path = head->path;
        request.headers = head->headers;
        const qsizetype contentLength = request.header("Content-Length").toLongLong();
        const qsizetype total = headEnd + 4 + contentLength;
        if (buffer.size() < total) {
            return;
        }
        request.body = buffer.mid(headEnd + 4, contentLength);
        buffer.remove(0, total);
        m_requests.append(request);
        respond(socket, request);
        if (!m_buffers.contains(socket)) {
            return; // the reply closed the connection
        }
    }
}

void HttpResponder::respond(QTcpSocket* socket, const Request& request) {
    const Reply reply = m_replies.value(request.path, Reply::html("Not Found", 404));
    switch (reply.kind) {
    case Reply::Kind::neverAnswer:
        return;
    case Reply::Kind::closeWithoutAnswer:
        m_buffers.remove(socket);
        socket->disconnectFromHost();
        return;
    case Reply::Kind::answer:
        break;
    }
    QByteArray bytes = httpwire::responseHead(reply.status, reply.headers);
    bytes += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    bytes += reply.body;
    socket->write(bytes);
}
