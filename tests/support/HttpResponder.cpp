#include "HttpResponder.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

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
    case 409:
        return "Conflict";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

HttpResponder::Reply HttpResponder::Reply::json(const QByteArray& body, int status) {
    return {Kind::answer, status, {{"Content-Type", "application/json"}}, body, {}};
}

HttpResponder::Reply HttpResponder::Reply::html(const QByteArray& body, int status) {
    return {Kind::answer, status, {{"Content-Type", "text/html; charset=utf-8"}}, body, {}};
}

QByteArray HttpResponder::Request::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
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
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Request request;
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        request.path = QUrl(QString::fromUtf8(request.target)).path();
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon <= 0) {
                continue;
            }
            const QByteArray name = lines[i].left(colon).trimmed();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
                contentLength = value.toLongLong();
            }
        }
        const qsizetype total = headEnd + 4 + contentLength;
        if (buffer.size() < total) {
            return;
        }
        request.body = buffer.mid(headEnd + 4, contentLength);
        buffer.remove(0, total);
        m_requests.append(request);
        emit requestReceived(request);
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
    QByteArray bytes =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers) {
        bytes += name + ": " + value + "\r\n";
    }
    bytes += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    bytes += reply.body;
    if (reply.delay.count() <= 0) {
        socket->write(bytes);
        return;
    }
    QTimer::singleShot(reply.delay, socket, [socket = QPointer<QTcpSocket>(socket), bytes] {
        if (socket) {
            socket->write(bytes);
        }
    });
}
