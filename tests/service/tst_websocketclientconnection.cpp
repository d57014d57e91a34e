// The streams' WebSocket client on the wire, against a server scripted byte by byte: the opening
// and its refusals, messages whose frames split a character, every breach of the protocol that
// fails the connection, pings both ways and the closing handshake both ways.

#include "ScriptedWebSocketServer.h"
#include "service/WebSocketClientConnection.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

using Frame = ScriptedWebSocketServer::ClientFrame;

// Small, so that a test can cross it without megabytes.
constexpr qint64 maxMessageBytes = 1000;

// First bytes of a frame under RFC 6455: the high bit marks the final frame and the low four bits
// are the opcode (0x1 text, 0x2 binary, 0x0 continuation, 0x8 close, 0x9 ping, 0xA pong). So 0x81
// is a whole text message and 0x01 opens a fragmented one.
constexpr quint8 finalText = 0x81;
constexpr quint8 firstText = 0x01;
constexpr quint8 finalContinuation = 0x80;
constexpr quint8 continuation = 0x00;
constexpr quint8 finalBinary = 0x82;
constexpr quint8 firstBinary = 0x02;
constexpr quint8 closeFrame = 0x88;
constexpr quint8 pingFrame = 0x89;
constexpr quint8 pongFrame = 0x8A;

// Builds a byte array from a C string literal that holds raw high bytes, and stops at its first
// NUL.
QByteArray text(const char* literal) {
    return QByteArray(literal);
}

// A frame as the scripted server sends it, with an empty payload by default. The masked-frame row
// passes its own third argument to get a masked frame instead.
QByteArray frame(quint8 firstByte, const QByteArray& payload = {}) {
    return ScriptedWebSocketServer::frame(firstByte, payload);
}

} // namespace

// Declared so that the data-driven tests can hold these types as columns and QFETCH them.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(ScriptedWebSocketServer::OpeningAnswer)

class TestWebSocketClientConnection : public QObject {
    Q_OBJECT
private slots:
    // A new server and connection for each test. The spies are attached before anything opens, so
    // no signal of the test is missed.
    void init() {
        server = std::make_unique<ScriptedWebSocketServer>();
        connection = std::make_unique<WebSocketClientConnection>(maxMessageBytes);
        texts = std::make_unique<QSignalSpy>(connection.get(),
                                             &WebSocketClientConnection::textMessageReceived);
        binaries = std::make_unique<QSignalSpy>(connection.get(),
                                                &WebSocketClientConnection::binaryMessageReceived);
        failures =
            std::make_unique<QSignalSpy>(connection.get(), &WebSocketClientConnection::failed);
        ends = std::make_unique<QSignalSpy>(connection.get(),
                                            &WebSocketClientConnection::disconnected);
    }
    // Torn down in the reverse order of init: the spies go first, then the connection they watch,
    // then the server it talks to.
    void cleanup() {
        texts.reset();
        binaries.reset();
        failures.reset();
        ends.reset();
        connection.reset();
        server.reset();
    }

    // Checks the request line, the order of the header names and the value of each fixed header.
    // The key is kept so it can be compared with a second connection's key.
    void opensWithTheHandshakeAlone() {
        openConnection();
        const QList<QByteArray> lines = server->request().trimmed().split('\n');
        QCOMPARE(lines.first().trimmed(), QByteArray("GET /v1/stream HTTP/1.1"));
        QList<QByteArray> names;
        QByteArray key;
        for (const QByteArray& line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            names.append(line.left(colon));
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (line.startsWith("Host:")) {
                // Host must name the loopback address together with the scripted server's port.
                QCOMPARE(value, "127.0.0.1:" + QByteArray::number(server->url("/").port()));
            } else if (line.startsWith("Upgrade:")) {
                QCOMPARE(value, QByteArray("websocket"));
            } else if (line.startsWith("Connection:")) {
                QCOMPARE(value, QByteArray("Upgrade"));
            } else if (line.startsWith("Sec-WebSocket-Version:")) {
                QCOMPARE(value, QByteArray("13"));
            } else if (line.startsWith("Sec-WebSocket-Key:")) {
                key = value;
            }
        }
        QCOMPARE(names, (QList<QByteArray>{"Host", "Upgrade", "Connection", "Sec-WebSocket-Key",
                                           "Sec-WebSocket-Version"}));
        // The opening key must be the base64 of 16 bytes.
        QCOMPARE(QByteArray::fromBase64(key).size(), 16);

        // A second connection has a key of its own.
        ScriptedWebSocketServer other;
        // A second client against a second server. Its request must not contain the first key, so
        // keys are not reused from one connection to the next.
        WebSocketClientConnection second(maxMessageBytes);
        second.open(other.url(QStringLiteral("/v1/stream")));
        QTRY_VERIFY(other.hasAnswered());
        QVERIFY(!other.request().contains(key));
    }

