/*
 * Checks how HTTPKorvixDiscoveryProber builds its endpoint list from AppSettings and its built-in
 * hosts, forms discovery URLs, turns one HTTP reply into a candidate or nothing, and gathers the
 * replies of several endpoints within a time budget. Each test function, and each data row, gets a
 * new TestEnvironment, SharedManualClock and QNetworkAccessManager from init(). Time-outs and
 * budgets move only when a test advances the clock. The probers borrow the network manager by raw
 * pointer, and their coroutines are driven either by QCoro::waitFor or by Started together with
 * the QTRY macros.
 */
#include "discovery/HTTPKorvixDiscoveryProber.h"

#include "DiscoveryFakes.h"
#include "DiscoveryTestSupport.h"
#include "EndlessReplyServer.h"
#include "ManualClock.h"
#include "TestEnvironment.h"
#include "platform/AppSettings.h"

#include <QNetworkAccessManager>
#include <QtTest>

using Candidates = QList<KorvixDiscoveryCandidate>;
using Endpoint = HTTPKorvixDiscoveryProber::Endpoint;
using namespace std::chrono_literals;

// Registers Endpoint with the meta-type system so it can be held in a QVariant.
Q_DECLARE_METATYPE(Endpoint)

namespace {

// The rows below show how this document maps onto a candidate: api_version "v1.1" becomes the
// display name and kind "korvix.discovery" becomes the session id.
const QByteArray fullDocument =
    "{\"kind\":\"korvix.discovery\",\"api_version\":\"v1.1\",\"supported_api_versions\":[\"v1\","
    "\"v1.1\"],\"features\":[],\"endpoints\":{\"status\":\"/v1/control/status\"}}";

} // namespace

class TestHttpProbe : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_env;
    // The time-outs in these tests are measured on this clock, so a held request fails only when a
    // test advances it (see the 4999 ms and 1 ms steps below).
    std::unique_ptr<SharedManualClock> m_clock;
    std::unique_ptr<QNetworkAccessManager> m_session;

