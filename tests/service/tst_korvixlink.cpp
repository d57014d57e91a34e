// The link to a host on its own: host order and URLs, the one check of a host, the retry and
// its cancellation, the LAN search, the network path, and what it asks of its holder.

#include "ServiceHarness.h"
#include "StatusFixtures.h"
#include "platform/AppSettings.h"
#include "protocol/KorvixHostConfig.h"

#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// A 503 health reply makes a host's check fail, which these tests use to drive the link into its
// error state and through its retries.
FakeReply unavailable() {
    return FakeReply::raw(503, "{}", "application/json");
}

} // namespace

// Each test builds its own LinkHarness, which gives access to the link, a fake peer, a manual
// clock, a fake path monitor and LAN discovery, and records the adoptions, closings, abandonments
// and log lines the link produces for its holder.
class TestKorvixLink : public QObject {
    Q_OBJECT
private slots:
    void orderedHostsRotateToTheHostInUse() {
        LinkHarness h;
        const QStringList hosts{"10.0.0.1", h.peer.host(), "10.0.0.3"};
        QCOMPARE(h.link->orderedHosts(hosts), (QStringList{h.peer.host(), "10.0.0.3", "10.0.0.1"}));
        // When the host in use is not in the list, the list comes back unchanged.
        QCOMPARE(h.link->orderedHosts({"10.0.0.1", "10.0.0.3"}),
                 (QStringList{"10.0.0.1", "10.0.0.3"}));
    }

    void baseUrlUsesTheConfiguredPort_data() {
        QTest::addColumn<QVariant>("port");
        QTest::addColumn<int>("expected");
        QTest::newRow("valid") << QVariant(18090) << 18090;
        // Only the valid row's 18090 is used; zero, a negative value, 65536 and a missing setting
        // all fall back to 18080.
        QTest::newRow("zero") << QVariant(0) << 18080;
        QTest::newRow("negative") << QVariant(-5) << 18080;
        QTest::newRow("too large") << QVariant(65536) << 18080;
        QTest::newRow("absent") << QVariant() << 18080;
    }
    void baseUrlUsesTheConfiguredPort() {
        QFETCH(QVariant, port);
        QFETCH(int, expected);
        TestEnvironment env;
        // An invalid QVariant marks the absent row, so nothing is written and baseURL finds no
        // configured port.
        if (port.isValid()) {
            AppSettings::setValue(korvixConfigKey::port, port);
        }
        const std::optional<QUrl> url = KorvixLink::baseURL(QStringLiteral("korvix.local"));
        QVERIFY(url);
        QCOMPARE(url->port(), expected);
        QCOMPARE(url->scheme(), QStringLiteral("http"));
        // The WebSocket URL gets the same port as the HTTP one, with the ws scheme and the given
        // path appended.
        QCOMPARE(KorvixLink::webSocketURL("korvix.local", "/v1/stream")->toString(),
                 QStringLiteral("ws://korvix.local:%1/v1/stream").arg(expected));
    }

    void baseUrlTakesIpv6LiteralsWithoutTheirBrackets() {
        TestEnvironment env;
        const std::optional<QUrl> url = KorvixLink::baseURL(QStringLiteral("[fe80::1]"));
        QVERIFY(url);
        // The host is held without brackets, and they come back only when the URL is printed, as
        // an IPv6 literal in a URL needs them.
        QCOMPARE(url->host(), QStringLiteral("fe80::1"));
        QCOMPARE(url->toString(), QStringLiteral("http://[fe80::1]:18080"));
        // A host containing a space and an empty host both yield no URL, not a malformed one.
        QVERIFY(!KorvixLink::baseURL(QStringLiteral("bad host")));
        QVERIFY(!KorvixLink::webSocketURL(QStringLiteral(""), "/v1/stream"));
    }

    void theStateNotifiesOnlyOnChange() {
        LinkHarness h;
        QSignalSpy state(h.link.get(), &KorvixLink::stateChanged);
        h.link->setState(ConnectionState::connecting());
        h.link->setState(ConnectionState::connecting());
        // Repeating an equal state emits nothing, and errors compare by their message, so these
        // five calls give three emissions.
        QCOMPARE(state.size(), 1);
        h.link->setState(ConnectionState::error("a"));
        h.link->setState(ConnectionState::error("a"));
        QCOMPARE(state.size(), 2);
        h.link->setState(ConnectionState::error("b"));
        QCOMPARE(state.size(), 3);
    }

    void aHostThatPassesItsCheckIsAdoptedForItsGeneration() {
        LinkHarness h;
        h.link->start();
        QCOMPARE(h.state(), ConnectionState::Kind::connecting);
        QTRY_COMPARE(h.adoptions, QList<quint64>{h.link->generation()});
        // Once the host is adopted, no connect attempt is left open.
        QVERIFY(!h.link->hasConnectAttempt());
        QCOMPARE(h.link->activeHost(), h.peer.host());
        QCOMPARE(h.link->negotiatedAPIVersion(), QStringLiteral("v1.1"));
        // The streams are the holder's: the link stays connecting.
        QCOMPARE(h.state(), ConnectionState::Kind::connecting);
        // The two requests are the health check and the discovery document.
        QCOMPARE(h.peer.requests().size(), 2);
    }

