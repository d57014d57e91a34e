#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

class Clock;
class QWebSocket;

// One WebSocket stream from Korvix. Frames are passed on from the moment the socket exists, so a
// frame sent right after the opening handshake is not missed. The stream reports its end once,
// with what the socket says about it, unless it was closed from this side first; after `close`
// it passes on nothing more. A message larger than a document may be ends the stream.
class KorvixStream : public QObject {
    Q_OBJECT
public:
    explicit KorvixStream(QObject* parent = nullptr);
    ~KorvixStream() override;

    void open(const QUrl& url);
    // Stops passing frames on and closes the socket: with a code through the closing handshake
    // (so that Korvix learns why), without one at once. The socket goes away once closed, or
    // after a grace period when the other side never answers.
    void close(std::optional<int> code);

    // One ping; nothing when its pong comes back within `timeout`, else why not (no pong in
    // time, or the connection closed under it).
    QCoro::Task<std::optional<QString>> ping(Clock* clock, std::chrono::milliseconds timeout);

signals:
    void textReceived(const QString& text);
    void binaryReceived(const QByteArray& data);
    // The stream broke: the socket's error, or the connection closed with its code.
    void failed(const QString& description);

private:
    void reportFailure();

    QWebSocket* m_socket = nullptr;
    bool m_ended = false;
};
