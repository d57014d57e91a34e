// Coming back after failures: the backoff with its jitter, the LAN fallback, and the network
// path that abandons and restarts the connection.

#include "ServiceHarness.h"
#include "StatusFixtures.h"
#include "platform/AppSettings.h"
#include "protocol/KorvixHostConfig.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

// A 503 health reply makes the host fail its health check, so every pass in which it is used ends
// in a disconnect.
FakeReply unavailable() {
    return FakeReply::raw(503, "{}", "application/json");
}

// Differs from plain wifi only in its cellular and expensive flags, so the service sees a changed
// but still usable path.
NetworkPath wifiAndCellular() {
    NetworkPath path = FakePathMonitor::wifi();
    path.usesCellular = true;
    path.isExpensive = true;
    return path;
}

} // namespace

class TestServiceReconnect : public QObject {
    Q_OBJECT
private slots:
    void backsOffWithJitterAndAsksTheLanFromTheSecondFailure_data() {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QList<int>>("delaysMs");
        // Each delay is the base plus or minus a quarter of it. For example, a base of 16 s gives
        // 12 to 20 s, and the 8 s base gives 6 and 10 s. At lowest jitter, the first delay stays
        // at 1000 ms.
        QTest::newRow("lowest jitter") << 0.0 << QList<int>{1000, 1500, 3000, 6000, 12000, 12000};
        QTest::newRow("highest jitter") << 1.0 << QList<int>{1250, 2500, 5000, 10000, 20000, 20000};
    }
    void backsOffWithJitterAndAsksTheLanFromTheSecondFailure() {
        QFETCH(double, fraction);
        QFETCH(QList<int>, delaysMs);
        ServiceHarness h;
        h.random.fraction = fraction;
        // Every health check fails, so the first pass and each retry end in a logged disconnect.
        h.peer.setReply("/health", unavailable());
        h.service->start();
        for (int attempt = 1; attempt <= delaysMs.size(); ++attempt) {
            QTRY_COMPARE(h.log.count(QStringLiteral("disconnected from")), attempt);
            const QString line = h.log.matching(QStringLiteral("disconnected from")).last();
            const int delay = delaysMs[attempt - 1];
            // The delay is printed in seconds with %f, such as 1.500000. Auto-discovery is off for
            // the first attempt and on for every later one.
            QCOMPARE(line, QStringLiteral("notice: disconnected from %1; cause=health check failed "
                                          "on every host retry attempt=%2 delay=%3s "
                                          "auto-discover=%4")
                               .arg(h.peer.host())
                               .arg(attempt)
                               .arg(QString::asprintf("%f", delay / 1000.0),
                                    attempt > 1 ? "true" : "false"));
            QCOMPARE(h.service->connectionState(),
                     ConnectionState::error("health check failed on every host"));
            const qsizetype healthChecks = h.peer.requests("/health").size();
            // One millisecond short of the delay, no new health check may have gone out. The last
            // millisecond then starts the retry, which shows disconnected while it runs.
            h.clock.advance(std::chrono::milliseconds(delay - 1));
            ServiceHarness::settle(20);
            QCOMPARE(h.peer.requests("/health").size(), healthChecks);
            h.clock.advance(1ms);
            // The retry shows disconnected while it tries the hosts again.
            QCOMPARE(h.state(), ConnectionState::Kind::disconnected);
            QVERIFY(h.waitForRequests("/health", int(healthChecks) + 1));
        }
        // One LAN search is made per retry from the second failure on: five for six failures.
        QCOMPARE(h.discovery.searches, delaysMs.size() - 1);
        // Seven counts the six failures checked above plus the retry started by the last advance,
        // which also fails. QTRY is needed because that failure comes asynchronously.
        QTRY_COMPARE(h.service->reconnectAttempts(), delaysMs.size() + 1);
        // The base of the jitter range follows the attempt: 1, 2, 4, 8, 16, 16 s.
        QCOMPARE(h.random.ranges.at(4), (std::pair<double, double>{-4.0, 4.0}));
        QCOMPARE(h.random.ranges.at(5), (std::pair<double, double>{-4.0, 4.0}));
    }

