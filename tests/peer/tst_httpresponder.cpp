/*
 * Exercises HttpResponder over real loopback TCP and compares the exact bytes a raw client
 * receives. Each test function gets a new listening server in init, which cleanup deletes. The
 * data-driven case scripts a reply for /x, or scripts none to get the built-in 404. It then checks
 * the wire bytes and whether the server ends the connection. The holding case parks two clients'
 * requests, releases them, and checks the order of the answerSent signals.
 */
#include "HttpResponder.h"

#include <QTcpSocket>
#include <QtTest>

using Reply = HttpResponder::Reply;
// Registering Reply and Request lets them travel in QTest data columns and come back out of the
// QVariant arguments a QSignalSpy records.
Q_DECLARE_METATYPE(Reply)
Q_DECLARE_METATYPE(HttpResponder::Request)

namespace {

// A complete request for /x with no body: the empty line after Host ends the header block, so the
// server can answer at once.
const QByteArray get = "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// A client on its own connection that keeps everything the server writes.
class RawClient {
public:
    // Connecting is asynchronous, and the readyRead handler appends every chunk, so received()
    // only grows while the event loop runs inside the QTRY_ checks.
    explicit RawClient(const HttpResponder& server) {
        m_socket.connectToHost(server.address(), server.port());
        QObject::connect(&m_socket, &QTcpSocket::readyRead,
                         [this] { m_received += m_socket.readAll(); });
    }
    bool send(const QByteArray& bytes) {
        // Waits up to five seconds for the connection, and treats a partial write as failure.
        return m_socket.waitForConnected(5000) && m_socket.write(bytes) == bytes.size();
    }
    const QByteArray& received() const { return m_received; }
    // Turns false once the server closes its end, which is how the tests see a dropped connection.
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

} // namespace

class TestHttpResponder : public QObject {
    Q_OBJECT

    HttpResponder* server = nullptr;

private slots:
    void init() {
        // A fresh server per test function, so scripted replies and recorded requests never carry
        // over between rows.
        server = new HttpResponder;
        QVERIFY(server->listen());
    }
    void cleanup() { delete server; }

    void repliesOnTheWire_data() {
        QTest::addColumn<bool>("scripted");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("closes");

        // Every expected reply ends its headers with keep-alive, even the rows where the server
        // then cuts the body or closes.
        const QByteArray tail = "Connection: keep-alive\r\n\r\n";
        QTest::newRow("nothing scripted")
            << false << Reply()
            << "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n" +
                   tail + "Not Found"
            << false;
        // Extra headers are expected after Content-Type and before Content-Length.
        Reply withHeader = Reply::json(QByteArray("{}"));
        withHeader.headers.append(
            std::pair<QByteArray, QByteArray>("Cache-Control", "max-age=3600"));
        QTest::newRow("further headers") << true << withHeader
                                         << "HTTP/1.1 200 OK\r\nContent-Type: "
                                            "application/json\r\nCache-Control: max-age=3600\r\n"
                                            "Content-Length: 2\r\n" +
                                                tail + "{}"
                                         << false;
        QTest::newRow("no body, no type")
            << true << Reply::raw(204, {})
            << "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n" + tail << false;
        // Content-Length still says 6, but only the first three bytes, abc, arrive before the
        // connection closes.
        QTest::newRow("cut off halfway through the body")
            << true << Reply::raw(200, "abcdef").cutOff()
            << "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 6\r\n" + tail + "abc"
            << true;
        // No bytes at all, then a closed connection.
        QTest::newRow("dropped") << true << Reply::drop() << QByteArray() << true;
    }
    void repliesOnTheWire() {
        QFETCH(bool, scripted);
        QFETCH(Reply, reply);
        QFETCH(QByteArray, expected);
        QFETCH(bool, closes);
        if (scripted) {
            server->setReply("/x", reply);
        }
        RawClient client(*server);
        QVERIFY(client.send(get));
        // Waiting for the recorded request first means the server has parsed it before the reply
        // bytes are compared.
        QTRY_COMPARE(server->requests().size(), 1);
        QTRY_COMPARE(client.received(), expected);
        if (closes) {
            QTRY_VERIFY(!client.isOpen());
            QTRY_COMPARE(server->openConnectionCount(), 0);
        } else {
            // A short wait gives a wrong close the chance to show up before the test asserts that
            // the connection stayed open.
            QTest::qWait(20);
            QVERIFY(client.isOpen());
            QCOMPARE(server->openConnectionCount(), 1);
        }
    }

    void heldRepliesGoOutInArrivalOrderWhenReleased() {
        server->setReply("/x", Reply::raw(200, "x"));
        server->setReply("/y", Reply::raw(200, "y"));
        // While holding, requests are recorded but get no answer.
        server->setHolding(true);
        RawClient first(*server);
        QVERIFY(first.send(get));
        QTRY_COMPARE(server->requests().size(), 1);
        RawClient second(*server);
        QVERIFY(second.send("GET /y HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        QTRY_COMPARE(server->requests().size(), 2);
        QTest::qWait(20);
        QVERIFY(first.received().isEmpty() && second.received().isEmpty());

        // The spy is attached before the release so both answerSent emissions are counted.
        QSignalSpy answered(server, &HttpResponder::answerSent);
        server->setHolding(false);
        QTRY_VERIFY(first.received().endsWith("\r\n\r\nx") &&
                    second.received().endsWith("\r\n\r\ny"));
        QCOMPARE(answered.size(), 2);
        // The first answerSent argument carries the Request; /x arrived first, so it is answered
        // first.
        QCOMPARE(answered.at(0).at(0).value<HttpResponder::Request>().path, QStringLiteral("/x"));
        QCOMPARE(answered.at(1).at(0).value<HttpResponder::Request>().path, QStringLiteral("/y"));
        // Later requests are answered at once.
        QVERIFY(first.send(get));
        // A second 200 on the same connection shows that it was kept alive and that holding no
        // longer delays replies.
        QTRY_COMPARE(first.received().count("HTTP/1.1 200 OK"), 2);
    }
};

QTEST_GUILESS_MAIN(TestHttpResponder)
#include "tst_httpresponder.moc"