private slots:
    // QtTest calls init() before every test function and before every data row, so settings
    // written by one row never reach the next.
    void init() {
        m_env = std::make_unique<TestEnvironment>();
        m_clock = std::make_unique<SharedManualClock>();
        m_session = std::make_unique<QNetworkAccessManager>();
    }
    // Advancing the clock first lets each pending request time out while the session and the clock
    // still exist. The objects are then destroyed in the reverse of their creation order.
    void cleanup() {
        m_clock->advance(60s); // every request's time-out runs out
        m_session.reset();
        m_clock.reset();
        m_env.reset();
    }

    // The rows fix the order: the configured primary host, then the fallback host, both at the
    // configured port, then the built-in hosts at 18080. An endpoint whose host text and port
    // match an earlier one is dropped.
    void endpointsFromTheConfiguration_data() {
        QTest::addColumn<QString>("primary"); // empty: nothing stored
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<int>("port"); // 0: nothing stored
        QTest::addColumn<QStringList>("expected");

        // The second built-in host is read from builtInHosts() rather than written out, so the
        // rows follow that list.
        const QString desk = HTTPKorvixDiscoveryProber::builtInHosts().at(1) + ":18080";
        QTest::newRow("defaults") << ""
                                  << "" << 0
                                  << QStringList{"korvix.local:18080", "192.168.1.20:18080", desk};
        QTest::newRow("primary and fallback the same host")
            << "10.0.0.5"
            << "10.0.0.5" << 9000 << QStringList{"10.0.0.5:9000", "korvix.local:18080", desk};
        // The stored port applies only to configured hosts, so korvix.local appears twice: at 9000
        // and at the built-in 18080.
        QTest::newRow("built-in name at another port is another endpoint")
            << "korvix.local"
            << "10.0.0.6" << 9000
            << QStringList{"korvix.local:9000", "10.0.0.6:9000", "korvix.local:18080", desk};
        // Hosts are compared with letter case, so "Korvix.local" does not stand in for
        // "korvix.local".
        QTest::newRow("letter case makes another endpoint")
            << "Korvix.local"
            << "10.0.0.6" << 0
            << QStringList{"Korvix.local:18080", "10.0.0.6:18080", "korvix.local:18080", desk};
        // 70000 is above 65535, so both configured hosts fall back to 18080.
        QTest::newRow("port out of range reads as 18080")
            << "10.0.0.5"
            << "10.0.0.6" << 70000
            << QStringList{"10.0.0.5:18080", "10.0.0.6:18080", "korvix.local:18080", desk};
    }
    void endpointsFromTheConfiguration() {
        QFETCH(QString, primary);
        QFETCH(QString, fallback);
        QFETCH(int, port);
        QFETCH(QStringList, expected);
        // Only the values a row sets are stored, so the empty and zero markers test the prober's
        // defaults and never reach the settings themselves.
        if (!primary.isEmpty()) {
            AppSettings::setValue("korvixConfig.primaryHost", primary);
        }
        if (!fallback.isEmpty()) {
            AppSettings::setValue("korvixConfig.fallbackHost", fallback);
        }
        if (port != 0) {
            AppSettings::setValue("korvixConfig.port", port);
        }
        // Built with the session alone, the prober reads its endpoints from the settings. The
        // two-argument form used below receives its endpoints directly.
        const HTTPKorvixDiscoveryProber prober(m_session.get());
        QStringList ids;
        for (const Endpoint& e : prober.endpoints()) {
            ids << e.host + ':' + QString::number(e.port);
        }
        QCOMPARE(ids, expected);
        // The rows above assume that korvix.local is the first built-in host.
        QCOMPARE(HTTPKorvixDiscoveryProber::builtInHosts().first(), QStringLiteral("korvix.local"));
    }

    // A bracketed IPv6 literal keeps its brackets in the URL text, while QUrl::host() gives it
    // back without them. An unparsable host ("[zz") or an empty host gives an empty optional.
    void discoveryURL() {
        const auto ipv6 = HTTPKorvixDiscoveryProber::discoveryURL({"[fe80::1]", 18080});
        QVERIFY(ipv6);
        QCOMPARE(ipv6->toString(), QStringLiteral("http://[fe80::1]:18080/v1/control/discover"));
        QCOMPARE(ipv6->host(), QStringLiteral("fe80::1"));
        QCOMPARE(HTTPKorvixDiscoveryProber::discoveryURL({"korvix.local", 9000})->toString(),
                 QStringLiteral("http://korvix.local:9000/v1/control/discover"));
        QVERIFY(!HTTPKorvixDiscoveryProber::discoveryURL({"[zz", 18080}));
        QVERIFY(!HTTPKorvixDiscoveryProber::discoveryURL({"", 18080}));
    }

    // Only status 200 counts, and the body must be a JSON object. Missing fields become empty
    // strings. If api_version is missing, the display name falls back to "Korvix". A field of the
    // wrong type rejects the whole reply.
    void probe_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hasCandidate");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<QString>("apiVersion");

        QTest::newRow("full document") << 200 << fullDocument << true << "v1.1"
                                       << "korvix.discovery"
                                       << "v1.1";
        QTest::newRow("no api_version") << 200 << QByteArray("{\"kind\":\"k\"}") << true << "Korvix"
                                        << "k"
                                        << "";
        QTest::newRow("no kind") << 200 << QByteArray("{\"api_version\":\"v1\"}") << true << "v1"
                                 << ""
                                 << "v1";
        QTest::newRow("empty object") << 200 << QByteArray("{}") << true << "Korvix"
                                      << ""
                                      << "";
        QTest::newRow("404") << 404 << fullDocument << false << ""
                             << ""
                             << "";
        QTest::newRow("500") << 500 << fullDocument << false << ""
                             << ""
                             << "";
        // 201 is rejected even with a valid document: the status must be exactly 200.
        QTest::newRow("201") << 201 << fullDocument << false << ""
                             << ""
                             << "";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>Korvix</html>") << false << ""
                                  << ""
                                  << "";
        QTest::newRow("not an object") << 200 << QByteArray("[\"v1\"]") << false << ""
                                       << ""
                                       << "";
        // A numeric api_version is not skipped as if it were missing. It makes the probe give
        // nothing at all.
        QTest::newRow("wrong type") << 200 << QByteArray("{\"api_version\":2}") << false << ""
                                    << ""
                                    << "";
    }
    void probe() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hasCandidate);
        DiscoveryHttpResponder korvix(status, body);
        // The empty endpoint list does not matter here, because probe() is handed its endpoint
        // directly.
        HTTPKorvixDiscoveryProber prober(m_session.get(), {});
        // waitFor runs the event loop until the probe's task finishes.
        const auto found = QCoro::waitFor(prober.probe(korvix.endpoint()));
        QCOMPARE(found.has_value(), hasCandidate);
        if (found) {
            QFETCH(QString, displayName);
            QFETCH(QString, sessionId);
            QFETCH(QString, apiVersion);
            // The candidate's host and port are those of the loopback responder, and its source is
            // httpProbe.
            QCOMPARE(*found, candidate("127.0.0.1", korvix.endpoint().port,
                                       KorvixDiscoverySource::httpProbe, displayName, sessionId,
                                       apiVersion));
        }
    }

    // A reply larger than a discovery document may be gives nothing, and is cut off as soon as
    // that is known instead of being held whole: at once when its length is announced, and once
    // that much has arrived when it streams without end.
    void hugeReplyIsCutOff_data() {
        QTest::addColumn<bool>("announced");
        QTest::newRow("announced length") << true;
        QTest::newRow("endless stream") << false;
    }
    void hugeReplyIsCutOff() {
        QFETCH(bool, announced);
        EndlessReplyServer korvix(announced);
        HTTPKorvixDiscoveryProber prober(m_session.get(), {});
        const auto found = QCoro::waitFor(prober.probe(Endpoint{"127.0.0.1", korvix.serverPort()}));
        QVERIFY(!found);
        // Here 32 * (1 << 20) is 33,554,432 bytes of slack, for data already sent before the
        // prober cuts the reply. An endless stream staying under this bound shows the reply was
        // aborted rather than read in full. On failure, the message gives the actual count.
        QVERIFY2(korvix.bytesSent() < qint64(maxJsonBytes) + 32 * (1 << 20),
                 qPrintable(QString::number(korvix.bytesSent())));
    }

    // The responder records every request it receives, so the test can check the exact request
    // line and the headers.
    void requestCarriesOnlyTheSourceHeader() {
        DiscoveryHttpResponder korvix(200, fullDocument);
        HTTPKorvixDiscoveryProber prober(m_session.get(), {});
        QVERIFY(QCoro::waitFor(prober.probe(korvix.endpoint())));
        // One successful reply means exactly one request, with no retry.
        QCOMPARE(korvix.requests().size(), 1);
        const HttpResponder::Request request = korvix.requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target, QByteArray("/v1/control/discover"));
        QCOMPARE(request.version, QByteArray("HTTP/1.1"));
        QCOMPARE(request.header("X-Source"), QByteArray("ipad_stage"));
        QVERIFY(!request.hasHeader("X-Request-Id"));
        QVERIFY(!request.hasHeader("X-Korvix-API-Version"));
        QVERIFY(!request.hasHeader("Content-Type"));
    }

    // Results follow the order of the endpoint list, not the order of the answers. The 404
    // endpoint simply leaves no entry.
    void collectGivesCandidatesInEndpointOrder() {
        DiscoveryHttpResponder first(200, "{\"api_version\":\"v1\"}");
        DiscoveryHttpResponder missing(404, "");
        DiscoveryHttpResponder third(200, fullDocument);
        HTTPKorvixDiscoveryProber prober(m_session.get(),
                                         {first.endpoint(), missing.endpoint(), third.endpoint()});
        // A holding responder records the request but withholds its reply until setHolding(false).
        third.setHolding(true); // the last to answer is still read: the budget has not run out
        // Started begins the coroutine and lets the test poll done() and value() while QTRY spins
        // the event loop.
        Started<Candidates> collect(prober.collect(3.0));
        // All three requests arrive while the third reply is still held, so the endpoints are
        // asked together rather than one after another.
        QTRY_COMPARE(first.requests().size() + missing.requests().size() + third.requests().size(),
                     3);
        third.setHolding(false);
        QTRY_VERIFY(collect.done());
        QCOMPARE(collect.value(),
                 (Candidates{candidate("127.0.0.1", first.endpoint().port,
                                       KorvixDiscoverySource::httpProbe, "v1", "", "v1"),
                             candidate("127.0.0.1", third.endpoint().port,
                                       KorvixDiscoverySource::httpProbe, "v1.1", "korvix.discovery",
                                       "v1.1")}));
    }

    // The replies are read in list order. The silent endpoint is awaited until its own 5 s
    // time-out, which is past the 3 s budget. By then the budget is spent, so the prompt reply,
    // although it has arrived, adds nothing.
    void endpointsNotReachedByTheDeadlineCountForNothing() {
        DiscoveryHttpResponder silent(200, fullDocument);
        silent.setHolding(true); // never answers: its request times out after 5 s
        DiscoveryHttpResponder prompt(200, fullDocument);
        HTTPKorvixDiscoveryProber prober(m_session.get(), {silent.endpoint(), prompt.endpoint()});
        Started<Candidates> collect(prober.collect(3.0));
        QTRY_COMPARE(silent.requests().size() + prompt.requests().size(), 2); // both asked at once
        QTest::qWait(20); // the prompt one has answered by now
        // At 4999 ms the silent request is still 1 ms short of its 5 s time-out, so collect cannot
        // have finished.
        m_clock->advance(4999ms);
        QTest::qWait(5);
        QVERIFY(!collect.done()); // the first endpoint is awaited to its own time-out
        m_clock->advance(1ms);
        QTRY_VERIFY(collect.done());
        QVERIFY(collect.value().isEmpty()); // the prompt answer came in time but is not read
    }

    // The wait for this endpoint started before the 3 s budget ran out, so its reply at 4 s still
    // counts: the 5 s request time-out has not been reached.
    void endpointAwaitedBeforeTheDeadlineIsReadAfterIt() {
        DiscoveryHttpResponder slow(200, fullDocument);
        slow.setHolding(true);
        HTTPKorvixDiscoveryProber prober(m_session.get(), {slow.endpoint()});
        Started<Candidates> collect(prober.collect(3.0));
        QTRY_COMPARE(slow.requests().size(), 1);
        m_clock->advance(4000ms);
        slow.setHolding(false);
        QTRY_VERIFY(collect.done());
        QCOMPARE(collect.value().size(), 1);
    }

    void unreachableHostGivesNothing() {
        // A refused connection yields an empty list from collect, not a failure.
        HTTPKorvixDiscoveryProber prober(m_session.get(), {{"127.0.0.1", refusingLoopbackPort()}});
        QVERIFY(QCoro::waitFor(prober.collect(3.0)).isEmpty());
    }
};

// Runs the tests with a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestHttpProbe)
#include "tst_httpprobe.moc"
