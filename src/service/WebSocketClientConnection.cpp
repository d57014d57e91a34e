/*
 * Runs the client side of one WebSocket on a QTcpSocket as a small state machine. `open` builds
 * the handshake request and connects, the socket's `connected` signal sends the request, and every
 * readyRead goes through `takeBytes`, which reads the server's answer first and then frames. Frame
 * headers are peeked until they are whole, payloads go straight into the control buffer or the
 * message being gathered, and `frameComplete` and `messageComplete` answer pings, handle closes
 * and emit whole messages. Breaches go through `failWith`, every way down ends in `finish`, and
 * `report` lets `failed` be emitted only once.
 */
#include "service/WebSocketClientConnection.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QUrl>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <optional>

namespace {

// An answer to the opening longer than this, without its end, is refused.
constexpr qsizetype maxOpeningAnswerBytes = 16 * 1024;
// Appended to our key before hashing, as the RFC 6455 handshake prescribes; the server has to send
// back the hash of the same concatenation.
const QByteArray acceptSuffix = QByteArrayLiteral("258EAFA5-E914-47DA-95CA-C5AB0DC85B11");

constexpr int opcodeContinuation = 0x0;
constexpr int opcodeText = 0x1;
constexpr int opcodeBinary = 0x2;
constexpr int opcodeClose = 0x8;
constexpr int opcodePing = 0x9;
constexpr int opcodePong = 0xA;
constexpr quint8 finalBit = 0x80;
constexpr quint8 reservedBits = 0x70;
constexpr quint8 maskBit = 0x80;
constexpr int maxControlPayload = 125;

constexpr int protocolError = 1002;
constexpr int noStatusReceived = 1005;
constexpr int abnormalClosure = 1006;
constexpr int invalidPayload = 1007;
constexpr int messageTooBig = 1009;

QString closedWith(int code) {
    return QStringLiteral("the connection was closed (code %1)").arg(code);
}

// The codes a close frame may carry on the wire.
bool isValidCloseCode(int code) {
    // For example, 3000 and 4999 pass and 2999 and 5000 fail; 1000 passes, while 1004, 1005, 1006
    // and 1015 fail.
    if (code >= 3000) {
        return code <= 4999;
    }
    return code >= 1000 && code <= 1014 && code != 1004 && code != noStatusReceived &&
           code != abnormalClosure;
}

// Strict: invalid bytes and a character left unfinished at the end are both refused, where
// `QString::fromUtf8` would put in replacement characters. A byte order mark stays in the text.
std::optional<QString> decodedUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

// The Sec-WebSocket-Accept the server must return: the base64 of the SHA-1 of our key followed by
// the suffix, which is always 28 characters.
QByteArray acceptFor(const QByteArray& key) {
    return QCryptographicHash::hash(key + acceptSuffix, QCryptographicHash::Sha1).toBase64();
}

bool isControl(int opcode) {
    return (opcode & 0x8) != 0;
}

bool isKnownOpcode(int opcode) {
    return opcode == opcodeContinuation || opcode == opcodeText || opcode == opcodeBinary ||
           opcode == opcodeClose || opcode == opcodePing || opcode == opcodePong;
}

} // namespace

WebSocketClientConnection::WebSocketClientConnection(qint64 maxMessageBytes, QObject* parent)
    : QObject(parent), m_maxMessageBytes(maxMessageBytes), m_socket(new QTcpSocket(this)) {
    connect(m_socket, &QTcpSocket::connected, this, [this] { m_socket->write(m_request); });
    connect(m_socket, &QTcpSocket::readyRead, this, &WebSocketClientConnection::takeBytes);
    connect(m_socket, &QTcpSocket::errorOccurred, this,
            [this] { report(m_socket->errorString()); });
    connect(m_socket, &QTcpSocket::stateChanged, this,
            &WebSocketClientConnection::socketStateChanged);
}

// The state becomes opening before the address is checked, so that the `finish` of a refused
// address is not a no-op and still emits `disconnected`. The key is 16 random bytes in base64,
// which makes 24 characters.
void WebSocketClientConnection::open(const QUrl& url) {
    m_state = State::opening;
    if (url.scheme() != QLatin1String("ws") || url.host().isEmpty()) {
        report(QStringLiteral("not a ws:// address: %1").arg(url.toString()));
        finish();
        return;
    }
    std::array<quint32, 4> random{};
    QRandomGenerator::global()->fillRange(random.data(), random.size());
    m_key = QByteArray(reinterpret_cast<const char*>(random.data()), sizeof random).toBase64();
    m_request = openingRequest(url);
    m_socket->connectToHost(url.host(), quint16(url.port(80)));
}

