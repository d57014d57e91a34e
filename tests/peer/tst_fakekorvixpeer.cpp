/*
 * Exercises the fake Korvix peer over real loopback sockets: its built-in HTTP routes, scripted
 * replies, the two WebSocket streams, control acknowledgements, the JSON fixtures and the UDP
 * probe responder. Each test slot gets a freshly listening peer and a new QNetworkAccessManager
 * from init(), and both are deleted in cleanup(), so no recorded requests, scripts or open
 * connections carry from one slot to the next. Requests go through the blocking helpers of
 * TestClient.h, which spin the event loop while they wait. Results are checked both on the client
 * side and through what the peer records: its request list, its signals and its counters.
 */
#include "FakeKorvixPeer.h"
#include "StatusFixtures.h"
#include "TestClient.h"
#include "UdpProbeResponder.h"
#include "protocol/KorvixRecordingStatus.h"
#include "protocol/KorvixStudyInfoReadiness.h"

#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

using namespace std::chrono_literals;

// Registered so these types can be QTest data columns and travel inside the QVariants of a
// QSignalSpy; the acknowledgement test reads a RecordedRequest back with value<RecordedRequest>().
Q_DECLARE_METATYPE(FakeReply)
Q_DECLARE_METATYPE(FakeKorvixPeer::AckTiming)
Q_DECLARE_METATYPE(RecordedRequest)

namespace {

// Builds a JSON object by assigning each pair in turn, so a repeated key keeps its last value; it
// lets expected bodies be written as literal key/value lists.
Json object(std::initializer_list<std::pair<const char*, Json>> members) {
    Json j = Json::object();
    for (const auto& [key, value] : members) {
        j[key] = value;
    }
    return j;
}

// The stream paths are char constants, while the peer's API and its streamConnected argument use
// QString, so they are converted once here.
QString statusStream() {
    return QString::fromLatin1(korvixpath::statusStream);
}
QString recordingStream() {
    return QString::fromLatin1(korvixpath::recordingStream);
}

} // namespace

// Each slot gets its own peer and network manager, so the request counts it checks start at zero.
class TestFakeKorvixPeer : public QObject {
    Q_OBJECT

    FakeKorvixPeer* peer = nullptr;
    // Both are owned by the test object: created in init() and deleted in cleanup().
    QNetworkAccessManager* manager = nullptr;

private slots:
    // A failed listen() fails the slot here, before its body runs against a peer that is not
    // listening.
    void init() {
        peer = new FakeKorvixPeer;
        QVERIFY(peer->listen());
        manager = new QNetworkAccessManager;
    }

    // Deleting both after every slot keeps one test's scripted replies, recorded requests and
    // client connections out of the next.
    void cleanup() {
        delete manager;
        delete peer;
    }

    // --- HTTP ----------------------------------------------------------------------------------

    void builtInRoutesAnswer_data() {
        // Each row gives a request method and path, plus the status and body the peer's default
        // routes are expected to answer with.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // the expected reply; empty: not compared

        // fixtureBytes gives the serialized form, so the reply body is compared byte for byte
        // rather than as parsed JSON.
        const QByteArray ok = fixtureBytes(object({{"ok", true}}));
        QTest::newRow("health") << QByteArray("GET") << "/health" << 200 << ok;
        // Without a scripted reply, discovery serves discoveryDocumentFixture() and status serves
        // a default StatusFixture.
        QTest::newRow("discovery") << QByteArray("GET") << "/v1/control/discover" << 200
                                   << fixtureBytes(discoveryDocumentFixture());
        QTest::newRow("status") << QByteArray("GET") << "/v1/control/status" << 200
                                << fixtureBytes(StatusFixture{}.toJson());
        // Every device action under one device's control path answers the same plain ok.
        for (const char* action :
             {"wearer", "stage", "notes", "recording", "questionnaire_status", "questionnaire"}) {
            QTest::newRow(action) << QByteArray("POST")
                                  << korvixpath::deviceControlPath(12, QString::fromLatin1(action))
                                  << 200 << ok;
        }
        QTest::newRow("command") << QByteArray("POST") << "/v1/control/command" << 200 << ok;
        // The timer start answers with the timer (`timerStartAnswersWithTheTimer`).
        QTest::newRow("timer") << QByteArray("POST") << "/v1/timer/start" << 400 << QByteArray();
        QTest::newRow("markers") << QByteArray("POST") << "/v1/markers" << 200 << ok;
        // The error rows cover each refusal the router makes: an unknown path and an unknown
        // device action give 404, the wrong method on a known path gives 405, and a stream path
        // requested without an upgrade gives 426.
        QTest::newRow("unknown path") << QByteArray("GET") << "/v1/nothing" << 404 << QByteArray();
        QTest::newRow("unknown device action")
            << QByteArray("POST") << "/v1/control/devices/3/explode" << 404 << QByteArray();
        QTest::newRow("GET of a control path")
            << QByteArray("GET") << "/v1/control/devices/3/stage" << 405 << QByteArray();
        QTest::newRow("POST to status")
            << QByteArray("POST") << "/v1/control/status" << 405 << QByteArray();
        QTest::newRow("stream path over plain HTTP")
            << QByteArray("GET") << "/v1/stream" << 426 << QByteArray();
    }