    void countsReconnectsOfEveryCause() {
        ServiceHarness h;
        QVERIFY(h.startConnected());
        h.peer.setReply("/health", unavailable());
        // Aborting the status stream is a different cause from a failed health check. The 503
        // health reply keeps the following retries failing.
        h.peer.abortStreams(korvixpath::statusStream);
        QTRY_COMPARE(h.service->connectionState(),
                     ConnectionState::error("WebSocket receive failed"));
        QCOMPARE(h.log.count(QStringLiteral("WebSocket receive failed error=")), 1);
        QVERIFY(h.log.matching("disconnected from")
                    .last()
                    .endsWith("cause=WebSocket receive failed retry attempt=1 delay=1.000000s "
                              "auto-discover=false"));
        // The second attempt, logged after the first delay, is backed off and asks the LAN, just
        // as it does after a health failure.
        h.clock.advance(1000ms);
        QTRY_COMPARE(h.log.count(QStringLiteral("disconnected from")), 2);
        QVERIFY(h.log.matching("disconnected from")
                    .last()
                    .endsWith("retry attempt=2 delay=2.000000s auto-discover=true"));
    }

    // A host that passes its checks but whose stream sends nothing readable is not a working
    // host: the backoff grows with each failure, as for a host that does not answer, and goes
    // back to its first step only once the stream delivers a status.
    void aHostWhoseStreamNeverDeliversIsRetriedWithAGrowingBackoff() {
        ServiceHarness h;
        bool garbles = true;
        // Each time the status stream opens while garbles is set, it sends text that is not valid
        // JSON. The connection then fails after its checks have passed.
        connect(&h.peer, &FakeKorvixPeer::streamConnected, &h.peer, [&](const QString& path) {
            if (garbles && path == korvixpath::statusStream) {
                h.peer.sendText(path, QStringLiteral("{garbage"));
            }
        });
        h.service->start();
        // Without random jitter, the expected delays are the bare bases; like those of a dead
        // host, they double up to 16 s.
        const QList<int> delaysMs{1000, 2000, 4000, 8000, 16000, 16000};
        for (int attempt = 1; attempt <= delaysMs.size(); ++attempt) {
            QTRY_COMPARE(h.log.count(QStringLiteral("disconnected from")), attempt);
            QVERIFY(
                h.log.matching("disconnected from")
                    .last()
                    .endsWith(QStringLiteral("cause=unexpected Korvix WebSocket payload "
                                             "retry attempt=%1 delay=%2s auto-discover=false")
                                  .arg(attempt)
                                  .arg(QString::asprintf("%f", delaysMs[attempt - 1] / 1000.0))));
            h.clock.advance(std::chrono::milliseconds(delaysMs[attempt - 1] - 1));
            ServiceHarness::settle(20);
            // Only one health check per attempt so far: nothing was retried before its delay ran
            // out.
            QCOMPARE(h.peer.requests("/health").size(), attempt);
            // Before the last retry starts, the stream is allowed to deliver, so this retry can
            // connect.
            if (attempt == delaysMs.size()) {
                garbles = false;
            }
            h.clock.advance(1ms);
            QVERIFY(h.waitForRequests("/health", attempt + 1));
        }
        QVERIFY(h.waitUntilConnected());
        // A delivered status resets the attempt counter, and no further disconnect is logged.
        QCOMPARE(h.service->reconnectAttempts(), 0);
        QCOMPARE(h.log.count(QStringLiteral("disconnected from")), delaysMs.size());
    }

