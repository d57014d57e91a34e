// The status stream, its ping, the acceptance of status documents, the poll and the refreshes.

#include "ServiceHarness.h"
#include "StatusFixtures.h"
#include "service/ServiceLogging.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Checks how ZubKorvixService takes status documents from the WebSocket status stream and from
// polls of statusPath, using a harness whose fake peer serves frames and replies and whose fake
// clock drives every timer. The tests pin down the acceptance rule: each accepted document bumps
// statusRevision, and one without ts_ms is always accepted, while older ones are logged and
// dropped. They also fix the stream's timing: pings every 15 s with a 10 s pong deadline, polls
// every 3 s, a reconnect forced after three failed polls in a row, and a retry 1 s after a
// failure.
const QString statusPath = QStringLiteral("/v1/control/status");

// Builds a one-device status for device 7 with the given wearer name, so tests can check whether
// that name reaches the log and how long frame text is cut.
Json statusWithWearer(qint64 tsMs, const QString& name) {
    StatusFixture status;
    status.tsMs = tsMs;
    DeviceFixture device;
    device.deviceId = 7;
    WearerFixture wearer;
    wearer.wearerName = name;
    device.wearer = wearer;
    status.devices = {device};
    return status.toJson();
}

} // namespace

class TestServiceStream : public QObject {
    Q_OBJECT
private slots:
    void aFrameBeforeTheFirstPollConnectsAtOnce() {
        ServiceHarness h;
        // The poll's reply is delayed 300 ms, so the stream frame arrives first and must connect
        // the service on its own.
        h.peer.setReply(statusPath, FakeReply::json(statusAt(1000)).after(300ms));
        h.service->start();
        QVERIFY(h.waitForStreams(1));
        h.peer.sendStatus(statusAt(2000));
        QTRY_COMPARE(h.state(), ConnectionState::Kind::connected);
        // Only the frame's document has been accepted so far, hence revision 1.
        QCOMPARE(h.service->statusRevision(), 1);
        // The poll's older document comes later and is refused.
        QTRY_COMPARE(h.log.count(QStringLiteral("ignored stale status ts=1000 last=2000")), 1);
        // The late poll carries ts 1000, older than the accepted 2000, so it is refused and the
        // revision stays at 1.
        QCOMPARE(h.service->statusRevision(), 1);
        QCOMPARE(h.service->currentStatus()->tsMs, std::optional<qint64>(2000));
    }

    void aStaleFirstFrameStillConnects() {
        ServiceHarness h;
        // The initial poll returns ts 2000 and the first stream frame ts 1000: the poll is
        // accepted (revision 1), the frame is stale, yet the connection still completes.
        h.peer.setStatusDocument(statusAt(2000));
        QVERIFY(h.startConnected(statusAt(1000)));
        QCOMPARE(h.service->statusRevision(), 1);
        QCOMPARE(h.service->lastAcceptedStatusTimestampMs(), std::optional<qint64>(2000));
        QVERIFY(h.service->hasLiveStatusSnapshot());
    }

    void acceptsDocumentsInTimestampOrder() {
        ServiceHarness h;
        QVERIFY(h.startConnected(statusAt(1000)));
        const qint64 revision = h.service->statusRevision();
        // Acceptance uses at-least, not greater-than, so an equal timestamp is taken and counted.
        h.peer.sendStatus(statusAt(1000)); // the same time is accepted and counted
        QTRY_COMPARE(h.service->statusRevision(), revision + 1);
        // The second argument is the device id, so device 8 shows whether the stale document
        // replaced anything; the current status keeps device 7.
        h.peer.sendStatus(statusAt(999, 8));
        QTRY_COMPARE(h.log.count(QStringLiteral("ignored stale status ts=999 last=1000")), 1);
        QCOMPARE(h.service->statusRevision(), revision + 1);
        QCOMPARE(h.service->currentStatus()->devices.first().deviceId, 7);
        // A document without ts_ms is accepted, and lastAcceptedStatusTimestampMs keeps its
        // earlier 1000.
        Json untimed = statusAt(0, 9);
        untimed.erase("ts_ms");
        h.peer.sendStatus(untimed);
        QTRY_COMPARE(h.service->statusRevision(), revision + 2);
        QCOMPARE(h.service->currentStatus()->devices.first().deviceId, 9);
        QCOMPARE(h.service->lastAcceptedStatusTimestampMs(), std::optional<qint64>(1000));
    }