    // Only the whole message has to be valid UTF-8: its frames may split a character anywhere,
    // as Qt's own sender does once a message is longer than its frame size.
    void aTextMessageMayBeSplitInsideACharacter_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("expected");
        // The emoji takes four bytes in UTF-8, so any split inside it leaves a part of a character
        // in a frame.
        const QByteArray fox = QStringLiteral("\U0001F98A").toUtf8();
        QTest::newRow("an emoji in two halves")
            << frame(firstText, fox.left(2)) + frame(finalContinuation, fox.mid(2))
            << QStringLiteral("\U0001F98A");
        // Carries "a" plus the emoji's first byte, then its middle two bytes, then its last byte
        // plus "b".
        QTest::newRow("an emoji over three frames")
            << frame(firstText, "a" + fox.left(1)) + frame(continuation, fox.mid(1, 2)) +
                   frame(finalContinuation, fox.mid(3) + "b")
            << QStringLiteral("a\U0001F98Ab");
        const QByteArray name = QStringLiteral("Elif Yılmaz").toUtf8();
        // The dotless i takes two bytes in UTF-8, so the split falls between its lead byte and
        // this second byte.
        const qsizetype inside = name.indexOf("\xB1"); // the second byte of the dotless i
        QTest::newRow("a name split inside a letter")
            << frame(firstText, name.left(inside)) + frame(finalContinuation, name.mid(inside))
            << QStringLiteral("Elif Yılmaz");
        // The first and middle frames are empty. Zero-length frames must neither end the message
        // nor upset its reassembly.
        QTest::newRow("empty frames around it")
            << frame(firstText) + frame(continuation, fox.left(3)) + frame(continuation) +
                   frame(finalContinuation, fox.mid(3))
            << QStringLiteral("\U0001F98A");
    }
    void aTextMessageMayBeSplitInsideACharacter() {
        QFETCH(QByteArray, sent);
        QFETCH(QString, expected);
        openConnection();
        // A plain message follows each case, to show that the reassembly state is back to a clean
        // start after the split message.
        server->write(sent + frame(finalText, "next"));
        QTRY_COMPARE(texts->size(), 2);
        QCOMPARE(texts->at(0).at(0).toString(), expected);
        QCOMPARE(texts->at(1).at(0).toString(), QStringLiteral("next"));
        QCOMPARE(failures->size(), 0);
    }

    void aBinaryMessageIsGatheredFromItsFrames() {
        openConnection();
        // Binary payloads are never checked as UTF-8: 0xFF and a lone 0xC3 pass through. The NUL
        // is kept because the length 2 is given explicitly.
        server->write(frame(firstBinary, QByteArray("\xFF\x00", 2)) +
                      frame(finalContinuation, "\xC3"));
        QTRY_COMPARE(binaries->size(), 1);
        QCOMPARE(binaries->at(0).at(0).toByteArray(), QByteArray("\xFF\x00\xC3", 3));
    }

    // The connection fails: a close frame with the fitting code goes out, the failure is
    // reported with it, nothing of the message and nothing after it is passed on, and the
    // connection ends once the server ends it. A frame or message over the limit is refused from
    // its header alone: the server sends no payload for it.
    void aBreachOfTheProtocolFailsTheConnection_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("code");
        const QByteArray fox = QStringLiteral("\U0001F98A").toUtf8();
        // Close codes under RFC 6455: 1007 for payload data that is not valid, 1002 for a protocol
        // error and 1009 for a message that is too big.
        QTest::newRow("invalid UTF-8") << frame(finalText, text("\xC3\x28")) << 1007;
        // The emoji's lead byte is followed by "(" instead of a continuation byte, and the two
        // bytes sit in different frames.
        QTest::newRow("invalid UTF-8 across frames")
            << frame(firstText, fox.left(1)) + frame(finalContinuation, "((") << 1007;
        // The message ends with three of the emoji's four bytes.
        QTest::newRow("a character cut off at the end")
            << frame(firstText, "a") + frame(finalContinuation, fox.left(3)) << 1007;
        // A server's frames must not be masked.
        QTest::newRow("a masked frame")
            << ScriptedWebSocketServer::frame(finalText, "hi", true) << 1002;
        // 0x40 sets RSV1, which nothing negotiated during the opening allows.
        QTest::newRow("a reserved bit") << frame(quint8(finalText | 0x40), "hi") << 1002;
        // 0x83 is a final frame with opcode 3, which is reserved.
        QTest::newRow("an unknown opcode") << frame(0x83, "hi") << 1002;
        QTest::newRow("a continuation without a start") << frame(finalContinuation, "hi") << 1002;
        QTest::newRow("a new message inside a message")
            << frame(firstText, "a") + frame(finalText, "b") << 1002;
        // Clearing the high bit makes a ping that is not final, and control frames may not be
        // fragmented.
        QTest::newRow("a fragmented ping") << frame(quint8(pingFrame & 0x7F)) << 1002;
        // Control frame payloads are limited to 125 bytes.
        QTest::newRow("a ping over 125 bytes") << frame(pingFrame, QByteArray(126, 'x')) << 1002;
        // A close payload must be empty or start with a two-byte code, so a single byte is
        // malformed.
        QTest::newRow("a close of one byte") << frame(closeFrame, "\x03") << 1002;
        // 1005 only stands for "no code given" and may not appear in a close frame on the wire.
        QTest::newRow("a close with a code never sent")
            << frame(closeFrame, ScriptedWebSocketServer::closePayload(1005)) << 1002;
        // Only the header is written, declaring 1001 bytes against the limit of 1000. The refusal
        // must come without waiting for the payload.
        QTest::newRow("a frame over the limit")
            << ScriptedWebSocketServer::frameHeader(finalBinary, maxMessageBytes + 1) << 1009;
        // 500 bytes arrive first, then the header of a continuation of 501 bytes. No frame exceeds
        // the limit, but together they come to 1001, so the whole message is refused.
        QTest::newRow("a message over the limit")
            << frame(firstText, QByteArray(maxMessageBytes / 2, 'x')) +
                   ScriptedWebSocketServer::frameHeader(finalContinuation, maxMessageBytes / 2 + 1)
            << 1009;
    }
    void aBreachOfTheProtocolFailsTheConnection() {
        QFETCH(QByteArray, sent);
        QFETCH(int, code);
        openConnection();
        // The "after" frame that follows the breach must not be passed on, as the counts at the
        // end confirm.
        server->write(sent + frame(finalText, "after"));
        QTRY_COMPARE(failures->size(), 1);
        QCOMPARE(failures->at(0).at(0).toString(),
                 QStringLiteral("the connection was closed (code %1)").arg(code));
        // Exactly one frame goes back, the close. The connection stays closing until the server
        // ends the TCP connection.
        QTRY_COMPARE(server->clientFrames().size(), 1);
        const Frame close = server->clientFrames().first();
        QVERIFY(close.masked);
        QCOMPARE(close.closeCode(), std::optional<int>(code));
        QCOMPARE(connection->state(), WebSocketClientConnection::State::closing);

        server->disconnectClient();
        QTRY_COMPARE(ends->size(), 1);
        QCOMPARE(connection->state(), WebSocketClientConnection::State::unconnected);
        QCOMPARE(texts->size(), 0);
        QCOMPARE(binaries->size(), 0);
        QCOMPARE(failures->size(), 1);
    }

    // A ping may come between the frames of a message: it is answered at once, with a masked pong
    // that carries its payload, and the message is still taken whole.
    void aPingInsideAMessageIsAnswered() {
        openConnection();
        const QByteArray fox = QStringLiteral("\U0001F98A").toUtf8();
        // The ping arrives between the two halves of the emoji.
        server->write(frame(firstText, fox.left(2)) + frame(pingFrame, "beat 1") +
                      frame(finalContinuation, fox.mid(2)));
        QTRY_COMPARE(server->clientFrames().size(), 1);
        const Frame pong = server->clientFrames().first();
        // 0xA is the pong opcode.
        QCOMPARE(pong.opcode, 0xA);
        QVERIFY(pong.isFinal);
        QVERIFY(pong.masked);
        QCOMPARE(pong.payload, QByteArray("beat 1"));
        QTRY_COMPARE(texts->size(), 1);
        QCOMPARE(texts->at(0).at(0).toString(), QStringLiteral("\U0001F98A"));
    }

    void aPingIsMaskedAndItsPongHeard() {
        openConnection();
        // The client's own ping goes out with an empty payload, and pongReceived fires only once
        // the server's pong arrives.
        QSignalSpy pongs(connection.get(), &WebSocketClientConnection::pongReceived);
        connection->ping();
        QTRY_COMPARE(server->clientFrames().size(), 1);
        const Frame ping = server->clientFrames().first();
        QCOMPARE(ping.opcode, 0x9);
        QVERIFY(ping.masked);
        QVERIFY(ping.payload.isEmpty());
        QCOMPARE(pongs.size(), 0);
        server->write(frame(pongFrame));
        QTRY_COMPARE(pongs.size(), 1);
    }

    // The server closes: the answer carries its code, the close is reported with it, and the
    // client ends the connection.
    void aCloseFromTheServerIsAnsweredWithItsCode_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<std::optional<int>>("answered");
        QTest::addColumn<QString>("description");
        QTest::newRow("normal") << ScriptedWebSocketServer::closePayload(1000)
                                << std::optional<int>(1000)
                                << "the connection was closed (code 1000)";
        QTest::newRow("Korvix's own, with a reason")
            << ScriptedWebSocketServer::closePayload(4000) + "bye" << std::optional<int>(4000)
            << "the connection was closed (code 4000)";
        // An empty close payload is answered with an empty close, and the failure is reported with
        // 1005, the code that stands for none.
        QTest::newRow("without a code")
            << QByteArray() << std::optional<int>() << "the connection was closed (code 1005)";
    }
    void aCloseFromTheServerIsAnsweredWithItsCode() {
        QFETCH(QByteArray, payload);
        QFETCH(std::optional<int>, answered);
        QFETCH(QString, description);
        openConnection();
        server->write(frame(closeFrame, payload));
        QTRY_COMPARE(failures->size(), 1);
        QCOMPARE(failures->at(0).at(0).toString(), description);
        QTRY_VERIFY(server->connectionEnded());
        // The client answers once and then ends the TCP connection itself.
        QCOMPARE(server->clientFrames().size(), 1);
        const Frame close = server->clientFrames().first();
        QCOMPARE(close.opcode, 0x8);
        QVERIFY(close.masked);
        QCOMPARE(close.closeCode(), answered);
        // Only the two bytes of the code are echoed: the reason "bye" is not sent back.
        QCOMPARE(close.payload.size(), answered ? 2 : 0);
        QTRY_COMPARE(ends->size(), 1);
        QCOMPARE(failures->size(), 1);
    }

    // Our close waits for the server's close, or for the server to end the connection, and is
    // no failure.
    void aCloseWithACodeWaitsForTheServer_data() {
        QTest::addColumn<bool>("serverAnswers");
        QTest::newRow("the server answers") << true;
        QTest::newRow("the server ends the connection") << false;
    }
    void aCloseWithACodeWaitsForTheServer() {
        QFETCH(bool, serverAnswers);
        openConnection();
        // 1001 is the "going away" code. The connection stays closing and keeps the socket until
        // the server answers or disconnects.
        connection->close(1001);
        QTRY_COMPARE(server->clientFrames().size(), 1);
        const Frame close = server->clientFrames().first();
        QVERIFY(close.masked);
        QCOMPARE(close.closeCode(), std::optional<int>(1001));
        QCOMPARE(connection->state(), WebSocketClientConnection::State::closing);
        QCOMPARE(ends->size(), 0);
        QVERIFY(!server->connectionEnded());
        // What still comes before the server's close is not passed on.
        server->write(frame(finalText, "late"));
        if (serverAnswers) {
            server->write(frame(closeFrame, ScriptedWebSocketServer::closePayload(1001)));
        } else {
            server->disconnectClient();
        }
        // Either path ends the connection, and neither is reported as a failure.
        QTRY_COMPARE(ends->size(), 1);
        QTRY_VERIFY(server->connectionEnded());
        QCOMPARE(connection->state(), WebSocketClientConnection::State::unconnected);
        QCOMPARE(server->clientFrames().size(), 1);
        QCOMPARE(texts->size(), 0);
        QCOMPARE(failures->size(), 0);
    }

    // An answer to the opening that is not a WebSocket's: the opening fails, the client ends
    // the connection, and no frame goes out.
    void aWrongAnswerToTheOpeningFails_data() {
        QTest::addColumn<ScriptedWebSocketServer::OpeningAnswer>("answer");
        QTest::addColumn<QString>("description");
        QTest::newRow("a wrong Sec-WebSocket-Accept")
            << ScriptedWebSocketServer::OpeningAnswer([](const QByteArray&) {
                   // A fixed accept value that is not computed from this request's key, so it
                   // cannot match.
                   return ScriptedWebSocketServer::switchingProtocols("dGhlIHNhbXBsZSBub25jZQ==");
               })
            << "the WebSocket opening was answered with a wrong Sec-WebSocket-Accept";
        QTest::newRow("not 101") << ScriptedWebSocketServer::OpeningAnswer([](const QByteArray&) {
            // Any status other than 101 refuses the opening, and the status is named in the
            // description.
            return QByteArray("HTTP/1.1 426 Upgrade Required\r\nContent-Length: 2\r\n\r\n{}");
        }) << "the WebSocket opening was refused (HTTP 426)";
        QTest::newRow("no upgrade")
            << ScriptedWebSocketServer::OpeningAnswer([](const QByteArray& key) {
                   // The accept value is correct, but the Upgrade and Connection headers are
                   // missing.
                   return "HTTP/1.1 101 Switching Protocols\r\nSec-WebSocket-Accept: " +
                          ScriptedWebSocketServer::acceptFor(key) + "\r\n\r\n";
               })
            << "the WebSocket opening was answered without an upgrade";
        QTest::newRow("an extension not asked for")
            << ScriptedWebSocketServer::OpeningAnswer([](const QByteArray& key) {
                   // chopped(2) drops the last CRLF of the head's blank line, so that one more
                   // header can go in before the head ends again.
                   return ScriptedWebSocketServer::switchingProtocols(key).chopped(2) +
                          "Sec-WebSocket-Extensions: permessage-deflate\r\n\r\n";
               })
            << "the WebSocket opening was answered with an extension or a subprotocol that was "
               "not asked for";
        QTest::newRow("not HTTP") << ScriptedWebSocketServer::OpeningAnswer([](const QByteArray&) {
            return QByteArray("SSH-2.0-OpenSSH\r\n\r\n");
        }) << "the answer to the WebSocket opening is not HTTP";
        // Its head goes on past 16 KiB without its end.
        QTest::newRow("a head that never ends")
            << ScriptedWebSocketServer::OpeningAnswer([](const QByteArray&) {
                   QByteArray head = "HTTP/1.1 101 Switching Protocols\r\n";
                   // Grows the head past 20 KiB with no blank line, beyond the 16384-byte limit in
                   // the description.
                   while (head.size() <= 20 * 1024) {
                       head += "X-Padding: 0123456789012345678901234567890123456789\r\n";
                   }
                   return head;
               })
            << "the answer to the WebSocket opening is longer than 16384 bytes";
    }
    void aWrongAnswerToTheOpeningFails() {
        QFETCH(ScriptedWebSocketServer::OpeningAnswer, answer);
        QFETCH(QString, description);
        server->setOpeningAnswer(answer);
        // Opened directly rather than through openConnection, since this opening is expected to
        // fail.
        connection->open(server->url(QStringLiteral("/v1/stream")));
        QTRY_COMPARE(failures->size(), 1);
        QCOMPARE(failures->at(0).at(0).toString(), description);
        QTRY_COMPARE(ends->size(), 1);
        QCOMPARE(connection->state(), WebSocketClientConnection::State::unconnected);
        QTRY_VERIFY(server->connectionEnded());
        // No frame goes out, because the connection never became open.
        QVERIFY(server->clientFrames().isEmpty());
    }

    // The frames sent with the answer to the opening, in the same packet, are read too.
    void framesRightBehindTheOpeningAreRead() {
        server->setOpeningAnswer([](const QByteArray& key) {
            // The opening answer and a text frame are returned as one write, so both arrive
            // together.
            return ScriptedWebSocketServer::switchingProtocols(key) + frame(finalText, "first");
        });
        openConnection();
        QTRY_COMPARE(texts->size(), 1);
        QCOMPARE(texts->at(0).at(0).toString(), QStringLiteral("first"));
    }

private:
    // Waits until the server has answered and the client reports open. The tests write frames only
    // after this, so nothing reaches a client that is still opening.
    void openConnection() {
        connection->open(server->url(QStringLiteral("/v1/stream")));
        QTRY_VERIFY(server->hasAnswered());
        QTRY_COMPARE(connection->state(), WebSocketClientConnection::State::open);
    }

    std::unique_ptr<ScriptedWebSocketServer> server;
    std::unique_ptr<WebSocketClientConnection> connection;
    std::unique_ptr<QSignalSpy> texts;
    std::unique_ptr<QSignalSpy> binaries;
    std::unique_ptr<QSignalSpy> failures;
    std::unique_ptr<QSignalSpy> ends;
};

QTEST_GUILESS_MAIN(TestWebSocketClientConnection)
#include "tst_websocketclientconnection.moc"