QByteArray WebSocketClientConnection::openingRequest(const QUrl& url) const {
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) {
        target = "/";
    }
    if (url.hasQuery()) {
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    }
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) {
        host = '[' + host + ']';
    }
    if (url.port() != -1) {
        host += ':' + QByteArray::number(url.port());
    }
    return "GET " + target + " HTTP/1.1\r\nHost: " + host +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + m_key +
           "\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

void WebSocketClientConnection::ping() {
    if (m_state == State::open) {
        sendControlFrame(opcodePing, {});
    }
}

// `m_closedByUs` is set in every state, so nothing the socket reports afterwards emits `failed`.
// The code goes out big-endian in two bytes: 1000 becomes 0x03 0xE8.
void WebSocketClientConnection::close(int code) {
    m_closedByUs = true;
    if (m_state == State::open) {
        m_state = State::closing;
        std::array<char, 2> payload{};
        qToBigEndian(quint16(code), payload.data());
        sendControlFrame(opcodeClose, QByteArrayView(payload.data(), payload.size()));
    } else if (m_state == State::opening) {
        abort();
    }
    // While closing, the connection is already on its way down.
}

// Both this and the socket's state change reach `finish`, and whichever runs second returns at
// once.
void WebSocketClientConnection::abort() {
    m_closedByUs = true;
    if (m_state == State::unconnected) {
        return;
    }
    m_socket->abort();
    finish();
}

// After a failure, arriving bytes are skipped unread. The answer to the opening and any frames
// that came right behind it are handled in the same call.
void WebSocketClientConnection::takeBytes() {
    if (m_discarding) {
        m_socket->skip(m_socket->bytesAvailable());
        return;
    }
    if (m_state == State::opening && !readOpeningAnswer()) {
        return;
    }
    readFrames();
}

// Peeks so that a partial answer stays in the socket. Once the blank line is there, only the bytes
// up to and including it (end + 4) are read, which leaves any frame bytes that follow for
// `readFrames`.
bool WebSocketClientConnection::readOpeningAnswer() {
    const QByteArray seen = m_socket->peek(maxOpeningAnswerBytes);
    const qsizetype end = seen.indexOf("\r\n\r\n");
    if (end < 0) {
        if (seen.size() >= maxOpeningAnswerBytes) {
            failOpening(
                QStringLiteral("the answer to the WebSocket opening is longer than %1 bytes")
                    .arg(maxOpeningAnswerBytes));
        }
        return false;
    }
    const QString problem = openingAnswerProblem(m_socket->read(end + 4));
    if (!problem.isEmpty()) {
        failOpening(problem);
        return false;
    }
    m_state = State::open;
    return true;
}

QString WebSocketClientConnection::openingAnswerProblem(const QByteArray& answer) const {
    // Lines are split on LF and trimmed, which drops each CR. The status line must look like
    // "HTTP/1.1 101 ...", and a refusal quotes at most three characters of its status.
    const QList<QByteArray> lines = answer.trimmed().split('\n');
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    if (statusLine.size() < 2 || !statusLine.first().startsWith("HTTP/1.")) {
        return QStringLiteral("the answer to the WebSocket opening is not HTTP");
    }
    if (statusLine.at(1) != "101") {
        return QStringLiteral("the WebSocket opening was refused (HTTP %1)")
            .arg(QString::fromLatin1(statusLine.at(1).left(3)));
    }
    // Names are lowercased and repeated headers are joined with commas. "Connection: keep-alive"
    // followed by "Connection: Upgrade" reads as "keep-alive,Upgrade", and `tokens` still finds
    // "upgrade" in it.
    QHash<QByteArray, QByteArray> headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0) {
            QByteArray& value = headers[lines.at(i).left(colon).trimmed().toLower()];
            value += (value.isEmpty() ? "" : ",") + lines.at(i).mid(colon + 1).trimmed();
        }
    }
    const auto tokens = [&headers](const QByteArray& name) {
        QList<QByteArray> list = headers.value(name).toLower().split(',');
        std::transform(list.begin(), list.end(), list.begin(),
                       [](const QByteArray& token) { return token.trimmed(); });
        return list;
    };
    if (!tokens("upgrade").contains("websocket") || !tokens("connection").contains("upgrade")) {
        return QStringLiteral("the WebSocket opening was answered without an upgrade");
    }
    if (headers.value("sec-websocket-accept") != acceptFor(m_key)) {
        return QStringLiteral("the WebSocket opening was answered with a wrong "
                              "Sec-WebSocket-Accept");
    }
    if (headers.contains("sec-websocket-extensions") ||
        headers.contains("sec-websocket-protocol")) {
        return QStringLiteral("the WebSocket opening was answered with an extension or a "
                              "subprotocol that was not asked for");
    }
    return {};
}