    // A frame that parses as JSON but has no kind is logged like unparsable text; a status that
    // fails to decode logs its error as <private>.
    void anUnreadableFrameEndsOnlyAStreamThatHasNotDelivered_data() {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("logged");
        QTest::newRow("not JSON") << "{garbage"
                                  << "WebSocket frame was not valid JSON";
        QTest::newRow("no kind") << "{\"ts_ms\": 5}"
                                 << "WebSocket frame was not valid JSON";
        QTest::newRow("unreadable status")
            << "{\"kind\": \"ingress.status\", \"devices\": [{\"device_id\": \"Ada\"}]}"
            << "status decode failed error=<private>";
    }
    void anUnreadableFrameEndsOnlyAStreamThatHasNotDelivered() {
        QFETCH(QString, frame);
        QFETCH(QString, logged);
        ServiceHarness h;
        h.service->start();
        QVERIFY(h.waitForStreams(1));
        // Before any good frame, a bad payload ends the stream with an error state.
        h.peer.sendText(korvixpath::statusStream, frame);
        QTRY_COMPARE(h.service->connectionState(),
                     ConnectionState::error("unexpected Korvix WebSocket payload"));
        QCOMPARE(h.log.count(logged), 1);

        // After a good frame the same payload is only logged.
        h.clock.advance(1000ms);
        QVERIFY(h.waitUntilConnected());
        // After a good frame on this stream, the same payload only adds a log line and leaves the
        // connection up.
        h.peer.sendText(korvixpath::statusStream, frame);
        QTRY_COMPARE(h.log.count(logged), 2);
        ServiceHarness::settle();
        QCOMPARE(h.state(), ConnectionState::Kind::connected);
    }

    void framesOfOtherKindsAreIgnored() {
        ServiceHarness h;
        QVERIFY(h.startConnected());
        const qint64 revision = h.service->statusRevision();
        const int lines = int(h.log.lines().size());
        // A frame of another kind changes nothing; only the following status frame raises the
        // revision.
        h.peer.sendText(korvixpath::statusStream, "{\"kind\": \"ingress.heartbeat\"}");
        h.peer.sendStatus(statusAt(h.clock.nowMs()));
        QTRY_COMPARE(h.service->statusRevision(), revision + 1);
        // Only the two frames' own debug lines were written.
        QCOMPARE(h.log.lines().size(), lines + 2);
        QCOMPARE(h.state(), ConnectionState::Kind::connected);
    }

    void textFramesAreLoggedAsPrivateAndBinaryFramesNotAtAll() {
        ServiceHarness h;
        QVERIFY(h.startConnected());
        // Counted first because connecting has already logged frame lines.
        const int frameLines = h.log.count(QStringLiteral("WS <- "));
        h.peer.sendStatus(statusWithWearer(h.clock.nowMs(), QStringLiteral("Ada Lovelace")));
        QTRY_COMPARE(h.log.count(QStringLiteral("WS <- ")), frameLines + 1);
        QCOMPARE(h.log.matching(QStringLiteral("WS <- ")).last(),
                 QStringLiteral("WS <- <private>"));
        // With private values hidden, the wearer name must appear nowhere in the log.
        QVERIFY(!h.log.lines().join(u'\n').contains(QStringLiteral("Ada")));

        // This switch is process-wide, so it is turned off again before the test ends to keep
        // later tests from logging private text.
        Log::setRevealsPrivateValues(true);
        const QString longName(400, u'x');
        h.peer.sendStatus(statusWithWearer(h.clock.nowMs(), longName));
        QTRY_COMPARE(h.log.count(QStringLiteral("WS <- ")), frameLines + 2);
        // The 400-character name gives a 306-character line: the 6-character prefix WS <- and the
        // frame text cut to 300 characters.
        QCOMPARE(h.log.matching(QStringLiteral("WS <- ")).last().size(), 6 + 300);
        Log::setRevealsPrivateValues(false);
        // Both text frames have been taken: they are read off the event loop, after their line.
        QTRY_COMPARE(h.service->currentStatus()->devices.first().wearer->wearerName, longName);

        const qint64 revision = h.service->statusRevision();
        // A binary frame is decoded and accepted like a text frame, but it adds no WS <- line.
        h.peer.sendBinary(korvixpath::statusStream, fixtureBytes(statusAt(h.clock.nowMs(), 3)));
        QTRY_COMPARE(h.service->statusRevision(), revision + 1);
        QCOMPARE(h.service->currentStatus()->devices.first().deviceId, 3);
        QCOMPARE(h.log.count(QStringLiteral("WS <- ")), frameLines + 2);
    }