    void usesAHostFoundOnTheLan() {
        ServiceHarness h;
        auto b = std::make_unique<FakeKorvixPeer>();
        // The second peer must listen on the configured port, because that is where the discovered
        // host is checked; the discovered port 9999 only appears in the log.
        QVERIFY(b->listen(QHostAddress(QStringLiteral("127.0.0.2")), h.peer.port()));
        // The discovered host is checked at the configured port; its own port is only logged.
        h.discovery.answer = DiscoveredKorvixHost{b->host(), 9999, QStringLiteral("session-1")};
        h.peer.setReply("/health", unavailable());
        h.service->start();
        QTRY_COMPARE(h.log.count(QStringLiteral("disconnected from")), 1);
        h.clock.advance(1000ms);
        QTRY_COMPARE(h.log.count(QStringLiteral("disconnected from")), 2);
        // The first retry does not search; the second one, after 2 s, does.
        QCOMPARE(h.discovery.searches, 0);
        h.clock.advance(2000ms);
        QCOMPARE(h.discovery.searches, 1);
        QCOMPARE(h.log.count(QStringLiteral(
                     "auto-discovery picked host=127.0.0.2 port=9999 session=session-1")),
                 1);
        QVERIFY(h.waitUntilConnected(*b));
        QCOMPARE(h.service->activeHost(), b->host());
        QCOMPARE(h.service->reconnectAttempts(), 0);
        // Only the initial pass and the first retry reached the configured host. The second retry
        // went to the LAN host.
        QCOMPARE(h.peer.requests("/health").size(), 2); // the configured host was not tried again

        // The discovered host is not configured: the next attempt tries the configured hosts.
        h.service->stop();
        b->clearRequests();
        // The configured host now passes its health check, so the restart connects there without
        // asking the LAN.
        h.peer.clearReply("/health");
        h.service->start();
        QVERIFY(h.waitUntilConnected());
        QVERIFY(b->requests().isEmpty());
        QCOMPARE(h.service->activeHost(), h.peer.host());
        // The service is destroyed before the peer it was last connected to.
        h.service.reset();
        b.reset();
    }