// Frames are still read while closing, so the server's answering close is seen. A payload may come
// over several reads: with 1000 bytes left and 400 available, 400 are appended and the next pass
// returns with 600 still owed. Because `m_inFrame` stays true, the next readyRead carries on in
// the same frame.
void WebSocketClientConnection::readFrames() {
    while (!m_discarding && (m_state == State::open || m_state == State::closing)) {
        if (!m_inFrame && !readFrameHeader()) {
            return;
        }
        if (m_payloadLeft > 0) {
            const qint64 take =
                qint64(std::min<quint64>(m_payloadLeft, m_socket->bytesAvailable()));
            if (take == 0) {
                return;
            }
            // A server's frames come unmasked: the payload is read straight into its place.
            QByteArray& target = isControl(m_frameOpcode) ? m_controlPayload : m_message;
            const qsizetype at = target.size();
            target.resize(at + take);
            m_socket->read(target.data() + at, take);
            m_payloadLeft -= quint64(take);
        }
        if (m_payloadLeft == 0) {
            m_inFrame = false;
            frameComplete();
        }
    }
}

// Peeked, not read, so a header whose extended length has not fully arrived stays in the socket
// and is read whole later.
bool WebSocketClientConnection::readFrameHeader() {
    std::array<uchar, 10> header{};
    if (m_socket->peek(reinterpret_cast<char*>(header.data()), 2) < 2) {
        return false;
    }
    const bool isFinal = (header[0] & finalBit) != 0;
    const int opcode = header[0] & 0x0F;
    const int shortLength = header[1] & 0x7F;
    // No extension was agreed on that could give the reserved bits a meaning, and a server
    // never masks its frames.
    if ((header[0] & reservedBits) != 0 || (header[1] & maskBit) != 0 || !isKnownOpcode(opcode)) {
        return failWith(protocolError);
    }
    if (isControl(opcode) && (!isFinal || shortLength > maxControlPayload)) {
        return failWith(protocolError);
    }
    // A continuation continues a message under way; a new message waits for the last one's end.
    if (!isControl(opcode) && (opcode == opcodeContinuation) != (m_messageOpcode != 0)) {
        return failWith(protocolError);
    }
    // A 300-byte frame has 126 in the second byte followed by two length bytes, so 4 header bytes.
    // Eight length bytes make 10.
    const int headerBytes = 2 + (shortLength == 126 ? 2 : shortLength == 127 ? 8 : 0);
    if (m_socket->bytesAvailable() < headerBytes) {
        return false;
    }
    m_socket->read(reinterpret_cast<char*>(header.data()), headerBytes);
    quint64 length = quint64(shortLength);
    if (shortLength == 126) {
        length = qFromBigEndian<quint16>(header.data() + 2);
    } else if (shortLength == 127) {
        length = qFromBigEndian<quint64>(header.data() + 2);
    }
    // Counted with what is already gathered: with a limit of 1000 and 800 bytes gathered, a
    // 300-byte continuation fails. The first comparison keeps the sum from wrapping for a length
    // near 2^64.
    if (!isControl(opcode) && (length > quint64(m_maxMessageBytes) ||
                               quint64(m_message.size()) + length > quint64(m_maxMessageBytes))) {
        return failWith(messageTooBig);
    }
    if (opcode == opcodeText || opcode == opcodeBinary) {
        m_messageOpcode = opcode;
    }
    m_inFrame = true;
    m_frameOpcode = opcode;
    m_frameIsFinal = isFinal;
    m_payloadLeft = length;
    return true;
}

// Taking the control payload out here makes the next control frame start empty. A ping is echoed
// with its own payload, and only while the connection is open.
void WebSocketClientConnection::frameComplete() {
    const QByteArray payload = std::exchange(m_controlPayload, {});
    switch (m_frameOpcode) {
    case opcodePing:
        if (m_state == State::open) {
            sendControlFrame(opcodePong, payload);
        }
        return;
    case opcodePong:
        if (m_state == State::open) {
            emit pongReceived();
        }
        return;
    case opcodeClose:
        closeReceived(payload);
        return;
    default:
        if (m_frameIsFinal) {
            messageComplete();
        }
        return;
    }
}