    void pingsEveryFifteenSecondsOnlyWhileConnected() {
        ServiceHarness h;
        h.service->start();
        QVERIFY(h.waitForStreams(1));
        // While not connected, 15 s pass with no ping.
        h.clock.advance(15s);
        ServiceHarness::settle();
        QCOMPARE(h.peer.pingsReceived(korvixpath::statusStream), 0);

        QVERIFY(h.waitUntilConnected());
        h.clock.advance(15s); // the skipped round's sleep ends here
        QTRY_COMPARE(h.peer.pingsReceived(korvixpath::statusStream), 1);
        ServiceHarness::settle(); // the pong comes back
        // 14999 ms after the first ping there is still no second one; the next 1 ms brings it, so
        // the interval is 15000 ms.
        h.clock.advance(14999ms);
        ServiceHarness::settle();
        QCOMPARE(h.peer.pingsReceived(korvixpath::statusStream), 1);
        h.clock.advance(1ms);
        QTRY_COMPARE(h.peer.pingsReceived(korvixpath::statusStream), 2);
        // Only the status stream is pinged.
        QCOMPARE(h.peer.pingsReceived(korvixpath::recordingStream), 0);
        QCOMPARE(h.state(), ConnectionState::Kind::connected);
    }

    void aMissingPongEndsTheConnection() {
        ServiceHarness h;
        QVERIFY(h.startConnected());
        h.peer.setAnswersPings(false);
        h.clock.advance(15s);
        QTRY_COMPARE(h.peer.pingsReceived(korvixpath::statusStream), 1);
        // The pong deadline is 10000 ms: one millisecond short of it the connection is still up.
        h.clock.advance(9999ms);
        ServiceHarness::settle();
        QCOMPARE(h.state(), ConnectionState::Kind::connected);
        h.clock.advance(1ms);
        QCOMPARE(h.service->connectionState(), ConnectionState::error("WebSocket ping failed"));
        QCOMPARE(h.log.count(QStringLiteral("WebSocket ping failed error=no pong within 10000 ms")),
                 1);
        // It comes back like after any failure.
        h.peer.setAnswersPings(true);
        h.clock.advance(1000ms);
        // The first stream request plus the retry make two requests on /v1/stream.
        QVERIFY(h.waitForRequests("/v1/stream", 2));
        QVERIFY(h.waitUntilConnected());
    }

    void pollsEveryThreeSecondsAndReconnectsAfterThreeFailures() {
        ServiceHarness h;
        QVERIFY(h.startConnected());
        // Connecting made exactly one poll; the next is due 3000 ms later, not at 2999 ms.
        QCOMPARE(h.peer.requests(statusPath).size(), 1);
        const qint64 revision = h.service->statusRevision();
        h.clock.advance(2999ms);
        ServiceHarness::settle();
        QCOMPARE(h.peer.requests(statusPath).size(), 1);
        h.clock.advance(1ms);
        QVERIFY(h.waitForRequests(statusPath, 2));
        QTRY_COMPARE(h.service->statusRevision(), revision + 1);

        // The body is the private part of the failure line, so it must never reach the log.
        h.peer.setReply(statusPath, FakeReply::raw(503, "Ada is not here"));
        for (int failure = 1; failure <= 3; ++failure) {
            h.clock.advance(3s);
            QTRY_COMPARE(h.log.count(QStringLiteral("status poll failed error=HTTP 503 <private>")),
                         failure);
            if (failure < 3) {
                // The first two failures are only counted; the connection stays up.
                QCOMPARE(h.service->consecutivePollFailures(), failure);
                QCOMPARE(h.state(), ConnectionState::Kind::connected);
            }
        }
        QCOMPARE(
            h.log.count(QStringLiteral("status poll failed 3 times in a row; forcing reconnect")),
            1);
        QCOMPARE(h.service->connectionState(), ConnectionState::error("status poll timed out"));
        // Forcing the reconnect resets the failure counter to 0.
        QCOMPARE(h.service->consecutivePollFailures(), 0);
        QVERIFY(!h.log.lines().join(u'\n').contains(QStringLiteral("Ada")));
    }

