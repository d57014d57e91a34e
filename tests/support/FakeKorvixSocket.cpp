/*
 * Watches the bytes QWebSocket writes to this socket. Until the blank line that ends the handshake
 * reply, they pass straight to QTcpSocket. After it, writeData feeds them to followFrames, a
 * byte-by-byte state machine that gathers each frame header, passes or drops its payload, and
 * calls headerComplete and frameComplete at the edges of each frame. The frame state (header
 * buffer, payload still due, opcode, drop flag) is kept between calls, so a frame may arrive split
 * over any number of writes. writeData always reports the whole length as written, dropped bytes
 * included, so the writer never sees a short write.
 */
#include "FakeKorvixSocket.h"

#include <QtEndian>
#include <algorithm>

namespace {

constexpr int opcodeClose = 0x8;
constexpr int opcodePong = 0xA;
constexpr int noStatusCode = 1005;

} // namespace

qint64 FakeKorvixSocket::writeData(const char* data, qint64 length) {
    if (m_framing) {
        followFrames(data, length);
        return length;
    }
    if (!m_expectsHandshake) {
        passOn(data, length);
        return length;
    }
    // The handshake reply ends with an empty line; everything after it is frames.
    const QByteArray seen = m_handshakeTail + QByteArray::fromRawData(data, length);
    const qsizetype end = seen.indexOf("\r\n\r\n");
    if (end < 0) {
        // Keeps three bytes, one short of the marker, so a "\r\n\r\n" split across two writes is
        // still found.
        m_handshakeTail = seen.right(3);
        passOn(data, length);
        return length;
    }
    // `end` indexes into `seen`, which begins with the old tail, so the tail's size is taken off.
    // Example: the tail is "\r\n\r" and this write starts with "\n": end is 0, so replyBytes is 0
    // + 4 - 3 = 1.
    const qint64 replyBytes = end + 4 - m_handshakeTail.size();
    m_handshakeTail.clear();
    passOn(data, replyBytes);
    m_framing = true;
    followFrames(data + replyBytes, length - replyBytes);
    return length;
}

void FakeKorvixSocket::passOn(const char* data, qint64 length) {
    if (length > 0) {
        QTcpSocket::writeData(data, length);
    }
}

void FakeKorvixSocket::followFrames(const char* data, qint64 length) {
    qint64 at = 0;
    while (at < length) {
        // A header byte is still needed while the full length is unknown (fewer than two bytes) or
        // not yet reached.
        if (m_headerLength == 0 || m_header.size() < m_headerLength) {
            m_header.append(data[at++]);
            if (m_header.size() == 2) {
                const auto second = static_cast<quint8>(m_header[1]);
                const int shortLength = second & 0x7F;
                // Example: a second byte of 0xFE has the mask bit and the marker 126, giving 2 + 2
                // + 4 = 8 header bytes.
                m_headerLength = 2 +
                                 (shortLength == 126   ? 2
                                  : shortLength == 127 ? 8
                                                       : 0) +
                                 ((second & 0x80) ? 4 : 0);
            }
            if (m_header.size() == m_headerLength) {
                headerComplete();
            }
            continue;
        }
        // Takes no more than the current frame's remaining payload, so the bytes of the next frame
        // in the same write go back to header parsing.
        const qint64 chunk =
            static_cast<qint64>(std::min<quint64>(m_payloadLeft, quint64(length - at)));
        // Only close payloads are kept, to read their status code.
        if (m_opcode == opcodeClose) {
            m_controlPayload.append(data + at, chunk);
        }
        if (!m_dropping) {
            passOn(data + at, chunk);
        }
        at += chunk;
        m_payloadLeft -= quint64(chunk);
        if (m_payloadLeft == 0) {
            frameComplete();
        }
    }
}

void FakeKorvixSocket::headerComplete() {
    const auto* bytes = reinterpret_cast<const uchar*>(m_header.constData());
    m_opcode = bytes[0] & 0x0F;
    const int shortLength = bytes[1] & 0x7F;
    if (shortLength == 126) {
        m_payloadLeft = qFromBigEndian<quint16>(bytes + 2);
    } else if (shortLength == 127) {
        m_payloadLeft = qFromBigEndian<quint64>(bytes + 2);
    } else {
        m_payloadLeft = quint64(shortLength);
    }
    // A pong is dropped whole: its header here and its payload in followFrames.
    m_dropping = m_opcode == opcodePong && m_dropsPongs;
    if (!m_dropping) {
        passOn(m_header.constData(), m_header.size());
    }
    // A frame with no payload ends here, because followFrames only calls frameComplete after
    // consuming payload bytes.
    if (m_payloadLeft == 0) {
        frameComplete();
    }
}

void FakeKorvixSocket::frameComplete() {
    const int opcode = m_opcode;
    const bool dropped = m_dropping;
    // State is reset before the signals, so anything a slot writes to the socket starts as a new
    // frame.
    const QByteArray payload = std::exchange(m_controlPayload, {});
    m_header.clear();
    m_headerLength = 0;
    m_opcode = 0;
    m_dropping = false;
    if (opcode == opcodePong) {
        emit pongWritten(dropped);
    } else if (opcode == opcodeClose) {
        const int code =
            payload.size() >= 2 ? qFromBigEndian<quint16>(payload.constData()) : noStatusCode;
        emit closeFrameWritten(code);
    }
}
