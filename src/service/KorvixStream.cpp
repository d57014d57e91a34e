#include "service/KorvixStream.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "protocol/JsonReading.h"
#include "service/Completion.h"
#include "service/WebSocketClientConnection.h"

#include <QThread>
#include <QTimer>

namespace {

// How long a closed socket may take to finish its closing handshake before it is dropped.
constexpr std::chrono::milliseconds closingGrace{3000};

const QString closedText = QStringLiteral("the connection was closed");

// Ends a ping that has had no pong by the deadline.
QCoro::Task<> failPingAfter(Clock* clock, Completion<std::optional<QString>> pong,
                            std::chrono::milliseconds timeout) {
    co_await clock->sleep(timeout);
    pong.resume(QStringLiteral("no pong within %1 ms").arg(timeout.count()));
}

} // namespace

// The socket's side of a stream, on the stream's thread: its connection reads and decodes the
// frames there, the message check looks at each finished message, and the message is handed on by
// signal.
class KorvixStreamSocket : public QObject {
    Q_OBJECT
public:
    explicit KorvixStreamSocket(KorvixStream::MessageCheck check)
        : m_check(std::move(check)),
          // A frame or message larger than any document is refused as it comes (the connection
          // closes with "message too big"), not gathered in memory.
          m_connection(new WebSocketClientConnection(maxJsonBytes, this)) {
        connect(m_connection, &WebSocketClientConnection::textMessageReceived, this,
                [this](const QString& message) {
                    emit text(message, m_check.text && m_check.text(QStringView(message)));
                });
        connect(m_connection, &WebSocketClientConnection::binaryMessageReceived, this,
                [this](const QByteArray& message) {
                    emit binary(message, m_check.binary && m_check.binary(QByteArrayView(message)));
                });
        connect(m_connection, &WebSocketClientConnection::pongReceived, this,
                &KorvixStreamSocket::pong);
        connect(m_connection, &WebSocketClientConnection::failed, this,
                &KorvixStreamSocket::reportFailure);
        connect(m_connection, &WebSocketClientConnection::disconnected, this,
                &KorvixStreamSocket::disconnected);
    }

    void open(const QUrl& url) { m_connection->open(url); }

    void ping() { m_connection->ping(); }

    // Closes with `code` through the closing handshake, or at once; `closedDown` follows once
    // the connection is gone or the grace period is over.
    void close(std::optional<int> code) {
        if (m_connection->state() == WebSocketClientConnection::State::unconnected) {
            emit closedDown();
            return;
        }
        connect(m_connection, &WebSocketClientConnection::disconnected, this,
                &KorvixStreamSocket::closedDown);
        QTimer::singleShot(closingGrace, m_connection, &WebSocketClientConnection::abort);
        if (code) {
            m_connection->close(*code);
        } else {
            m_connection->abort();
        }
    }

signals:
    void text(const QString& text, bool marked);
    void binary(const QByteArray& data, bool marked);
    void pong();
    void failed(const QString& description);
    void disconnected();
    void closedDown();

private:
    // The connection reports nothing once it was closed from this side.
    void reportFailure(const QString& description) {
        // Only log lines quote it, and the socket's text can carry the peer's words.
        emit failed(Log::bounded(description));
    }

    const KorvixStream::MessageCheck m_check;
    WebSocketClientConnection* m_connection;
};

KorvixStream::KorvixStream(QObject* parent, MessageCheck check)
    : QObject(parent), m_thread(new QThread(this)),
      m_socket(new KorvixStreamSocket(std::move(check))) {
    m_thread->setObjectName(QStringLiteral("Korvix stream"));
    m_socket->moveToThread(m_thread);
    // Made on this thread, ended on its own once the thread's loop has stopped.
    connect(m_thread, &QThread::finished, m_socket, &QObject::deleteLater);
    // Every signal crosses threads: it arrives here queued, in the order it was sent.
    connect(m_socket, &KorvixStreamSocket::text, this, &KorvixStream::takeText);
    connect(m_socket, &KorvixStreamSocket::binary, this, &KorvixStream::takeBinary);
    connect(m_socket, &KorvixStreamSocket::failed, this, &KorvixStream::takeFailure);
    connect(m_socket, &KorvixStreamSocket::pong, this, &KorvixStream::pongReceived);
    connect(m_socket, &KorvixStreamSocket::disconnected, this, &KorvixStream::socketDisconnected);
    connect(m_socket, &KorvixStreamSocket::closedDown, this, &QObject::deleteLater);
    m_thread->start();
}

KorvixStream::~KorvixStream() {
    m_thread->quit();
    m_thread->wait();
}

void KorvixStream::open(const QUrl& url) {
    QMetaObject::invokeMethod(m_socket, [socket = m_socket, url] { socket->open(url); });
}

void KorvixStream::takeText(const QString& text, bool marked) {
    if (!m_ended) {
        emit textReceived(text, marked);
    }
}

void KorvixStream::takeBinary(const QByteArray& data, bool marked) {
    if (!m_ended) {
        emit binaryReceived(data, marked);
    }
}

void KorvixStream::takeFailure(const QString& description) {
    if (m_ended) {
        return;
    }
    m_ended = true;
    emit failed(description);
}

void KorvixStream::close(std::optional<int> code) {
    m_ended = true;
    QMetaObject::invokeMethod(m_socket, [socket = m_socket, code] { socket->close(code); });
}

QCoro::Task<std::optional<QString>> KorvixStream::ping(Clock* clock,
                                                       std::chrono::milliseconds timeout) {
    Completion<std::optional<QString>> pong;
    const QList<QMetaObject::Connection> connections{
        QObject::connect(this, &KorvixStream::pongReceived, [pong] { pong.resume(std::nullopt); }),
        QObject::connect(this, &KorvixStream::socketDisconnected,
                         [pong] { pong.resume(closedText); }),
        QObject::connect(this, &QObject::destroyed, [pong] { pong.resume(closedText); }),
    };
    failPingAfter(clock, pong, timeout);
    QMetaObject::invokeMethod(m_socket, [socket = m_socket] { socket->ping(); });
    // The stream may be gone by now: only the connections are touched after this.
    const std::optional<QString> failure = co_await pong;
    for (const QMetaObject::Connection& connection : connections) {
        QObject::disconnect(connection);
    }
    co_return failure;
}

#include "KorvixStream.moc"