    // The stream fails while the poll that would be the third failure in a row is under way. The
    // disconnect runs to its end with the stream's cause first; the cancelled poll resumes only
    // afterwards, from the event loop, counts its failure and forces no reconnect of its own.
    void aStreamFailureDuringAPollKeepsTheStreamsCause() {
        ServiceHarness h;
        QVERIFY(h.startConnected());
        // Two failing polls bring the counter to 2, so the next failure would be the third in a
        // row.
        h.peer.setReply(statusPath, FakeReply::raw(503, "{}"));
        for (int failure = 1; failure <= 2; ++failure) {
            h.clock.advance(3s);
            QTRY_COMPARE(h.service->consecutivePollFailures(), failure);
        }
        // The third poll hangs, so the stream can fail while it is still in flight.
        h.peer.setReply(statusPath, FakeReply::hang());
        const int gets = int(h.peer.requests(statusPath).size());
        h.clock.advance(3s);
        QVERIFY(h.waitForRequests(statusPath, gets + 1));
        h.log.clear();

        h.peer.abortStreams(korvixpath::statusStream);
        QTRY_COMPARE(h.log.count(QStringLiteral("status poll failed error=")), 1);
        ServiceHarness::settle();
        const QStringList lines = h.log.lines();
        // Returns the index of the first log line that contains the text, or -1, so the order of
        // the three events can be compared.
        const auto indexOf = [&lines](const QString& text) {
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (lines.at(i).contains(text)) {
                    return i;
                }
            }
            return qsizetype(-1);
        };
        const qsizetype received = indexOf(QStringLiteral("WebSocket receive failed error="));
        const qsizetype disconnected =
            indexOf(QStringLiteral("; cause=WebSocket receive failed retry attempt=1"));
        const qsizetype poll =
            indexOf(QStringLiteral("status poll failed error=The request was cancelled."));
        // On failure the full log is printed to show the actual order.
        QVERIFY2(received >= 0 && received < disconnected && disconnected < poll,
                 qPrintable(lines.join(u'\n')));
        QCOMPARE(h.log.count(QStringLiteral("disconnected from")), 1);
        QCOMPARE(h.log.count(QStringLiteral("forcing reconnect")), 0);
        QCOMPARE(h.log.count(QStringLiteral("status poll timed out")), 0);
        QCOMPARE(h.service->connectionState(), ConnectionState::error("WebSocket receive failed"));
        // The cancelled poll is still counted, reaching 3, but it forces no reconnect of its own.
        QCOMPARE(h.service->consecutivePollFailures(), 3);
    }

    void aFailedInitialPollIsNotCounted() {
        ServiceHarness h;
        h.peer.setReply(statusPath, FakeReply::raw(503, "{}"));
        h.service->start();
        QVERIFY(h.waitForStreams(1));
        // The failed initial poll logs under its own message and is not counted.
        QTRY_COMPARE(h.log.count(QStringLiteral("initial status poll failed error=HTTP 503")), 1);
        h.peer.sendStatus(statusAt(1000));
        QTRY_COMPARE(h.state(), ConnectionState::Kind::connected);
        for (int poll = 1; poll <= 2; ++poll) {
            h.clock.advance(3s);
            // The initial poll's line ends the same way.
            QTRY_COMPARE(h.log.count(QStringLiteral("status poll failed error=HTTP 503")),
                         poll + 1);
        }
        ServiceHarness::settle();
        QCOMPARE(h.state(), ConnectionState::Kind::connected);
        // Only this third regular failure forces the reconnect.
        h.clock.advance(3s);
        QTRY_COMPARE(h.service->connectionState(), ConnectionState::error("status poll timed out"));
    }

    void stalePollsForceAReconnectAfterWhichTheyAreAcceptedAgain() {
        ServiceHarness h;
        // Polls keep returning ts 4000 after the stream set 5000; three stale polls in a row force
        // a reconnect, like three failures.
        h.peer.setStatusDocument(statusAt(4000));
        QVERIFY(h.startConnected(statusAt(5000)));
        for (int poll = 1; poll <= 3; ++poll) {
            h.clock.advance(3s);
            QTRY_COMPARE(h.log.count(QStringLiteral("ignored stale status ts=4000 last=5000")),
                         poll);
        }
        QCOMPARE(h.service->connectionState(), ConnectionState::error("status poll timed out"));
        h.clock.advance(1000ms);
        // The new connection starts its tracking afresh: the same document is accepted.
        QTRY_COMPARE(h.service->lastAcceptedStatusTimestampMs(), std::optional<qint64>(4000));
        QVERIFY(h.service->hasAuthoritativeStatus());
    }

    void coalescesABurstOfRefreshRequestsIntoOneRequest() {
        ServiceHarness h;
        QVERIFY(h.startConnected(statusAt(1000)));
        h.peer.setStatusDocument(statusAt(2000, 5));
        const qsizetype gets = h.peer.requests(statusPath).size();
        // Each refresh waits 250 ms, and a newer request restarts that wait.
        auto first = startTask(h.service->requestStatusRefresh());
        h.clock.advance(100ms);
        auto second = startTask(h.service->requestStatusRefresh());
        h.clock.advance(150ms);
        // At 250 ms the first request has been superseded and resolves empty without a fetch.
        QVERIFY(first->done); // superseded: nothing, once its own wait is over
        QVERIFY(!first->value);
        h.clock.advance(99ms);
        ServiceHarness::settle();
        QCOMPARE(h.peer.requests(statusPath).size(), gets);
        // 250 ms after the second request, exactly one GET is made and its document is returned.
        h.clock.advance(1ms);
        QTRY_VERIFY(second->done);
        QVERIFY(second->value);
        QCOMPARE(second->value->tsMs, std::optional<qint64>(2000));
        QCOMPARE(h.peer.requests(statusPath).size(), gets + 1);
        QCOMPARE(h.service->currentStatus()->devices.first().deviceId, 5);

        // A fetched document older than the last accepted one gives nothing.
        h.peer.setStatusDocument(statusAt(1500));
        // ts 1500 is older than the accepted 2000, so the refresh fetches it but returns nothing.
        auto stale = startTask(h.service->requestStatusRefresh());
        h.clock.advance(250ms);
        QTRY_VERIFY(stale->done);
        QVERIFY(!stale->value);
    }

    // After a disconnect both readiness flags are still set; a refresh accepted then updates
    // the status but must not make the service connected while no stream is open.
    void aRefreshBetweenConnectionsDoesNotConnect() {
        ServiceHarness h;
        QVERIFY(h.startConnected(statusAt(1000)));
        // A hanging /health reply keeps the retry from completing while the refreshes run.
        h.peer.setReply("/health", FakeReply::hang());
        h.peer.abortStreams(korvixpath::statusStream);
        QTRY_COMPARE(h.service->connectionState(),
                     ConnectionState::error("WebSocket receive failed"));
        QVERIFY(h.service->hasAuthoritativeStatus());
        QVERIFY(h.service->hasLiveStatusSnapshot());

        h.peer.setStatusDocument(statusAt(3000));
        const qint64 revision = h.service->statusRevision();
        auto refresh = startTask(h.service->requestStatusRefresh());
        h.clock.advance(250ms);
        QTRY_VERIFY(refresh->done);
        QVERIFY(refresh->value);
        // The refresh is accepted and counted, but the error state from the stream failure stays.
        QCOMPARE(h.service->statusRevision(), revision + 1);
        QCOMPARE(h.service->connectionState(), ConnectionState::error("WebSocket receive failed"));

        // Nor during the retry, while the state is disconnected.
        h.clock.advance(1000ms);
        // One second later the retry has begun and the state is disconnected; a refresh must leave
        // it so.
        QCOMPARE(h.state(), ConnectionState::Kind::disconnected);
        h.peer.setStatusDocument(statusAt(4000));
        auto duringRetry = startTask(h.service->requestStatusRefresh());
        h.clock.advance(250ms);
        QTRY_VERIFY(duringRetry->done);
        QVERIFY(duringRetry->value);
        QCOMPARE(h.state(), ConnectionState::Kind::disconnected);
    }
};

QTEST_GUILESS_MAIN(TestServiceStream)
#include "tst_servicestream.moc"
