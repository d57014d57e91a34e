#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

// A WebSocket server on 127.0.0.1 that a test scripts byte by byte, to show what a client makes
// of traffic that a well-behaved server never sends. It takes one connection, reads the opening
// request and answers it as scripted (by default with the right 101 for the request's key); from
// then on it writes what the test gives it, and reads back the frames the client sends, unmasked.
class ScriptedWebSocketServer : public QObject {
    Q_OBJECT
public:
    // One frame as the client sent it.
    struct ClientFrame {
        bool isFinal = false;
        int opcode = 0;
        bool masked = false;
        QByteArray payload; // unmasked
        // The code of a close frame; absent when it carries none.
        std::optional<int> closeCode() const;
    };

    // Builds the answer to the opening from the request's Sec-WebSocket-Key.
    using OpeningAnswer = std::function<QByteArray(const QByteArray& key)>;

    explicit ScriptedWebSocketServer(QObject* parent = nullptr);

    QUrl url(const QString& path) const; // ws://127.0.0.1:port/path

    void setOpeningAnswer(OpeningAnswer answer) { m_answer = std::move(answer); }
    // The Sec-WebSocket-Accept value for a key, and the whole right answer to an opening.
    static QByteArray acceptFor(const QByteArray& key);
    static QByteArray switchingProtocols(const QByteArray& key);

    // A frame as a server writes it: `firstByte` whole (FIN, reserved bits, opcode), then the
    // length, then the payload, masked with a fixed key when `masked`.
    static QByteArray frame(quint8 firstByte, QByteArrayView payload, bool masked = false);
    // Only the header of a frame that announces `length` bytes of payload.
    static QByteArray frameHeader(quint8 firstByte, quint64 length, bool masked = false);
    static QByteArray closePayload(int code);

    // The opening request as read (its head); empty until it has come whole.
    QByteArray request() const { return m_request; }
    bool hasAnswered() const { return m_answered; }
    void write(const QByteArray& bytes);
    // Ends the TCP connection once what was written has gone out.
    void disconnectClient();

    QList<ClientFrame> clientFrames() const { return m_frames; }
    // The client has ended the TCP connection (or the server has).
    bool connectionEnded() const { return m_ended; }

private:
    void readClient();
    void readFrames();

    QTcpServer* m_server;
    QPointer<QTcpSocket> m_client;
    OpeningAnswer m_answer = &ScriptedWebSocketServer::switchingProtocols;
    QByteArray m_pending; // bytes read and not yet understood
    QByteArray m_request;
    bool m_answered = false;
    bool m_ended = false;
    QList<ClientFrame> m_frames;
};
