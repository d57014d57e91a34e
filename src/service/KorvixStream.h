#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class Clock;
class QThread;
class KorvixStreamSocket;

// One WebSocket stream from Korvix. The socket lives on a thread of its own, which reads and
// decodes the frames (a large study's status is megabytes a message): the event loop only gets the
// finished messages, in order, by queued signal. The socket is our own WebSocket client
// (`WebSocketClientConnection`), not QWebSocket, which refuses a valid text message whose frames
// split a character. Frames are passed on from the moment the socket
// exists, so a frame sent right after the opening handshake is not missed. The stream reports its
// end once, with what the socket says about it, unless it was closed from this side first; after
// `close` it passes on nothing more. A message larger than a document may be ends the stream.
class KorvixStream : public QObject {
    Q_OBJECT
public:
    // What is worth knowing of a message before it is read: looked at on the reading thread, so
    // that a long message costs the event loop nothing, and handed on with the message. A check
    // must touch nothing but what it is given. Without one, every message is handed on unmarked.
    struct MessageCheck {
        std::function<bool(QStringView)> text;
        std::function<bool(QByteArrayView)> binary;
    };

    explicit KorvixStream(QObject* parent = nullptr, MessageCheck check = {});
    // Ends the socket's thread (the socket with it) before it returns.
    ~KorvixStream() override;

    void open(const QUrl& url);
    // Stops passing frames on and closes the socket: with a code through the closing handshake
    // (so that Korvix learns why), without one at once. The stream goes away once the socket is
    // closed, or after a grace period when the other side never answers.
    void close(std::optional<int> code);

    // One ping; nothing when its pong comes back within `timeout`, else why not (no pong in
    // time, or the connection closed under it).
    QCoro::Task<std::optional<QString>> ping(Clock* clock, std::chrono::milliseconds timeout);

    // The thread the socket reads on.
    QThread* readingThread() const { return m_thread; }

signals:
    // `marked`: what the message check said of it.
    void textReceived(const QString& text, bool marked);
    void binaryReceived(const QByteArray& data, bool marked);
    // The stream broke: the socket's error, or the connection closed with its code.
    void failed(const QString& description);
    // The socket's own news, for pings: a pong came, the connection is gone.
    void pongReceived();
    void socketDisconnected();

private:
    void takeText(const QString& text, bool marked);
    void takeBinary(const QByteArray& data, bool marked);
    void takeFailure(const QString& description);

    QThread* m_thread = nullptr;
    // Lives on `m_thread`: only reached through queued calls.
    KorvixStreamSocket* m_socket = nullptr;
    bool m_ended = false;
};