    void startInAnErrorStateDoesNothingAndStopCancelsTheRetry() {
        LinkHarness h;
        h.peer.setReply("/health", unavailable());
        h.link->start();
        QTRY_COMPARE(h.state(), ConnectionState::Kind::error);
        const quint64 generation = h.link->generation();
        // start() while in error does nothing: the generation stays the same, so no new attempt
        // begins.
        h.link->start();
        QCOMPARE(h.link->generation(), generation);
        QVERIFY(h.link->hasReconnectScheduled());
        // stop() cancels the pending retry and leaves the link disconnected.
        h.link->stop();
        QCOMPARE(h.link->state(), ConnectionState::disconnected());
        QVERIFY(!h.link->hasReconnectScheduled());
        h.clock.advance(60s);
        LinkHarness::settle();
        // A minute on the manual clock would have fired any retry left behind, yet only the first
        // health request was ever made.
        QCOMPARE(h.peer.requests("/health").size(), 1);
        QCOMPARE(h.link->reconnectAttempts(), 1); // kept for the next failure
        // The failure and the stop each closed the streams; the stop abandoned the connection.
        QCOMPARE(h.closings, (QList<int>{1001, 1001}));
        QCOMPARE(h.abandonments, 1);
    }

    void stopDuringTheDiscoveryRequestChangesNothingAfterwards() {
        LinkHarness h;
        // A hanging reply keeps the discovery request open, so the stop lands while it is in
        // flight.
        h.peer.setReply("/v1/control/discover", FakeReply::hang());
        h.link->start();
        QVERIFY(h.waitForRequests("/v1/control/discover", 1));
        const QString activeHost = h.link->activeHost();
        h.link->stop();
        // The cancelled request is logged as a failed discovery, and that is all.
        QTRY_COMPARE(h.log.count(QStringLiteral("discovery failed for host=")), 1);
        h.clock.advance(60s);
        LinkHarness::settle();
        // After the cancelled attempt there is no adoption, no retry and no disconnect line; the
        // active host is the one read before the stop.
        QCOMPARE(h.link->state(), ConnectionState::disconnected());
        QCOMPARE(h.link->activeHost(), activeHost);
        QVERIFY(h.adoptions.isEmpty());
        QVERIFY(!h.link->hasReconnectScheduled());
        QCOMPARE(h.log.count(QStringLiteral("disconnected from")), 0);
    }

    void aSecondFailureWhileARetryIsScheduledOnlyUpdatesTheError() {
        LinkHarness h;
        h.link->start();
        QTRY_COMPARE(h.adoptions.size(), 1);
        // The first failure logs the disconnect, counts one attempt and schedules a retry.
        h.link->fail(DisconnectCause::webSocketReceiveFailed, h.link->generation());
        QCOMPARE(h.link->state(), ConnectionState::error("WebSocket receive failed"));
        // A failure while a retry is pending only replaces the error text: there is still one log
        // line and one attempt.
        h.link->fail(DisconnectCause::statusPollTimedOut, h.link->generation());
        QCOMPARE(h.link->state(), ConnectionState::error("status poll timed out"));
        QCOMPARE(h.log.count(QStringLiteral("disconnected from")), 1);
        QCOMPARE(h.link->reconnectAttempts(), 1);
        // The one retry still comes, and connects; the count holds until the new stream has
        // delivered a readable status.
        h.clock.advance(1000ms);
        // The retry fires once the first delay of 1000 ms has passed.
        QTRY_COMPARE(h.adoptions.size(), 2);
        QCOMPARE(h.link->reconnectAttempts(), 1);
        // Only a delivered status resets the attempt count, not the adoption alone.
        h.link->noteStatusDelivered();
        QCOMPARE(h.link->reconnectAttempts(), 0);
    }

    void aFailureOfAnOlderGenerationIsIgnored() {
        LinkHarness h;
        h.link->start();
        QTRY_COMPARE(h.adoptions.size(), 1);
        // A failure tagged with an earlier generation leaves the state, the streams and the retry
        // schedule untouched.
        h.link->fail(DisconnectCause::webSocketPingFailed, h.link->generation() - 1);
        QCOMPARE(h.state(), ConnectionState::Kind::connecting);
        QVERIFY(h.closings.isEmpty());
        QVERIFY(!h.link->hasReconnectScheduled());
    }

