#include "service/KorvixStream.h"

#include "platform/Clock.h"
#include "protocol/JsonReading.h"
#include "platform/Log.h"
#include "service/Completion.h"

#include <QTimer>
#include <QWebSocket>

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

KorvixStream::KorvixStream(QObject* parent)
    : QObject(parent),
      m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this)) {
    // A frame or message larger than any document is refused as it comes (the socket closes
    // with "message too big"), not gathered in memory.
    m_socket->setMaxAllowedIncomingFrameSize(quint64(maxJsonBytes));
    m_socket->setMaxAllowedIncomingMessageSize(quint64(maxJsonBytes));
    QObject::connect(m_socket, &QWebSocket::textMessageReceived, this, &KorvixStream::textReceived);
    QObject::connect(m_socket, &QWebSocket::binaryMessageReceived, this,
                     &KorvixStream::binaryReceived);
    QObject::connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error),
                     this, &KorvixStream::reportFailure);
    QObject::connect(m_socket, &QWebSocket::disconnected, this, &KorvixStream::reportFailure);
}

KorvixStream::~KorvixStream() = default;

void KorvixStream::open(const QUrl& url) {
    m_socket->open(url);
}

void KorvixStream::reportFailure() {
    if (m_ended) {
        return;
    }
    m_ended = true;
    const QString description =
        m_socket->error() != QAbstractSocket::UnknownSocketError
            ? m_socket->errorString()
            : QStringLiteral("the connection was closed (code %1)").arg(int(m_socket->closeCode()));
    // Only log lines quote it, and the socket's text can carry the peer's words.
    emit failed(Log::bounded(description));
}

void KorvixStream::close(std::optional<int> code) {
    m_ended = true;
    QObject::disconnect(m_socket, nullptr, this, nullptr);
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        deleteLater();
        return;
    }
    QObject::connect(m_socket, &QWebSocket::disconnected, this, &QObject::deleteLater);
    QTimer::singleShot(closingGrace, this, [this] {
        m_socket->abort();
        deleteLater();
    });
    // A socket whose connection already failed cannot send a close frame any more.
    const bool failed = m_socket->error() != QAbstractSocket::UnknownSocketError;
    if (code && m_socket->state() == QAbstractSocket::ConnectedState && !failed) {
        m_socket->close(static_cast<QWebSocketProtocol::CloseCode>(*code));
    } else {
        m_socket->abort();
    }
}

QCoro::Task<std::optional<QString>> KorvixStream::ping(Clock* clock,
                                                       std::chrono::milliseconds timeout) {
    Completion<std::optional<QString>> pong;
    const QList<QMetaObject::Connection> connections{
        QObject::connect(m_socket, &QWebSocket::pong, [pong] { pong.resume(std::nullopt); }),
        QObject::connect(m_socket, &QWebSocket::disconnected, [pong] { pong.resume(closedText); }),
        QObject::connect(m_socket, &QObject::destroyed, [pong] { pong.resume(closedText); }),
    };
    failPingAfter(clock, pong, timeout);
    m_socket->ping();
    // The stream may be gone by now: only the connections are touched after this.
    const std::optional<QString> failure = co_await pong;
    for (const QMetaObject::Connection& connection : connections) {
        QObject::disconnect(connection);
    }
    co_return failure;
}
