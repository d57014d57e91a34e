/*
 * Listens on a loopback port the system picks and answers what a client sends with a 200 header,
 * then with 1 MiB chunks of 'x'. It refills on every bytesWritten and adds each write's count to
 * m_sent.
 */
#include "EndlessReplyServer.h"

#include <QTcpSocket>

EndlessReplyServer::EndlessReplyServer(bool announceLength, QObject* parent)
    : QTcpServer(parent), m_announceLength(announceLength) {
    if (!listen(QHostAddress::LocalHost, 0)) {
        qFatal("endless reply server cannot listen: %s", qPrintable(errorString()));
    }
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection()) {
            serve(socket);
        }
    });
}

void EndlessReplyServer::serve(QTcpSocket* socket) {
    const QByteArray chunk(1 << 20, 'x');
    const auto more = [this, socket, chunk] {
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < 4 * chunk.size()) {
            m_sent += socket->write(chunk);
        }
    };
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, more] {
        socket->readAll();
        socket->write(m_announceLength ? "HTTP/1.1 200 OK\r\nContent-Length: 200000000\r\n\r\n"
                                       : "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        more();
    });
    connect(socket, &QTcpSocket::bytesWritten, socket, more);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}
