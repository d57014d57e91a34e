/*
 * Runs a one-connection WebSocket test server over QTcpServer. The first socket becomes the
 * client, and readClient gathers its bytes in a pending buffer. Once the request head is complete,
 * readClient answers it once through the settable answer function. readFrames then cuts whole
 * frames from that buffer, unmasks them and stores them for the test. Static helpers build
 * handshake answers and server frames, masked with one fixed key, which tests send through write.
 */
#include "ScriptedWebSocketServer.h"

#include <QCryptographicHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <array>

namespace {

// The mask key written into every masked frame that frameHeader and frame build.
constexpr std::array<char, 4> fixedMask{'\x12', '\x34', '\x56', '\x78'};

// Splits the raw head on newlines and compares names case-insensitively; trimming drops the
// carriage return and spaces. A missing header yields an empty array.
QByteArray headerValue(const QByteArray& head, QByteArrayView name) {
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

} // namespace

std::optional<int> ScriptedWebSocketServer::ClientFrame::closeCode() const {
    // Only a close frame (opcode 8) with at least two payload bytes has a code, read big-endian;
    // for example, bytes 0x03 0xE8 give 1000.
    if (opcode != 0x8 || payload.size() < 2) {
        return std::nullopt;
    }
    return qFromBigEndian<quint16>(payload.constData());
}

ScriptedWebSocketServer::ScriptedWebSocketServer(QObject* parent)
    : QObject(parent), m_server(new QTcpServer(this)) {
    // Port 0 lets the system pick a free port, which url reads back later; failing to listen ends
    // the run.
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        qFatal("scripted WebSocket server cannot listen: %s", qPrintable(m_server->errorString()));
    }
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            // Any connection that arrives while m_client points at a socket is aborted.
            if (m_client) {
                socket->abort(); // one connection only
                socket->deleteLater();
                continue;
            }
            m_client = socket;
            connect(socket, &QTcpSocket::readyRead, this, &ScriptedWebSocketServer::readClient);
            // Only marks the end; m_client is not cleared here.
            connect(socket, &QTcpSocket::disconnected, this, [this] { m_ended = true; });
        }
    });
}

QUrl ScriptedWebSocketServer::url(const QString& path) const {
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_server->serverPort());
    url.setPath(path);
    return url;
}

// Appends the protocol's fixed suffix to the key, hashes the result with SHA-1 and base64-encodes
// it, giving the Sec-WebSocket-Accept value a client checks.
QByteArray ScriptedWebSocketServer::acceptFor(const QByteArray& key) {
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                    QCryptographicHash::Sha1)
        .toBase64();
}

QByteArray ScriptedWebSocketServer::switchingProtocols(const QByteArray& key) {
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept: " +
           acceptFor(key) + "\r\n\r\n";
}

// Lengths up to 125 fit in the second byte, up to 65535 take the marker 126 plus two big-endian
// bytes, and anything longer takes 127 plus eight. For example, 300 becomes 0x7E 0x01 0x2C. The
// mask bit shares the second byte, and the mask key comes last.
QByteArray ScriptedWebSocketServer::frameHeader(quint8 firstByte, quint64 length, bool masked) {
    QByteArray header(1, char(firstByte));
    const char maskBit = masked ? char(0x80) : char(0);
    if (length <= 125) {
        header.append(char(maskBit | char(length)));
    } else if (length <= 0xFFFF) {
        header.append(char(maskBit | 126));
        std::array<char, 2> bytes{};
        qToBigEndian(quint16(length), bytes.data());
        header.append(bytes.data(), 2);
    } else {
        header.append(char(maskBit | 127));
        std::array<char, 8> bytes{};
        qToBigEndian(length, bytes.data());
        header.append(bytes.data(), 8);
    }
    if (masked) {
        header.append(fixedMask.data(), 4);
    }
    return header;
}

QByteArray ScriptedWebSocketServer::frame(quint8 firstByte, QByteArrayView payload, bool masked) {
    QByteArray bytes = frameHeader(firstByte, quint64(payload.size()), masked);
    // Payload byte i is XORed with mask byte i mod 4, so byte 5 uses the second mask byte.
    for (qsizetype i = 0; i < payload.size(); ++i) {
        bytes.append(masked ? char(payload[i] ^ fixedMask[std::size_t(i % 4)]) : payload[i]);
    }
    return bytes;
}

// Two big-endian bytes; the quint16 cast keeps only the low 16 bits of the code.
QByteArray ScriptedWebSocketServer::closePayload(int code) {
    std::array<char, 2> bytes{};
    qToBigEndian(quint16(code), bytes.data());
    return QByteArray(bytes.data(), 2);
}

void ScriptedWebSocketServer::write(const QByteArray& bytes) {
    // Bytes written while no client is held are dropped.
    if (m_client) {
        m_client->write(bytes);
    }
}

void ScriptedWebSocketServer::disconnectClient() {
    if (m_client) {
        m_client->disconnectFromHost();
    }
}

void ScriptedWebSocketServer::readClient() {
    // TCP may split or join reads in any way, so every read is appended to the pending buffer
    // first.
    m_pending += m_client->readAll();
    if (!m_answered) {
        // The head ends at the first blank line; until it arrives, nothing is answered or parsed
        // as frames.
        const qsizetype end = m_pending.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        m_request = m_pending.left(end + 4);
        // Bytes after the head stay pending, so frames that arrived in the same read as the
        // request still get parsed.
        m_pending.remove(0, end + 4);
        m_answered = true;
        // A request without the header passes an empty key to the answer function.
        m_client->write(m_answer(headerValue(m_request, "Sec-WebSocket-Key")));
    }
    readFrames();
}

// Each pass needs the two-byte start, then any extended length, then the mask key and the whole
// payload. Any shortfall returns and leaves the bytes pending for the next readyRead.
void ScriptedWebSocketServer::readFrames() {
    for (;;) {
        if (m_pending.size() < 2) {
            return;
        }
        const auto* bytes = reinterpret_cast<const uchar*>(m_pending.constData());
        const bool masked = (bytes[1] & 0x80) != 0;
        const int shortLength = bytes[1] & 0x7F;
        qsizetype at = 2;
        quint64 length = quint64(shortLength);
        if (shortLength == 126) {
            if (m_pending.size() < 4) {
                return;
            }
            length = qFromBigEndian<quint16>(bytes + 2);
            at = 4;
        } else if (shortLength == 127) {
            if (m_pending.size() < 10) {
                return;
            }
            length = qFromBigEndian<quint64>(bytes + 2);
            at = 10;
        }
        const qsizetype maskAt = at;
        // The mask key sits between the length and the payload, and maskAt remembers where it
        // starts.
        at += masked ? 4 : 0;
        // For example, a masked frame with a 5-byte payload needs 2 + 4 + 5 = 11 pending bytes
        // before it is taken.
        if (quint64(m_pending.size() - at) < length) {
            return;
        }
        ClientFrame frame;
        frame.isFinal = (bytes[0] & 0x80) != 0;
        frame.opcode = bytes[0] & 0x0F;
        frame.masked = masked;
        frame.payload = m_pending.mid(at, qsizetype(length));
        if (masked) {
            for (qsizetype i = 0; i < frame.payload.size(); ++i) {
                frame.payload[i] = char(frame.payload[i] ^ m_pending[maskAt + i % 4]);
            }
        }
        // The whole frame leaves the buffer before the loop looks for the next one.
        m_pending.remove(0, at + qsizetype(length));
        m_frames.append(frame);
    }
}
