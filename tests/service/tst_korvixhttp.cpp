// One HTTP exchange with Korvix on its own: the time-out that starts again while bytes arrive,
// and the cap on what a reply may bring, for the GETs and the control POSTs alike.

#include "EndlessReplyServer.h"
#include "ManualClock.h"
#include "StartedTask.h"
#include "TestEnvironment.h"
#include "protocol/JsonReading.h"
#include "service/KorvixHttp.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Hands out the replies it makes, so that a test can follow one as it loads.
class WatchedNetwork final : public QNetworkAccessManager {
public:
    QPointer<QNetworkReply> lastReply;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* data) override {
        QNetworkReply* reply = QNetworkAccessManager::createRequest(operation, request, data);
        lastReply = reply;
        return reply;
    }
};

// A server that answers the one request it gets only as the test says: the head, then the body
// piece by piece.
class TricklingServer {
public:
    TricklingServer() {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            m_client = m_server.nextPendingConnection();
            QObject::connect(m_client, &QTcpSocket::readyRead, m_client,
                             [this] { m_request += m_client->readAll(); });
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QUrl url() const {
        return QUrl(
            QStringLiteral("http://127.0.0.1:%1/v1/control/status").arg(m_server.serverPort()));
    }
    bool hasRequest() const { return m_request.contains("\r\n\r\n"); }
    void send(const QByteArray& bytes) {
        m_client->write(bytes);
        m_client->flush();
    }

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_request;
};

} // namespace

class TestKorvixHttp : public QObject {
    Q_OBJECT
private slots:
    void init() { env = std::make_unique<TestEnvironment>(); }
    void cleanup() {
        for (int round = 0; round < 100 && clock.sleeperCount() > 0; ++round) {
            clock.advance(1h);
        }
        env.reset();
    }

    // The 5 s are a time without any byte, not a deadline for the whole reply: a large status on
    // a slow link still comes in, while a reply that falls silent is given up.
    void theTimeOutStartsAgainWhileBytesArrive_data() {
        QTest::addColumn<int>("piecesSent");
        QTest::addColumn<bool>("completes");
        QTest::newRow("a slow body that keeps coming") << 3 << true;
        QTest::newRow("a body that stops halfway") << 2 << false;
    }
    void theTimeOutStartsAgainWhileBytesArrive() {
        QFETCH(int, piecesSent);
        QFETCH(bool, completes);
        const QList<QByteArray> pieces{"{\"kind\":", "\"ingress.status\",", "\"devices\":[]}"};
        TricklingServer server;
        QVERIFY(server.listen());
        WatchedNetwork network;
        auto exchange = startTask(performHttpGet(&network, &clock, server.url(), {}, TaskHandle()));
        QTRY_VERIFY(server.hasRequest());
        QVERIFY(network.lastReply);
        QPointer<QNetworkReply> reply = network.lastReply;
        QSignalSpy head(reply.data(), &QNetworkReply::metaDataChanged);
        server.send(QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                      "Content-Length: ") +
                    QByteArray::number(pieces.join().size()) + "\r\n\r\n");
        QTRY_VERIFY(!head.isEmpty());

        qint64 sent = 0;
        for (int piece = 0; piece < piecesSent; ++piece) {
            clock.advance(4000ms);
            QVERIFY(!exchange->done);
            server.send(pieces[piece]);
            sent += pieces[piece].size();
            if (sent < pieces.join().size()) {
                QTRY_COMPARE(reply->bytesAvailable(), sent);
            }
        }
        if (completes) {
            QTRY_VERIFY(exchange->done);
            QCOMPARE(exchange->value.transportError, std::nullopt);
            QCOMPARE(exchange->value.status, std::optional<int>(200));
            QCOMPARE(exchange->value.body, pieces.join());
            return;
        }
        clock.advance(4999ms);
        QTest::qWait(20);
        QVERIFY(!exchange->done);
        clock.advance(1ms);
        QTRY_VERIFY(exchange->done);
        QCOMPARE(exchange->value.transportError, std::optional<QString>("The request timed out."));
    }

    // A reply larger than a document may be is cut off as soon as that is known: at once when
    // its length is announced, and once that much has arrived when it streams without end.
    void aReplyLargerThanADocumentIsCutOff_data() {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<bool>("announced");
        QTest::newRow("GET, announced length") << QByteArray("GET") << true;
        QTest::newRow("GET, endless stream") << QByteArray("GET") << false;
        QTest::newRow("control POST, endless stream") << QByteArray("POST") << false;
    }
    void aReplyLargerThanADocumentIsCutOff() {
        QFETCH(QByteArray, verb);
        QFETCH(bool, announced);
        EndlessReplyServer server(announced);
        QNetworkAccessManager network;
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1/v1/control/status").arg(server.serverPort())));
        auto exchange = startTask(performHttpRequest(&network, &clock, request, verb,
                                                     verb == "GET" ? "" : "{}", TaskHandle()));
        QTRY_VERIFY_WITH_TIMEOUT(exchange->done, 60'000);
        QCOMPARE(exchange->value.transportError,
                 std::optional<QString>("The reply is larger than 67108864 bytes."));
        QVERIFY(exchange->value.body.isEmpty());
        // Not much more than the limit went over the wire before the reply was dropped.
        QVERIFY2(server.bytesSent() < qint64(maxJsonBytes) + 32 * (1 << 20),
                 qPrintable(QString::number(server.bytesSent())));
    }

private:
    std::unique_ptr<TestEnvironment> env;
    ManualClock clock;
};

QTEST_GUILESS_MAIN(TestKorvixHttp)
#include "tst_korvixhttp.moc"
