#pragma once

#include <QTcpServer>

// A server on 127.0.0.1 that answers every request with 200 and a body that never ends: its
// length announced as 200,000,000 bytes, or not announced at all. It keeps a few megabytes queued
// while the client reads and counts what went out, so a test can tell whether the client stopped
// reading near its limit.
class EndlessReplyServer : public QTcpServer {
public:
    explicit EndlessReplyServer(bool announceLength, QObject* parent = nullptr);

    qint64 bytesSent() const { return m_sent; }

private:
    void serve(QTcpSocket* socket);

    const bool m_announceLength;
    qint64 m_sent = 0;
};
