#pragma once

#include <QByteArray>
#include <QTcpSocket>

// The TCP socket under one connection of the fake Korvix peer. Once a WebSocket handshake reply
// has gone out on it, it follows the frames that QWebSocket writes, so that the peer can see the
// control frames it sends and swallow its pongs: QWebSocket answers every ping by itself and has
// no switch to stop that, so a host that stops answering pings is played here, on the wire.
class FakeKorvixSocket final : public QTcpSocket {
    Q_OBJECT
public:
    using QTcpSocket::QTcpSocket;

    // Called when the socket is handed to the WebSocket server: from the end of the handshake
    // reply on, the written bytes are frames. Until then every byte passes unchanged.
    void expectWebSocketHandshake() { m_expectsHandshake = true; }

    // While set, pong frames are dropped instead of being sent.
    void setDropsPongs(bool drops) { m_dropsPongs = drops; }
    bool dropsPongs() const { return m_dropsPongs; }

signals:
    // A pong frame was written (and sent, or dropped when `dropped`): the client pinged.
    void pongWritten(bool dropped);
    // A close frame was written with this code (1005 when it carries none).
    void closeFrameWritten(int code);

protected:
    qint64 writeData(const char* data, qint64 length) override;

private:
    void passOn(const char* data, qint64 length);
    // Follows the outgoing frames; bytes of dropped frames are not passed on.
    void followFrames(const char* data, qint64 length);
    void headerComplete();
    void frameComplete();

    bool m_dropsPongs = false;
    bool m_expectsHandshake = false;
    bool m_framing = false;     // the handshake reply has been written
    QByteArray m_handshakeTail; // the last bytes of the handshake reply, to find its end
    QByteArray m_header;        // the header of the frame being written, while incomplete
    qint64 m_headerLength = 0;  // its full length, once known
    quint64 m_payloadLeft = 0;  // payload bytes of the current frame still to come
    int m_opcode = 0;
    bool m_dropping = false;     // the current frame is being dropped
    QByteArray m_controlPayload; // the payload of the current close frame
};