// A text message is decoded only once it is whole. Bad UTF-8 fails the connection with 1007 even
// while it is closing, but messages that complete while closing are never emitted.
void WebSocketClientConnection::messageComplete() {
    const QByteArray message = std::exchange(m_message, {});
    const int opcode = std::exchange(m_messageOpcode, 0);
    if (opcode == opcodeBinary) {
        if (m_state == State::open) {
            emit binaryMessageReceived(message);
        }
        return;
    }
    // Only the whole message has to be valid UTF-8: its frames may split a character.
    const std::optional<QString> text = decodedUtf8(message);
    if (!text) {
        failWith(invalidPayload);
    } else if (m_state == State::open) {
        emit textMessageReceived(*text);
    }
}

// An empty payload has no code and is reported as 1005. A single byte is a breach. Two or more
// bytes carry a code, and anything after the code must be valid UTF-8.
void WebSocketClientConnection::closeReceived(const QByteArray& payload) {
    int code = noStatusReceived;
    if (payload.size() == 1) {
        failWith(protocolError);
        return;
    }
    if (payload.size() >= 2) {
        code = qFromBigEndian<quint16>(payload.constData());
        if (!isValidCloseCode(code)) {
            failWith(protocolError);
            return;
        }
        if (!decodedUtf8(QByteArrayView(payload).sliced(2))) {
            failWith(invalidPayload);
            return;
        }
    }
    // The answer echoes only the two code bytes and drops the reason; an empty close is answered
    // with an empty one. When we closed first, the state is already closing, so nothing is sent or
    // reported.
    if (m_state == State::open) {
        // The server closes: the answer carries its code.
        m_state = State::closing;
        sendControlFrame(opcodeClose,
                         QByteArrayView(payload).first(std::min<qsizetype>(2, payload.size())));
        report(closedWith(code));
    }
    // Both close frames have gone: nothing more comes.
    m_socket->disconnectFromHost();
}

// An open connection sends the close; one already closing has already sent or received its close.
// `m_discarding` ends the loop in `readFrames` and makes later reads skip everything. Returning
// false lets `readFrameHeader` end with `return failWith(...)`.
bool WebSocketClientConnection::failWith(int code) {
    if (m_state == State::open) {
        std::array<char, 2> payload{};
        qToBigEndian(quint16(code), payload.data());
        sendControlFrame(opcodeClose, QByteArrayView(payload.data(), payload.size()));
    }
    m_state = State::closing;
    m_discarding = true;
    m_message.clear();
    m_controlPayload.clear();
    m_socket->skip(m_socket->bytesAvailable());
    report(closedWith(code));
    // The server ends the connection once it has our close; whoever holds this one may end it
    // sooner with `abort`.
    return false;
}

void WebSocketClientConnection::failOpening(const QString& description) {
    report(description);
    m_socket->abort();
    finish();
}

// Every frame a client sends is masked: a random 4-byte key follows the length byte, and payload
// byte i is XORed with key byte i % 4. The frame is 2 + 4 + payload bytes long, and a payload of
// at most 125 bytes fits the 7-bit length.
void WebSocketClientConnection::sendControlFrame(int opcode, QByteArrayView payload) {
    Q_ASSERT(payload.size() <= maxControlPayload);
    const quint32 maskValue = QRandomGenerator::global()->generate();
    std::array<char, 4> mask{};
    qToBigEndian(maskValue, mask.data());
    QByteArray frame;
    frame.reserve(6 + payload.size());
    frame.append(char(finalBit | opcode));
    frame.append(char(maskBit | payload.size()));
    frame.append(mask.data(), qsizetype(mask.size()));
    for (qsizetype i = 0; i < payload.size(); ++i) {
        frame.append(char(payload[i] ^ mask[std::size_t(i % 4)]));
    }
    m_socket->write(frame);
}

// For example, after `failWith` reports 1002, the socket's later drop reports nothing.
void WebSocketClientConnection::report(const QString& description) {
    if (m_reported || m_closedByUs) {
        return;
    }
    m_reported = true;
    emit failed(description);
}

// A drop without a socket error, such as the server ending TCP without a close frame, reads as
// code 1006. After an orderly close the report has already been made or suppressed, so only
// `finish` acts.
void WebSocketClientConnection::socketStateChanged() {
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        return;
    }
    // The socket has set its error by now, when there is one.
    report(m_socket->error() != QAbstractSocket::UnknownSocketError ? m_socket->errorString()
                                                                    : closedWith(abnormalClosure));
    finish();
}

// Returns at once when already unconnected, so `disconnected` is emitted once even when `abort`,
// `failOpening` and the socket's state change all reach this point.
void WebSocketClientConnection::finish() {
    if (m_state == State::unconnected) {
        return;
    }
    m_state = State::unconnected;
    m_discarding = false;
    m_inFrame = false;
    m_messageOpcode = 0;
    m_message.clear();
    m_controlPayload.clear();
    emit disconnected();
}
