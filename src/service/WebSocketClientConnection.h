#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

class QTcpSocket;
class QUrl;

// The client's side of one WebSocket connection (RFC 6455) on a TCP socket, as much of it as
// Korvix's streams use: "ws://" only, without extensions or subprotocols; it takes the server's
// messages, answers its pings, sends pings of its own and closes with a code.
//
// It is not QWebSocket because Qt 6.4's checks each frame of a text message as UTF-8 on its own,
// and so refuses a valid message whose frames split a character (Qt's own sender splits a long
// message wherever the byte count falls). Here a text message is gathered as bytes and decoded
// once it is whole.
//
// A frame or message longer than `maxMessageBytes` is refused from its frame header on, before
// anything of it is gathered (the connection closes with "message too big"). Any breach of the
// protocol fails the connection: a close frame with the fitting code goes out, nothing more is
// read, and the failure is reported. Opened once; never deleted from within its own signals.
class WebSocketClientConnection : public QObject {
    Q_OBJECT
public:
    enum class State {
        unconnected,
        opening, // connecting and the opening handshake
        open,
        closing, // a close frame has gone out or come in: waiting for the end of the connection
    };

    explicit WebSocketClientConnection(qint64 maxMessageBytes, QObject* parent = nullptr);

    State state() const { return m_state; }

    // Connects and sends the opening handshake (without any header beyond the handshake's own).
    void open(const QUrl& url);
    // A ping without payload; `pongReceived` follows when the server answers it.
    void ping();
    // Starts the closing handshake with `code`: the connection ends once the server has answered
    // with its close or ended the connection. Before the opening is done, the same as `abort`.
    void close(int code);
    // Ends the connection at once.
    void abort();

signals:
    void textMessageReceived(const QString& text);
    void binaryMessageReceived(const QByteArray& data);
    void pongReceived();
    // The connection failed, or the server closed it: "the connection was closed (code N)" with
    // the code of the close frame (the server's, or ours when we failed it), the socket's error
    // text, or what was wrong with the answer to the opening. At most once, and never after
    // `close` or `abort`.
    void failed(const QString& description);
    // The connection is gone, however it ended.
    void disconnected();

private:
    QByteArray openingRequest(const QUrl& url) const;
    void takeBytes();
    // Reads the answer to the opening once it is all there; true when the connection is open.
    bool readOpeningAnswer();
    QString openingAnswerProblem(const QByteArray& answer) const;
    void readFrames();
    // Reads the header of the next frame once it is all there; false when it is not, or when it
    // failed the connection.
    bool readFrameHeader();
    void frameComplete();
    void messageComplete();
    void closeReceived(const QByteArray& payload);
    // Fails the connection with a close frame carrying `code`; returns false.
    bool failWith(int code);
    void failOpening(const QString& description);
    void sendControlFrame(int opcode, QByteArrayView payload);
    void report(const QString& description);
    void socketStateChanged();
    void finish();

    const qint64 m_maxMessageBytes;
    QTcpSocket* const m_socket;
    State m_state = State::unconnected;
    QByteArray m_request; // the opening request, sent once connected
    QByteArray m_key;     // its Sec-WebSocket-Key
    bool m_closedByUs = false;
    bool m_reported = false;
    bool m_discarding = false; // failed: what still comes is dropped unread

    // The frame being read, once its header is in.
    bool m_inFrame = false;
    int m_frameOpcode = 0;
    bool m_frameIsFinal = false;
    quint64 m_payloadLeft = 0;
    QByteArray m_controlPayload;
    // The data message being gathered: its opcode (0 when none is under way) and its bytes.
    int m_messageOpcode = 0;
    QByteArray m_message;
};