    // The same check applies to every row: exactly one request is recorded, carrying the method,
    // path and body that were sent, and it is not marked as an upgrade.
    void builtInRoutesAnswer() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);

        // POSTs carry a small JSON body and GETs carry none. The timer row's body has no
        // duration_ms, which is why that row expects 400.
        const QByteArray sent = method == "POST" ? QByteArray("{\"stage\":\"active\"}") : "";
        const HttpResult result =
            sendRequest(*manager, QNetworkRequest(peer->url(path)), method, sent);
        QCOMPARE(result.status, status);
        if (!body.isEmpty()) {
            QCOMPARE(result.body, body);
        }
        // The peer also records requests it refuses with 404, 405 or 426, so the count is one in
        // every row.
        QCOMPARE(peer->requests().size(), 1);
        const RecordedRequest recorded = peer->requests().first();
        QCOMPARE(recorded.method, method);
        QCOMPARE(recorded.path, path);
        QCOMPARE(recorded.body, sent);
        QVERIFY(!recorded.upgrade);
    }

    // setStatusDocument changes what GET status serves. The reply is compared as parsed JSON, so
    // key order and spacing do not matter here.
    void statusDocumentCanBeReplaced() {
        const Json document =
            StatusFixture{.tsMs = 42, .devices = {DeviceFixture{.deviceId = 3, .battery = 80}}}
                .toJson();
        peer->setStatusDocument(document);
        const HttpResult result = getUrl(*manager, peer->url("/v1/control/status"));
        QCOMPARE(result.json(), document);
    }

    // The exact bytes on the wire, sent in pieces, two requests on one connection.
    void recordsHeadersInWireOrderAcrossPieces() {
        // A raw TCP socket is used so the test decides the exact bytes and where the request is
        // split between writes.
        QTcpSocket client;
        client.connectToHost(peer->address(), peer->port());
        QVERIFY(client.waitForConnected(5000));
        const QByteArray body = "{\"stage\":\"cooldown\"}";
        // The first piece holds the request line, including a query, and some headers but no blank
        // line. One header name is lowercase, to check that names keep their case.
        client.write("POST /v1/control/devices/7/stage?trace=1 HTTP/1.1\r\n"
                     "Host: 127.0.0.1\r\n"
                     "Content-Type: application/json\r\n"
                     "X-Source: ipad_stage\r\n"
                     "x-korvix-api-version: v1.1\r\n");
        QVERIFY(client.waitForBytesWritten(5000));
        // The short wait lets the peer read the piece. An empty request list then shows that it
        // records only complete requests.
        QTest::qWait(20);
        QVERIFY(peer->requests().isEmpty());
        // This piece ends the headers and sends only 5 of the 20 body bytes that Content-Length
        // announces.
        client.write("X-Request-Id: qov-18b-2\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body.left(5));
        QVERIFY(client.waitForBytesWritten(5000));
        QTest::qWait(20);
        QVERIFY(peer->requests().isEmpty()); // the body is not complete yet
        // The remaining 15 body bytes and a whole GET go out in one write, so the peer must use
        // Content-Length to find where the POST ends and the pipelined GET begins.
        client.write(body.mid(5) + "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");

        QTRY_COMPARE(peer->requests().size(), 2);
        const RecordedRequest post = peer->requests().at(0);
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(post.path, QStringLiteral("/v1/control/devices/7/stage"));
        // path is the target with its query removed; target keeps the request line's text as sent.
        QCOMPARE(post.target, QByteArray("/v1/control/devices/7/stage?trace=1"));
        // Headers are recorded in wire order and with their original case. header() looks names up
        // without regard to case, as the mixed-case lookup of the lowercase header shows.
        const QList<std::pair<QByteArray, QByteArray>> headers = {
            {"Host", "127.0.0.1"},         {"Content-Type", "application/json"},
            {"X-Source", "ipad_stage"},    {"x-korvix-api-version", "v1.1"},
            {"X-Request-Id", "qov-18b-2"}, {"Content-Length", QByteArray::number(body.size())}};
        QCOMPARE(post.headers, headers);
        QCOMPARE(post.header("X-Korvix-API-Version"), QByteArray("v1.1"));
        QCOMPARE(post.body, body);
        QCOMPARE(peer->requests().at(1).path, QStringLiteral("/health"));
        // Both requests carry the same connectionId because they shared one socket.
        QCOMPARE(peer->requests().at(1).connectionId, post.connectionId);

        // Both answered, in order, on the same connection.
        QByteArray replies;
        // Reads are collected until both status lines have arrived. The final body is the health
        // route's ok, so the replies came in request order.
        QTRY_VERIFY((replies += client.readAll()).count("HTTP/1.1 200 OK") == 2);
        QVERIFY(replies.endsWith("{\"ok\":true}"));
    }

    // What the service relies on: Qt's client sends its headers in the order they were set.
    void networkAccessManagerKeepsTheHeaderOrder() {
        // postJson sets Content-Type, X-Source, X-Korvix-API-Version and X-Request-Id, in that
        // order.
        postJson(*manager, peer->url("/v1/control/command"), "{}", "qov-1-1");
        QCOMPARE(peer->requests().size(), 1);
        QList<QByteArray> ours;
        for (const QByteArray& name : peer->requests().first().headerNames()) {
            // Only the headers postJson sets are kept, so headers that Qt adds on its own do not
            // affect the comparison.
            if (name.startsWith("X-") || name == "Content-Type") {
                ours.append(name);
            }
        }
        QCOMPARE(ours, (QList<QByteArray>{"Content-Type", "X-Source", "X-Korvix-API-Version",
                                          "X-Request-Id"}));
    }

    // Each row gives a scripted reply, the status and body expected back, and the least time the
    // request may take.
    void scriptedRepliesAreSent_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("minElapsedMs");

        const Json envelope = object({{"error", "busy"}, {"message", "try later"}});
        QTest::newRow("status and JSON body")
            << FakeReply::json(envelope, 409) << 409 << fixtureBytes(envelope) << 0;
        QTest::newRow("text body")
            << FakeReply::raw(500, "upstream broke") << 500 << QByteArray("upstream broke") << 0;
        QTest::newRow("empty 204") << FakeReply::raw(204, {}) << 204 << QByteArray() << 0;
        // after(150ms) holds the reply back. The elapsed time sendRequest measures therefore has
        // to reach at least 150.
        QTest::newRow("delayed") << FakeReply::json(object({{"ok", true}})).after(150ms) << 200
                                 << QByteArray("{\"ok\":true}") << 150;
    }

    void scriptedRepliesAreSent() {
        QFETCH(FakeReply, reply);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, minElapsedMs);

        // setReply scripts a single path; the health check below still gets its built-in 200.
        peer->setReply("/v1/control/status", reply);
        const HttpResult result = getUrl(*manager, peer->url("/v1/control/status"));
        QCOMPARE(result.status, status);
        QCOMPARE(result.body, body);
        // QVERIFY2 prints the measured elapsed time if the reply came too early.
        QVERIFY2(result.elapsedMs >= minElapsedMs, qPrintable(QString::number(result.elapsedMs)));
        // Other routes keep their own answer.
        QCOMPARE(getUrl(*manager, peer->url("/health")).status, 200);
    }

    // A hang reply is recorded but never answered. The 200 ms transfer timeout makes Qt abort long
    // before sendRequest's own 5 s limit, so the test ends with status 0 and an error.
    void hungRequestIsNeverAnswered() {
        peer->setReply("/health", FakeReply::hang());
        QNetworkRequest request(peer->url("/health"));
        request.setTransferTimeout(200);
        const HttpResult result = sendRequest(*manager, request, "GET");
        QCOMPARE(result.status, 0);
        QVERIFY(result.error != QNetworkReply::NoError);
        QCOMPARE(peer->requests().size(), 1);
        // The hung connection stays open; the next request goes through another one.
        peer->clearReply("/health");
        QCOMPARE(getUrl(*manager, peer->url("/health")).status, 200);
    }

    // The connection is dropped either at once or 100 ms after the request arrives.
    void droppedConnectionGivesNoReply_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("at once") << FakeReply::drop();
        QTest::newRow("after a delay") << FakeReply::drop().after(100ms);
    }

    void droppedConnectionGivesNoReply() {
        QFETCH(FakeReply, reply);
        peer->setReply("/v1/control/discover", reply);
        const HttpResult result = getUrl(*manager, peer->url("/v1/control/discover"));
        QCOMPARE(result.status, 0);
        // Closing the connection without a reply shows up on the client as RemoteHostClosedError,
        // whatever the delay was.
        QCOMPARE(result.error, QNetworkReply::RemoteHostClosedError);
        // Qt's client resends a request whose connection closed before any reply, so the peer
        // may see it more than once.
        QVERIFY(!peer->requests("/v1/control/discover").isEmpty());
        // Once the dropped connection is gone, the peer holds no open connections.
        QTRY_COMPARE(peer->openConnectionCount(), 0);
    }

    // Sets up all script layers on one path: two queued replies, then a standing reply, and a
    // handler underneath that claims only paths ending in /recording.
    void queuedRepliesGoFirstThenTheStandingOneThenTheHandler() {
        const QString path = korvixpath::deviceControlPath(2, "recording");
        peer->setRequestHandler([](const RecordedRequest& request) -> std::optional<FakeReply> {
            if (request.path.endsWith("/recording")) {
                return FakeReply::raw(202, "handled");
            }
            return std::nullopt;
        });
        peer->queueReply(path, FakeReply::raw(503, "first"));
        peer->queueReply(path, FakeReply::raw(502, "second"));
        peer->setReply(path, FakeReply::raw(201, "standing"));

        QStringList bodies;
        // Four requests use up the two queued replies, in the order they were queued, and then get
        // the standing reply twice, so the standing reply is not used up.
        for (int i = 0; i < 4; ++i) {
            bodies.append(QString::fromLatin1(postJson(*manager, peer->url(path), "{}").body));
        }
        QCOMPARE(bodies, (QStringList{"first", "second", "standing", "standing"}));
        peer->clearReply(path);
        // With the standing reply cleared, the handler's 202 "handled" answers.
        QCOMPARE(postJson(*manager, peer->url(path), "{}").body, QByteArray("handled"));
        // Unscripted paths fall through the handler to the built-in answer.
        QCOMPARE(getUrl(*manager, peer->url("/health")).body, QByteArray("{\"ok\":true}"));
    }

    // The slot scripts a reply for the very request it is told about. The 418 carrying that
    // request's id shows the peer looks up its reply only after emitting requestReceived.
    void slotOfRequestReceivedMayScriptThatRequestsReply() {
        connect(peer, &FakeKorvixPeer::requestReceived, this, [this](const RecordedRequest& r) {
            peer->setReply(r.path, FakeReply::raw(418, r.header("X-Request-Id")));
        });
        const HttpResult result = postJson(*manager, peer->url("/v1/markers"), "{}", "qov-9-9");
        QCOMPARE(result.status, 418);
        QCOMPARE(result.body, QByteArray("qov-9-9"));
    }

    void secondHostListensOnAnotherLoopbackAddress() {
        // On the port of the first host, as the app reaches every host at one port.
        FakeKorvixPeer fallback;
        QVERIFY(fallback.listen(QHostAddress(QStringLiteral("127.0.0.2")), peer->port()));
        QCOMPARE(fallback.host(), QStringLiteral("127.0.0.2"));
        QCOMPARE(fallback.url("/health").port(), int(peer->port()));
        fallback.setReply("/health", FakeReply::raw(503, "down"));
        QCOMPARE(getUrl(*manager, fallback.url("/health")).status, 503);
        QCOMPARE(getUrl(*manager, peer->url("/health")).status, 200);
        QCOMPARE(fallback.requests().size(), 1);
        QCOMPARE(peer->requests().size(), 1);
    }

    // --- streams -------------------------------------------------------------------------------

    void bothStreamsShareTheHttpPort() {
        // streamConnected carries the stream path as its first argument, which lets the order of
        // the two openings be checked.
        QSignalSpy connected(peer, &FakeKorvixPeer::streamConnected);
        StreamClient status;
        StreamClient recording;
        QVERIFY(status.open(streamUrl(peer->url({}), statusStream())));
        QVERIFY(recording.open(streamUrl(peer->url({}), recordingStream())));
        QTRY_COMPARE(connected.size(), 2);
        QCOMPARE(connected.at(0).at(0).toString(), statusStream());
        QCOMPARE(connected.at(1).at(0).toString(), recordingStream());
        QCOMPARE(peer->streamCount(statusStream()), 1);
        QCOMPARE(peer->streamCount(recordingStream()), 1);
        // Upgrade requests are recorded like other requests. The Upgrade header is compared in
        // lowercase because its case may vary.
        QCOMPARE(peer->requestPaths(), (QStringList{statusStream(), recordingStream()}));
        QVERIFY(peer->requests().at(0).upgrade);
        QCOMPARE(peer->requests().at(0).header("Upgrade").toLower(), QByteArray("websocket"));
        // HTTP keeps working on the same port.
        QCOMPARE(getUrl(*manager, peer->url("/health")).status, 200);

        const Json document = StatusFixture{.tsMs = 7}.toJson();
        // Each send call returns the number of open streams it reached. Control acknowledgements
        // go on the status stream, and recording frames go on the recording stream.
        QCOMPARE(peer->sendStatus(document), 1);
        const Json ack =
            ControlAckFixture{.command = "stage", .requestId = "qov-1-2", .tsMs = 8}.toJson();
        QCOMPARE(peer->sendControlAck(ack), 1);
        const Json frame =
            RecordingFrameFixture{.tsMs = 9, .devices = {{4, RecordingFixture{}}}}.toJson();
        QCOMPARE(peer->sendRecordingStatus(frame), 1);
        // sendText passes raw text through without checking that it is JSON.
        QCOMPARE(peer->sendText(statusStream(), "not json {"), 1);

        // The status stream gets the document, the acknowledgement and the raw text, in the order
        // they were sent.
        QTRY_COMPARE(status.messages().size(), 3);
        QCOMPARE(status.messageJson(0), document);
        QCOMPARE(status.messageJson(1), ack);
        QCOMPARE(status.message(2), QStringLiteral("not json {"));
        QTRY_COMPARE(recording.messages().size(), 1);
        QCOMPARE(recording.messageJson(0), frame);

        // The binary spy is attached only now, since StreamClient itself records text messages
        // only.
        QSignalSpy binary(&status.socket(), &QWebSocket::binaryMessageReceived);
        QCOMPARE(peer->sendBinary(statusStream(), "\x01\x02"), 1);
        QTRY_COMPARE(binary.size(), 1);
        QCOMPARE(binary.at(0).at(0).toByteArray(), QByteArray("\x01\x02"));
    }

    // The app connects to `textMessageReceived` as soon as its socket exists, so a frame sent
    // the moment the stream opens must reach it.
    void frameSentAsTheStreamOpensArrives() {
        // The frame is sent from inside the streamConnected slot. StreamClient's spy exists from
        // its constructor, so a frame sent at once is still counted.
        const Json document = StatusFixture{.tsMs = 1}.toJson();
        connect(peer, &FakeKorvixPeer::streamConnected, this,
                [this, document] { QCOMPARE(peer->sendStatus(document), 1); });
        StreamClient client;
        QVERIFY(client.open(streamUrl(peer->url({}), statusStream())));
        QTRY_COMPARE(client.messageCount(), 1);
        QCOMPARE(client.messageJson(0), document);
    }

    // The sizes fall into the three WebSocket payload length forms: up to 125 bytes, up to 65535
    // bytes, and larger.
    void largeFramesArriveWhole_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("7-bit length") << 100;
        QTest::newRow("16-bit length") << 3000;
        QTest::newRow("64-bit length") << 70000;
    }

    // Frames pass the pong filter unchanged, also while pongs are swallowed.
    void largeFramesArriveWhole() {
        QFETCH(int, size);
        StreamClient status;
        QVERIFY(openStream(status, *peer, statusStream()));
        // Pongs are turned off first, so the frames go through the path that filters out pongs.
        // The short "after" frame that follows shows the stream stays in step after a long frame.
        peer->setAnswersPings(false);
        const QString text(size, QLatin1Char('x'));
        peer->sendText(statusStream(), text);
        peer->sendText(statusStream(), QStringLiteral("after"));
        QTRY_COMPARE(status.messages().size(), 2);
        QCOMPARE(status.message(0), text);
        QCOMPARE(status.message(1), QStringLiteral("after"));
    }

    // A reply scripted on a stream path refuses its upgrade with that status, and an unknown path
    // also fails to open. Both attempts are still recorded, and neither counts as an open stream.
    void upgradeCanBeRefused() {
        peer->setReply(statusStream(), FakeReply::raw(503, "starting"));
        StreamClient refused;
        QVERIFY(!refused.open(streamUrl(peer->url({}), statusStream())));
        StreamClient nowhere;
        QVERIFY(!nowhere.open(streamUrl(peer->url({}), "/v1/other")));
        QCOMPARE(peer->requestPaths(), (QStringList{statusStream(), "/v1/other"}));
        QCOMPARE(peer->streamCount(statusStream()), 0);
        // The recording stream is not affected.
        StreamClient recording;
        QVERIFY(recording.open(streamUrl(peer->url({}), recordingStream())));
    }

    // how names the action that ends the stream; -1 in a code column means the code is not checked
    // or is expected to be absent.
    void streamEndsAreRecorded_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("clientSeesCode"); // -1: not checked
        QTest::addColumn<int>("appCloseCode");   // -1: none recorded
        QTest::addColumn<int>("peerCloseCode");  // -1: none recorded
        QTest::addColumn<bool>("abortedByPeer");

        // A close from the peer with 4000 reaches the client as its close code and is recorded as
        // peerCloseCode. A close from the app is recorded as appCloseCode, and aborts record no
        // code.
        QTest::newRow("peer closes with a code") << "peer close" << 4000 << -1 << 4000 << false;
        QTest::newRow("app closes normally") << "app close 1000" << -1 << 1000 << -1 << false;
        QTest::newRow("app closes with its own code")
            << "app close 4001" << -1 << 4001 << -1 << false;
        QTest::newRow("app drops the connection") << "app abort" << -1 << -1 << -1 << false;
        QTest::newRow("peer drops the connection") << "peer abort" << -1 << -1 << -1 << true;
        QTest::newRow("peer drops everything") << "peer drop all" << -1 << -1 << -1 << true;
    }

    void streamEndsAreRecorded() {
        QFETCH(QString, how);
        QFETCH(int, clientSeesCode);
        QFETCH(int, appCloseCode);
        QFETCH(int, peerCloseCode);
        QFETCH(bool, abortedByPeer);

        StreamClient client;
        QVERIFY(openStream(client, *peer, statusStream()));
        QSignalSpy ended(peer, &FakeKorvixPeer::streamDisconnected);
        QSignalSpy clientGone(&client.socket(), &QWebSocket::disconnected);

        // Carries out the action named by this row; any value not listed drops every connection
        // the peer has.
        if (how == "peer close") {
            QCOMPARE(peer->closeStreams(statusStream(), 4000, "bye"), 1);
        } else if (how == "app close 1000") {
            client.socket().close();
        } else if (how == "app close 4001") {
            client.socket().close(QWebSocketProtocol::CloseCode(4001), "done");
        } else if (how == "app abort") {
            client.socket().abort();
        } else if (how == "peer abort") {
            QCOMPARE(peer->abortStreams(statusStream()), 1);
        } else {
            peer->dropAllConnections();
        }

        // Each way of ending must give exactly one streamDisconnected, and the client must also
        // see its socket disconnect.
        QTRY_COMPARE(ended.size(), 1);
        QTRY_VERIFY(!clientGone.isEmpty());
        if (clientSeesCode >= 0) {
            QCOMPARE(int(client.socket().closeCode()), clientSeesCode);
        }
        // value(0) returns a default-constructed closure if the list is empty, so the size check
        // on the next line still reports the failure.
        const StreamClosure closure = peer->streamClosures().value(0);
        QCOMPARE(peer->streamClosures().size(), 1);
        QCOMPARE(closure.path, statusStream());
        QCOMPARE(closure.appCloseCode.value_or(-1), appCloseCode);
        QCOMPARE(closure.peerCloseCode.value_or(-1), peerCloseCode);
        QCOMPARE(closure.abortedByPeer, abortedByPeer);
        QCOMPARE(peer->streamCount(statusStream()), 0);
        // Ending the stream also closes its underlying connection, whichever side ended it.
        QTRY_COMPARE(peer->openConnectionCount(), 0);
    }

    void pongsCanBeWithheld() {
        StreamClient client;
        QVERIFY(openStream(client, *peer, statusStream()));
        // QWebSocket::pong carries the elapsed time and then the payload, so at(1) below is the
        // payload.
        QSignalSpy pongs(&client.socket(), &QWebSocket::pong);
        QSignalSpy pings(peer, &FakeKorvixPeer::pingReceived);

        client.socket().ping("one");
        QVERIFY(pongs.wait(5000));
        QCOMPARE(pongs.at(0).at(1).toByteArray(), QByteArray("one"));

        // With pongs withheld, pings are still received and reported through pingReceived; they
        // just get no answer.
        peer->setAnswersPings(false);
        client.socket().ping("two");
        QTRY_COMPARE(pings.size(), 2);
        // A ping without payload checks the case where the pong would be a bare header.
        client.socket().ping(); // a ping without payload: a pong of a bare header
        QTRY_COMPARE(pings.size(), 3);
        // After 300 ms there is still only the first pong, the one answered before pongs were
        // turned off.
        QVERIFY(!pongs.wait(300));
        QCOMPARE(pongs.size(), 1);
        // pingsReceived counts every ping on the path, answered or not: three so far.
        QCOMPARE(peer->pingsReceived(statusStream()), 3);
        // The stream itself still works both ways.
        peer->sendText(statusStream(), QStringLiteral("still here"));
        QTRY_COMPARE(client.messages().size(), 1);

        peer->setAnswersPings(true);
        client.socket().ping("three");
        QVERIFY(pongs.wait(5000));
        QCOMPARE(pongs.last().at(1).toByteArray(), QByteArray("three"));
        // A stream opened while pongs are withheld withholds them too.
        peer->setAnswersPings(false);
        StreamClient later;
        QVERIFY(later.open(streamUrl(peer->url({}), recordingStream())));
        QSignalSpy laterPongs(&later.socket(), &QWebSocket::pong);
        later.socket().ping("four");
        QTRY_COMPARE(peer->pingsReceived(recordingStream()), 1);
        QVERIFY(!laterPongs.wait(200));
    }

    // Acknowledgements are off by default. The 50 ms wait gives a frame time to arrive before
    // checking that none did.
    void acknowledgesControlsWhenAsked() {
        StreamClient status;
        QVERIFY(openStream(status, *peer, statusStream()));
        const QByteArray body =
            "{\"participant_id\":\"P-1\",\"wearer_name\":\"Ada\",\"client\":{\"client_id\":"
            "\"ipad_stage\"},\"idempotency_key\":\"k\"}";

        QCOMPARE(postJson(*manager, peer->url(korvixpath::deviceControlPath(7, "wearer")), body,
                          "qov-a-1")
                     .status,
                 200);
        QTest::qWait(50);
        QCOMPARE(status.messages().size(), 0); // off unless asked

        // Once enabled, a successful POST produces an ingress.control frame on the status stream.
        // The command and device come from the control path, source from the X-Source header,
        // client from the request body, and request_id from the X-Request-Id header.
        peer->setAcknowledgesControls(true);
        postJson(*manager, peer->url(korvixpath::deviceControlPath(7, "wearer")), body, "qov-a-2");
        QTRY_COMPARE(status.messages().size(), 1);
        const Json ack = status.messageJson(0);
        QCOMPARE(ack["kind"], Json("ingress.control"));
        QCOMPARE(ack["command"], Json("wearer"));
        QCOMPARE(ack["device_id"], Json(7));
        QCOMPARE(ack["source"], Json("ipad_stage"));
        QCOMPARE(ack["client"], object({{"client_id", "ipad_stage"}}));
        QCOMPARE(ack["request_id"], Json("qov-a-2"));
        QVERIFY(ack["ts_ms"].is_number_integer());

        // A refused request is not acknowledged; neither is a GET.
        peer->setReply("/v1/markers", FakeReply::raw(409, "{}"));
        postJson(*manager, peer->url("/v1/markers"), "{}", "qov-a-3");
        getUrl(*manager, peer->url("/v1/control/status"));
        QTest::qWait(50);
        QCOMPARE(status.messages().size(), 1);
    }

    // controlAckFor is called directly, without a socket. Each row gives the path, the body, and
    // the command and device_id expected in the frame, with -1 for no device_id.
    void acknowledgementNamesTheCommand_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("deviceId"); // -1: none

        // On a device path the command and the device come from the path. On /v1/control/command
        // they come from the body's command and device_id. The timer start maps to timer_start
        // with no device, and a marker takes its device from the body. A body that cannot be read
        // falls back to "command" with no device.
        QTest::newRow("device path") << korvixpath::deviceControlPath(3, "questionnaire_status")
                                     << QByteArray("{}") << "questionnaire_status" << 3;
        QTest::newRow("named command")
            << "/v1/control/command"
            << QByteArray("{\"command\":\"confirm_main\",\"device_id\":5,\"value\":{\"a\":1}}")
            << "confirm_main" << 5;
        QTest::newRow("timer") << "/v1/timer/start" << QByteArray("{\"duration_ms\":1000}")
                               << "timer_start" << -1;
        QTest::newRow("marker") << "/v1/markers" << QByteArray("{\"device_id\":2}") << "marker"
                                << 2;
        QTest::newRow("unreadable body")
            << "/v1/control/command" << QByteArray("nope") << "command" << -1;
    }

    void acknowledgementNamesTheCommand() {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, command);
        QFETCH(int, deviceId);

        // The hand-built request has no X-Source header, so the frame's source is "unknown". The
        // timestamp 99 is passed in, which makes ts_ms exact.
        RecordedRequest request;
        request.method = "POST";
        request.path = path;
        request.headers = {{"X-Request-Id", "qov-1-1"}};
        request.body = body;
        const Json ack = FakeKorvixPeer::controlAckFor(request, 99);
        QCOMPARE(ack["command"], Json(command.toStdString()));
        // value() with -1 as default tells a missing device_id apart from any real one.
        QCOMPARE(ack.value("device_id", Json(-1)), Json(deviceId));
        QCOMPARE(ack["source"], Json("unknown"));
        QCOMPARE(ack["request_id"], Json("qov-1-1"));
        QCOMPARE(ack["ts_ms"], Json(99));
    }

    // Each row sets the acknowledgement timing and delay, the reply delay, whether the frame must
    // arrive before the reply, and how many frames to expect.
    void acknowledgementsComeEarlyLateOrNever_data() {
        QTest::addColumn<FakeKorvixPeer::AckTiming>("timing");
        QTest::addColumn<int>("ackDelayMs");
        QTest::addColumn<int>("replyDelayMs");
        QTest::addColumn<bool>("ackFirst"); // whether the frame comes before the reply
        QTest::addColumn<int>("frames");

        using T = FakeKorvixPeer::AckTiming;
        // The reply is held back 300 ms while the acknowledgement goes out first, so the frame
        // should beat the reply by more than 100 ms.
        QTest::newRow("before a slow reply") << T::beforeReply << 0 << 300 << true << 1;
        QTest::newRow("right after the reply") << T::afterReply << 0 << 0 << false << 1;
        // With afterReply and a 300 ms acknowledgement delay, the frame comes at least 300 ms
        // after the clock started.
        QTest::newRow("well after the reply") << T::afterReply << 300 << 0 << false << 1;
        QTest::newRow("never") << T::never << 0 << 0 << false << 0;
    }

    void acknowledgementsComeEarlyLateOrNever() {
        QFETCH(FakeKorvixPeer::AckTiming, timing);
        QFETCH(int, ackDelayMs);
        QFETCH(int, replyDelayMs);
        QFETCH(bool, ackFirst);
        QFETCH(int, frames);

        StreamClient status;
        QVERIFY(openStream(status, *peer, statusStream()));
        QSignalSpy acknowledged(peer, &FakeKorvixPeer::controlAcknowledged);
        // The timing and delay are set before the request. The reply delay is scripted on the path
        // itself.
        peer->setControlAckTiming(timing, std::chrono::milliseconds(ackDelayMs));
        const QString path = korvixpath::deviceControlPath(4, "recording");
        peer->setReply(
            path,
            FakeReply::json(object({{"ok", true}})).after(std::chrono::milliseconds(replyDelayMs)));

        QElapsedTimer clock;
        clock.start();
        qint64 frameAtMs = -1;
        // The lambda keeps the elapsed time of the latest frame. Both clock and frameAtMs are
        // captured by reference and outlive every call within this slot.
        QObject::connect(&status.socket(), &QWebSocket::textMessageReceived, peer,
                         [&] { frameAtMs = clock.elapsed(); });
        // postJson spins the event loop while it waits, so a frame sent before the reply is
        // handled, and timed, during the wait.
        const HttpResult reply = postJson(*manager, peer->url(path), "{}", "qov-t-9");
        const qint64 replyAtMs = clock.elapsed();
        QCOMPARE(reply.status, 200);
        // Waits out the acknowledgement delay plus 100 ms of margin before counting frames.
        QTest::qWait(ackDelayMs + 100);
        QCOMPARE(status.messageCount(), frames);
        QCOMPARE(acknowledged.size(), frames);
        if (frames == 0) {
            return;
        }
        QCOMPARE(status.messageJson(0)["request_id"], Json("qov-t-9"));
        QCOMPARE(acknowledged.first().first().value<RecordedRequest>().path, path);
        // The early row needs the frame to beat the reply by over 100 ms. The late rows need the
        // frame no sooner than the delay, counted from before the POST.
        if (ackFirst) {
            QVERIFY2(frameAtMs + 100 < replyAtMs, qPrintable(QString::number(frameAtMs)));
        } else {
            QVERIFY(frameAtMs >= ackDelayMs);
        }
        // A refused request is never acknowledged, whatever the timing.
        peer->setReply(path, FakeReply::raw(500, "boom"));
        QCOMPARE(postJson(*manager, peer->url(path), "{}", "qov-t-10").status, 500);
        QTest::qWait(ackDelayMs + 100);
        QCOMPARE(status.messageCount(), frames);
    }

    // A timer start answers with the new timer: remaining equals duration, it is running, and it
    // has a start time. A body without duration_ms gives 400.
    void timerStartAnswersWithTheTimer() {
        const HttpResult started =
            postJson(*manager, peer->url("/v1/timer/start"), "{\"duration_ms\":120000}");
        QCOMPARE(started.status, 200);
        const Json timer = started.json();
        QCOMPARE(timer["duration_ms"], Json(120000));
        QCOMPARE(timer["remaining_ms"], Json(120000));
        QCOMPARE(timer["is_running"], Json(true));
        QVERIFY(timer["started_at_ms"].is_number_integer());
        QCOMPARE(postJson(*manager, peer->url("/v1/timer/start"), "{}").status, 400);
    }

    // One open stream and one hung GET make two recorded requests. close() must end both, and
    // listening again on the same port must work.
    void closeDropsEverythingAndTheSamePortServesAgain() {
        StreamClient status;
        QVERIFY(status.open(streamUrl(peer->url({}), statusStream())));
        QSignalSpy gone(&status.socket(), &QWebSocket::disconnected);
        peer->setReply("/health", FakeReply::hang());
        QNetworkReply* hung = manager->get(QNetworkRequest(peer->url("/health")));
        QSignalSpy hungFinished(hung, &QNetworkReply::finished);
        QTRY_COMPARE(peer->requests().size(), 2);

        // The port is saved before close() so the peer can listen on the same one again
        // afterwards.
        const quint16 port = peer->port();
        peer->close();
        QVERIFY(!peer->isListening());
        QTRY_VERIFY(!gone.isEmpty());
        QTRY_VERIFY(!hungFinished.isEmpty());
        // Qt's client resends the request once its connection closes; with the port closed
        // that ends as a refused connection.
        QVERIFY(hung->error() == QNetworkReply::RemoteHostClosedError ||
                hung->error() == QNetworkReply::ConnectionRefusedError);
        // The test owns the reply it got from get() and releases it here.
        hung->deleteLater();
        QTRY_COMPARE(peer->openConnectionCount(), 0);

        // Listens again on the same loopback port. The hang script is cleared, so health answers
        // normally.
        QVERIFY(peer->listen(QHostAddress(QHostAddress::LocalHost), port));
        peer->clearReply("/health");
        QCOMPARE(getUrl(*manager, peer->url("/health")).status, 200);
    }

    // --- fixtures ------------------------------------------------------------------------------

    void fixturesWriteOnlyWhatIsSet() {
        // Fixtures write only the fields that were set, in the order shown here; an unset battery
        // or name is left out entirely.
        const DeviceFixture device{.deviceId = 3, .battery = 80};
        QCOMPARE(device.toJson().dump(), std::string("{\"device_id\":3,\"battery\":80}"));
        const Json wearer =
            WearerFixture{.wearerName = "Ada",
                          .metadata = {{"participant_code", "P-17"}, {"emoji", "x"}}}
                .toJson();
        QCOMPARE(wearer.dump(), std::string("{\"wearer_name\":\"Ada\",\"metadata\":{"
                                            "\"participant_code\":\"P-17\",\"emoji\":\"x\"}}"));
        const Json status =
            StatusFixture{.tsMs = 5, .participants = QList<ParticipantFixture>{}}.toJson();
        // A status fixture always writes kind, api_version, ts_ms and devices. participants
        // appears only because an empty list was set explicitly.
        QCOMPARE(status.dump(), std::string("{\"kind\":\"ingress.status\",\"api_version\":"
                                            "\"v1.1\",\"ts_ms\":5,\"devices\":[],"
                                            "\"participants\":[]}"));
        // A default recording frame still has its kind and an empty devices array.
        QCOMPARE(RecordingFrameFixture{}.toJson().dump(),
                 std::string("{\"kind\":\"recording.status\",\"devices\":[]}"));
    }

    // The fixtures are read back through the app's own parsers. sdOk reads as true and
    // deviceActual as false, even though the fixture sets neither.
    void fixturesReadAsKorvixRecords() {
        const RecordingFixture recording{.status = "recording",
                                         .acquiring = true,
                                         .finalizeSeq = 4,
                                         .intent = "start",
                                         .agreement = "agree"};
        const KorvixRecordingStatus read = KorvixRecordingStatus::fromJson(recording.toJson());
        QCOMPARE(read.status, QStringLiteral("recording"));
        QVERIFY(read.acquiring);
        QVERIFY(read.sdOk);
        QCOMPARE(read.finalizeSeq, std::optional<qint64>(4));
        QCOMPARE(read.intent, std::optional<QString>("start"));
        QVERIFY(!read.deviceActual);

        const ReadinessFixture readiness{.dataComplete = false,
                                         .missingFields = {"study_id"},
                                         .provisioningStatus = "incomplete",
                                         .canStartRecording = false};
        const KorvixStudyInfoReadiness readBack =
            KorvixStudyInfoReadiness::fromJson(readiness.toJson());
        QCOMPARE(readBack.missingFields, QStringList{"study_id"});
        // The provisioning status "incomplete" turns into the label "Study Info incomplete".
        QCOMPARE(readBack.statusLabel(), QStringLiteral("Study Info incomplete"));
    }

    // --- UDP probe -----------------------------------------------------------------------------

    void udpResponderAnswersOnlyTheProbe() {
        // The client binds loopback port 0, so the system picks a free port and replies can come
        // back to it.
        UdpProbeResponder responder;
        QVERIFY(responder.listen());
        QUdpSocket client;
        QVERIFY(client.bind(QHostAddress(QHostAddress::LocalHost), 0));
        QSignalSpy replies(&client, &QUdpSocket::readyRead);
        // Drains every datagram waiting on the socket, since several replies can arrive together.
        const auto received = [&client] {
            QList<QByteArray> data;
            while (client.hasPendingDatagrams()) {
                data.append(client.receiveDatagram().data());
            }
            return data;
        };

        // The standard probe gets the responder's default reply: a single line ending in a
        // newline.
        client.writeDatagram(UdpProbeResponder::probePayload(), responder.address(),
                             responder.port());
        QVERIFY(replies.wait(5000));
        QCOMPARE(received(), QList<QByteArray>{"ZUB7-KORVIX 18080 fake-session\n"});

        // A near-miss payload and plain text each go unanswered and are counted as ignored.
        client.writeDatagram("QJX1KORVIX_PROBE", responder.address(), responder.port());
        client.writeDatagram("hello", responder.address(), responder.port());
        QTRY_COMPARE(responder.ignoredCount(), 2);

        // Each configured reply goes out as its own datagram per probe. reply() formats the number
        // and text after a fixed prefix and adds a newline, while the raw entry is sent exactly as
        // given.
        responder.setReplies({UdpProbeResponder::reply(18090, "lab session 2"), "ZUB7-KORVIX x"});
        client.writeDatagram(UdpProbeResponder::probePayload(), responder.address(),
                             responder.port());
        QList<QByteArray> answers;
        QTRY_VERIFY((answers += received()).size() == 2);
        QCOMPARE(answers,
                 (QList<QByteArray>{"ZUB7-KORVIX 18090 lab session 2\n", "ZUB7-KORVIX x"}));

        // With no replies configured the probe is still counted, the third so far, but nothing is
        // sent back.
        responder.setReplies({});
        client.writeDatagram(UdpProbeResponder::probePayload(), responder.address(),
                             responder.port());
        QTRY_COMPARE(responder.probeCount(), 3);
        // No readyRead within 100 ms, and nothing pending, confirms that no reply was sent.
        QVERIFY(!replies.wait(100));
        QVERIFY(received().isEmpty());
    }
};

// A QCoreApplication without a GUI is enough for the sockets and event loop these tests use.
QTEST_GUILESS_MAIN(TestFakeKorvixPeer)
#include "tst_fakekorvixpeer.moc"