    void theLanHostGoesThroughTheSameCheck() {
        LinkHarness h;
        // Two failed passes: the second retry asks the LAN, which names the same host; its
        // discovery document then breaks the contract, as a configured host's could.
        h.peer.queueReply("/health", unavailable());
        h.peer.queueReply("/health", unavailable());
        h.discovery.answer = DiscoveredKorvixHost{h.peer.host(), h.peer.port(), {}};
        Json document = discoveryDocumentFixture();
        // Without "features" the discovery document breaks the contract, so the LAN host is
        // refused.
        document.erase("features");
        h.peer.queueReply("/v1/control/discover", FakeReply::json(document));
        h.link->start();
        QTRY_COMPARE(h.log.count(QStringLiteral("disconnected from")), 1);
        h.clock.advance(1000ms);
        QTRY_COMPARE(h.log.count(QStringLiteral("disconnected from")), 2);
        // The second retry waits 2000 ms; it is the one that asks the LAN.
        h.clock.advance(2000ms);
        QTRY_COMPARE(h.adoptions.size(), 1);
        QCOMPARE(h.log.count(
                     QStringLiteral("auto-discovered host=%1 failed contract").arg(h.peer.host())),
                 1);
        // Health, discovery document, then health and document again for the configured host.
        QCOMPARE(h.peer.requests("/health").size(), 4);
        QCOMPARE(h.peer.requests("/v1/control/discover").size(), 2);
    }

    void stopDuringTheLanSearchChangesNothingWhenItEnds() {
        LinkHarness h;
        // Held searches stay open until release(), so the stop lands while the LAN search runs.
        h.discovery.holdsSearches = true;
        h.discovery.answer = DiscoveredKorvixHost{h.peer.host(), h.peer.port(), {}};
        h.peer.setReply("/health", unavailable());
        h.link->start();
        QTRY_COMPARE(h.log.count(QStringLiteral("disconnected from")), 1);
        h.clock.advance(1000ms);
        QTRY_COMPARE(h.log.count(QStringLiteral("disconnected from")), 2);
        h.clock.advance(2000ms);
        QCOMPARE(h.discovery.heldSearches(), 1);
        h.link->stop();
        // With the 503 gone, a late attempt would now get through, so any request made after the
        // stop would show in the count taken next.
        h.peer.clearReply("/health");
        const qsizetype requests = h.peer.requests().size();
        // Finishing the search after the stop must start nothing: no request, no attempt, no
        // adoption.
        h.discovery.release();
        LinkHarness::settle();
        h.clock.advance(60s);
        LinkHarness::settle();
        QCOMPARE(h.link->state(), ConnectionState::disconnected());
        QCOMPARE(h.peer.requests().size(), requests);
        QVERIFY(!h.link->hasConnectAttempt());
        QVERIFY(h.adoptions.isEmpty());
    }

    void aLostPathAbandonsTheConnectionWithoutARetry() {
        LinkHarness h;
        h.link->start();
        QTRY_COMPARE(h.adoptions.size(), 1);
        h.path->report(FakePathMonitor::wifi()); // the first report only sets the baseline
        QCOMPARE(h.abandonments, 0);
        const quint64 generation = h.link->generation();
        // Losing the path moves to the next generation, closes the streams with 1001, abandons the
        // connection once and schedules no retry.
        h.path->report(FakePathMonitor::lost());
        QCOMPARE(h.link->state(), ConnectionState::error("network unavailable"));
        QCOMPARE(h.link->generation(), generation + 1);
        QCOMPARE(h.abandonments, 1);
        QCOMPARE(h.closings, QList<int>{1001});
        QVERIFY(!h.link->hasReconnectScheduled());
        QVERIFY(!h.link->isNetworkAvailable());
    }

    void aFirstUnsatisfiedReportEndsTheAttemptAtItsNextHost() {
        LinkHarness h;
        // A second host, which would be tried after the first one fails.
        FakeKorvixPeer& b = h.addFallbackPeer();
        h.peer.setReply("/health", FakeReply::hang());
        h.link->start();
        QVERIFY(h.waitForRequests("/health", 1));
        // The path is reported lost while the first host's health check still hangs.
        h.path->report(FakePathMonitor::lost());
        h.clock.advance(5000ms); // the health check of the first host times out
        QTRY_COMPARE(h.log.count(QStringLiteral("health check failed for host=")), 1);
        LinkHarness::settle();
        // With the path unsatisfied, the attempt ends before the fallback host, which sees no
        // request, and the link stays connecting with no attempt open.
        QVERIFY(b.requests().isEmpty());
        QCOMPARE(h.state(), ConnectionState::Kind::connecting);
        QVERIFY(!h.link->hasConnectAttempt());

        h.peer.clearReply("/health");
        // Once the path returns, a fresh attempt adopts the first host, which now answers.
        h.path->report(FakePathMonitor::wifi());
        QTRY_COMPARE(h.adoptions.size(), 1);
        QCOMPARE(h.link->activeHost(), h.peer.host());
    }
};

QTEST_GUILESS_MAIN(TestKorvixLink)
#include "tst_korvixlink.moc"