    void aLanHostThatFailsItsChecksFallsBackToTheConfiguredHosts_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("logged");
        // With "none", the LAN search returns nothing. The other rows name the configured peer
        // itself as the discovered host, then fail one of its checks.
        QTest::newRow("nothing found") << "none"
                                       << "";
        QTest::newRow("health") << "health"
                                << "auto-discovered host=127.0.0.1 failed health check";
        QTest::newRow("discovery")
            << "discovery"
            << "discovery failed for auto-discovered host=127.0.0.1 error=HTTP 500";
        QTest::newRow("contract") << "contract"
                                  << "auto-discovered host=127.0.0.1 failed contract";
    }
    void aLanHostThatFailsItsChecksFallsBackToTheConfiguredHosts() {
        QFETCH(QString, failure);
        QFETCH(QString, logged);
        ServiceHarness h;
        // Two failed passes: the second retry asks the LAN, which names the same host.
        h.peer.queueReply("/health", unavailable());
        h.peer.queueReply("/health", unavailable());
        if (failure != "none") {
            h.discovery.answer = DiscoveredKorvixHost{h.peer.host(), h.peer.port(), {}};
        }
        if (failure == "health") {
            // A third 503 fails the discovered host's own health check. Once the queue is empty,
            // the configured host's checks pass.
            h.peer.queueReply("/health", unavailable());
        } else if (failure == "discovery") {
            h.peer.queueReply("/v1/control/discover", FakeReply::raw(500, "{}"));
        } else if (failure == "contract") {
            Json document = discoveryDocumentFixture();
            // A discovery document without "features" fails the contract check.
            document.erase("features");
            h.peer.queueReply("/v1/control/discover", FakeReply::json(document));
        }
        h.service->start();
        QTRY_COMPARE(h.log.count(QStringLiteral("disconnected from")), 1);
        h.clock.advance(1000ms);
        QTRY_COMPARE(h.log.count(QStringLiteral("disconnected from")), 2);
        h.clock.advance(2000ms);
        QCOMPARE(h.discovery.searches, 1);
        // The same retry goes on with the configured hosts and connects.
        QVERIFY(h.waitUntilConnected());
        if (!logged.isEmpty()) {
            QCOMPARE(h.log.count(logged), 1);
        }
        // Falling back within the same retry logs no extra disconnect.
        QCOMPARE(h.log.count(QStringLiteral("disconnected from")), 2);
    }

    void aLostPathAbandonsTheConnectionAndItsReturnRestartsIt() {
        ServiceHarness h;
        QVERIFY(h.startConnected());
        // Only the next report can count as a change; this first one is the baseline against which
        // it is compared.
        h.path->report(FakePathMonitor::wifi()); // the first report only sets the baseline
        QCOMPARE(h.state(), ConnectionState::Kind::connected);
        const quint64 generation = h.service->connectionGeneration();

        // Losing the path ends the connection at once. It moves the generation on, drops both
        // status flags, and closes both streams with code 1001.
        h.path->report(FakePathMonitor::lost());
        QCOMPARE(h.service->connectionState(), ConnectionState::error("network unavailable"));
        QCOMPARE(h.service->connectionGeneration(), generation + 1);
        QVERIFY(!h.service->hasAuthoritativeStatus());
        QVERIFY(!h.service->hasLiveStatusSnapshot());
        QTRY_COMPARE(h.peer.streamClosures().size(), 2);
        for (const StreamClosure& closure : h.peer.streamClosures()) {
            QCOMPARE(closure.appCloseCode, std::optional<int>(1001));
        }
        // No retry is scheduled while the path is gone: a minute later there is still just the
        // first health check.
        h.clock.advance(60s);
        ServiceHarness::settle();
        QCOMPARE(h.peer.requests("/health").size(), 1);

        h.path->report(FakePathMonitor::wifi());
        // The return moves the generation on twice more and starts a fresh connection.
        QCOMPARE(h.service->connectionGeneration(), generation + 3);
        QVERIFY(h.waitForStreams(1));
        QVERIFY(h.waitUntilConnected());
        QCOMPARE(h.peer.requests("/health").size(), 2);
    }

    void aChangedUsablePathReconnects() {
        ServiceHarness h;
        QVERIFY(h.startConnected());
        h.path->report(FakePathMonitor::wifi());
        // An identical report changes nothing and triggers no health check.
        h.path->report(FakePathMonitor::wifi()); // the same network: nothing happens
        QCOMPARE(h.peer.requests("/health").size(), 1);
        // The changed path makes the service reconnect straight away, showing connecting and
        // checking health again.
        h.path->report(wifiAndCellular());
        QCOMPARE(h.state(), ConnectionState::Kind::connecting);
        QVERIFY(h.waitForRequests("/health", 2));
        QVERIFY(h.waitUntilConnected());
    }

    void aPathLostWhileStoppedIsOnlyNotedUntilStart() {
        ServiceHarness h;
        QVERIFY(h.startConnected());
        h.path->report(FakePathMonitor::wifi());
        h.service->stop();
        // While stopped, the loss is only noted, and the state stays disconnected.
        h.path->report(FakePathMonitor::lost());
        QCOMPARE(h.service->connectionState(), ConnectionState::disconnected());
        h.service->start();
        // Starting with the path already known to be lost gives the error at once, without a new
        // health check.
        QCOMPARE(h.service->connectionState(), ConnectionState::error("network unavailable"));
        QCOMPARE(h.peer.requests("/health").size(), 1);
        h.path->report(FakePathMonitor::wifi());
        QVERIFY(h.waitUntilConnected());
    }

    // A retry runs in the disconnected state, in which path reports are only noted. When the
    // path goes during the retry, the service must still come back when it returns.
    void aPathLostDuringARetryIsRecoveredWhenItReturns() {
        ServiceHarness h;
        FakeKorvixPeer& b = h.addFallbackPeer();
        h.service->start();
        h.path->report(FakePathMonitor::wifi());
        QVERIFY(h.waitUntilConnected());
        // The hanging health reply keeps the next retry waiting, so that the path can be lost
        // while it runs.
        h.peer.setReply("/health", FakeReply::hang());
        h.peer.abortStreams(korvixpath::statusStream);
        QTRY_COMPARE(h.state(), ConnectionState::Kind::error);

        h.clock.advance(1000ms); // the retry
        QCOMPARE(h.state(), ConnectionState::Kind::disconnected);
        QVERIFY(h.waitForRequests("/health", 2));
        // The loss arrives during the retry, and the state stays disconnected.
        h.path->report(FakePathMonitor::lost());
        QCOMPARE(h.state(), ConnectionState::Kind::disconnected);
        h.clock.advance(5000ms);
        // Once the time has passed, the retry ends with the network error, and the fallback peer
        // is never tried.
        QTRY_COMPARE(h.service->connectionState(), ConnectionState::error("network unavailable"));
        QVERIFY(b.requests().isEmpty());

        h.peer.clearReply("/health");
        // The path's return is what brings the service back, now that the configured host answers
        // again.
        h.path->report(FakePathMonitor::wifi());
        QVERIFY(h.waitUntilConnected());
    }
};

QTEST_GUILESS_MAIN(TestServiceReconnect)
#include "tst_servicereconnect.moc"
