/*
 * Tests the LAN discovery coordinator against a fake transport. Its three sources (Bonjour, UDP
 * probe, HTTP probe) return lists the test sets and can be held until release(). The static
 * helpers for source names, candidate ids, merging and ranking are checked with data tables. The
 * discover() tests then follow the coordinator as it runs the sources side by side, merges and
 * ranks their answers, caches a non-empty result for thirty seconds from the end of a search,
 * shares one search among concurrent callers, and reports a thrown error to every waiter.
 */
#include "discovery/KorvixLANDiscovery.h"

#include "DiscoveryTestSupport.h"
#include "ManualClock.h"
#include "TestEnvironment.h"
#include "platform/AppSettings.h"

#include <QCoroSignal>
#include <QtTest>
#include <stdexcept>

using Source = KorvixDiscoverySource;
using Candidates = QList<KorvixDiscoveryCandidate>;

namespace {

// Sources that report what the test set, optionally held until the test lets them go.
class FakeTransport : public QObject, public KorvixDiscoveryTransport {
    Q_OBJECT
public:
    // Each list is copied when its call returns, after any hold, so a change made while a call is
    // held affects that call.
    Candidates bonjour, udp, http;
    // Read once at the start of each source call; a call that started while this was true waits
    // for release() even if the flag is cleared later.
    bool holds = false;
    std::optional<std::string> failure; // thrown by the HTTP source
    // The call counts show whether discover() searched again or served the cache.
    int bonjourCalls = 0, udpCalls = 0, httpCalls = 0;
    // The budget passed to each call, in call order across all three sources.
    QList<double> budgets;

    void release() { emit released(); }

    QCoro::Task<Candidates> browseBonjour(double budget) override {
        ++bonjourCalls;
        budgets << budget;
        co_await hold();
        co_return Candidates(bonjour); // a copy: QCoro moves from an lvalue
    }
    QCoro::Task<Candidates> probeUDP(double budget) override {
        ++udpCalls;
        budgets << budget;
        co_await hold();
        co_return Candidates(udp);
    }
    QCoro::Task<Candidates> probeHTTP(double budget) override {
        ++httpCalls;
        budgets << budget;
        co_await hold();
        // Thrown after the hold, so a held search fails only when release() is called.
        if (failure) {
            throw std::runtime_error(*failure);
        }
        co_return Candidates(http);
    }

signals:
    void released();

private:
    // Suspends until released() only when holds is set; otherwise there is nothing to wait for.
    QCoro::Task<> hold() {
        if (holds) {
            co_await qCoro(this, &FakeTransport::released);
        }
    }
};

} // namespace

class TestDiscoveryCoordinator : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<SharedManualClock> m_clock;
    // Shared with the coordinator, which receives it in init(); cleanup() resets the coordinator
    // first.
    std::shared_ptr<FakeTransport> m_transport;
    std::unique_ptr<KorvixLANDiscovery> m_discovery;

    // Blocks on discover() with QCoro::waitFor. A failed outcome is logged rather than failing the
    // test, and its candidates are returned as they are.
    Candidates discoverNow(bool forceRefresh) {
        const KorvixDiscoveryOutcome outcome = QCoro::waitFor(m_discovery->discover(forceRefresh));
        if (!outcome.ok()) {
            qWarning("discover failed: %s", qPrintable(*outcome.error));
        }
        return outcome.candidates;
    }
    // Ranking reads this setting when results are delivered, so changing it affects even a result
    // served from the cache.
    void setPrimaryHost(const QString& host) {
        AppSettings::setValue(QStringLiteral("korvixConfig.primaryHost"), host);
    }

private slots:
    void init() {
        m_env = std::make_unique<TestEnvironment>();
        m_clock = std::make_unique<SharedManualClock>();
        m_transport = std::make_shared<FakeTransport>();
        m_discovery = std::make_unique<KorvixLANDiscovery>(m_transport);
        // Configured hosts that no candidate below uses, unless a test sets its own.
        setPrimaryHost(QStringLiteral("primary.example"));
        AppSettings::setValue(QStringLiteral("korvixConfig.fallbackHost"),
                              QStringLiteral("fallback.example"));
    }
    void cleanup() {
        m_discovery.reset();
        m_transport.reset();
        m_clock.reset();
        m_env.reset();
    }

    // Raw values are exact strings, so other spellings and the empty string give nullopt. The rank
    // priorities put both above bonjour and HTTP probe, which tie, and UDP probe last.
    void sourceRawValues() {
        const QList<std::pair<Source, QString>> table{{Source::bonjour, "bonjour"},
                                                      {Source::udpProbe, "udp_probe"},
                                                      {Source::httpProbe, "http_probe"},
                                                      {Source::both, "both"}};
        for (const auto& [source, raw] : table) {
            QCOMPARE(korvixDiscoverySource::rawValue(source), raw);
            QCOMPARE(korvixDiscoverySource::fromRawValue(raw), std::optional(source));
        }
        QVERIFY(!korvixDiscoverySource::fromRawValue("Bonjour"));
        QVERIFY(!korvixDiscoverySource::fromRawValue("udpProbe"));
        QVERIFY(!korvixDiscoverySource::fromRawValue(""));
        QCOMPARE(korvixDiscoverySource::rankPriority(Source::both), 4);
        QCOMPARE(korvixDiscoverySource::rankPriority(Source::bonjour), 2);
        QCOMPARE(korvixDiscoverySource::rankPriority(Source::httpProbe), 2);
        QCOMPARE(korvixDiscoverySource::rankPriority(Source::udpProbe), 1);
    }

    void candidateIdentity() {
        const auto a = candidate("10.0.0.5", 18080, Source::bonjour, "Desk A", "s1", "v1");
        // The id is the host and port joined by a colon; the host is used as given, so an IPv6
        // host keeps the brackets it was passed with.
        QCOMPARE(a.id(), QStringLiteral("10.0.0.5:18080"));
        QCOMPARE(candidate("[fe80::1]", 7, Source::udpProbe).id(), QStringLiteral("[fe80::1]:7"));
        auto renamed = a;
        renamed.displayName = "Desk B";
        QCOMPARE(renamed.id(), a.id());
        // The id ignores the display name, but equality compares every field.
        QVERIFY(renamed != a); // same id, another value
        // A copy hashes like the original, as QHash and QSet lookups require.
        QVERIFY(qHash(a) == qHash(KorvixDiscoveryCandidate(a)));
    }

    void merge_data() {
        QTest::addColumn<Candidates>("bonjour");
        QTest::addColumn<Candidates>("udp");
        QTest::addColumn<Candidates>("http");
        QTest::addColumn<Candidates>("expected");

        const auto b = candidate("10.0.0.5", 18080, Source::bonjour, "Desk", "", "v1");
        // A host seen by both Bonjour and UDP at the same host and port becomes one both
        // candidate. It keeps Bonjour's display name and API version and takes UDP's session id
        // s9.
        QTest::newRow("bonjour and udp become both")
            << Candidates{b} << Candidates{candidate("10.0.0.5", 18080, Source::udpProbe, "", "s9")}
            << Candidates{}
            << Candidates{candidate("10.0.0.5", 18080, Source::both, "Desk", "s9", "v1")};
        // An empty UDP session id does not overwrite the session id from Bonjour.
        QTest::newRow("empty udp session keeps bonjour's")
            << Candidates{candidate("10.0.0.5", 18080, Source::bonjour, "Desk", "s1", "v1")}
            << Candidates{candidate("10.0.0.5", 18080, Source::udpProbe)} << Candidates{}
            << Candidates{candidate("10.0.0.5", 18080, Source::both, "Desk", "s1", "v1")};
        // An HTTP sighting adds nothing to a host that only Bonjour reported; with UDP also
        // present, the next row shows it does.
        QTest::newRow("http sighting of a bonjour host is dropped")
            << Candidates{b} << Candidates{}
            << Candidates{candidate("10.0.0.5", 18080, Source::httpProbe, "v2", "korvix", "v2")}
            << Candidates{b};
        QTest::newRow("both keeps both and takes http's values")
            << Candidates{b} << Candidates{candidate("10.0.0.5", 18080, Source::udpProbe, "", "s9")}
            << Candidates{candidate("10.0.0.5", 18080, Source::httpProbe, "v2", "korvix", "v2")}
            << Candidates{candidate("10.0.0.5", 18080, Source::both, "v2", "korvix", "v2")};
        // Merging matches on the id, so the same address on port 18081 stays a separate UDP
        // candidate.
        QTest::newRow("another port is another host")
            << Candidates{b} << Candidates{candidate("10.0.0.5", 18081, Source::udpProbe, "", "s9")}
            << Candidates{}
            << Candidates{b, candidate("10.0.0.5", 18081, Source::udpProbe, "", "s9")};
        // Ids compare case-sensitively, so these two hosts are not merged.
        QTest::newRow("letter case matters")
            << Candidates{candidate("Korvix.local", 18080, Source::bonjour, "A")}
            << Candidates{candidate("korvix.local", 18080, Source::udpProbe, "", "s")}
            << Candidates{}
            << Candidates{candidate("Korvix.local", 18080, Source::bonjour, "A"),
                          candidate("korvix.local", 18080, Source::udpProbe, "", "s")};
        // Within one source's list, the first sighting of an id wins.
        QTest::newRow("second sighting from one source is dropped")
            << Candidates{b, candidate("10.0.0.5", 18080, Source::bonjour, "Other", "s2", "v9")}
            << Candidates{} << Candidates{} << Candidates{b};
        // Without Bonjour, UDP and HTTP sightings are not merged into both; the UDP sighting is
        // kept unchanged.
        QTest::newRow("udp and http keep the udp sighting")
            << Candidates{} << Candidates{candidate("10.0.0.7", 18080, Source::udpProbe, "", "s")}
            << Candidates{candidate("10.0.0.7", 18080, Source::httpProbe, "v1", "k", "v1")}
            << Candidates{candidate("10.0.0.7", 18080, Source::udpProbe, "", "s")};
    }
    void merge() {
        QFETCH(Candidates, bonjour);
        QFETCH(Candidates, udp);
        QFETCH(Candidates, http);
        QFETCH(Candidates, expected);
        // Both sides are sorted by id, so the merge's output order does not matter here.
        QCOMPARE(sortedById(KorvixLANDiscovery::mergeCandidates(bonjour, udp, http)),
                 sortedById(expected));
    }

    void rank_data() {
        QTest::addColumn<Candidates>("input");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QStringList>("expectedIds");

        // x (both, priority 4) comes first. h (HTTP) and b (Bonjour) tie at 2 and keep their input
        // order, and u (UDP, priority 1) comes last.
        QTest::newRow("source priority")
            << Candidates{candidate("u", 1, Source::udpProbe), candidate("h", 1, Source::httpProbe),
                          candidate("x", 1, Source::both), candidate("b", 1, Source::bonjour)}
            << ""
            << "" << QStringList{"x:1", "h:1", "b:1", "u:1"};
        // The configured host is trimmed and matched against each host without regard to case, and
        // a match outranks any source priority.
        QTest::newRow("preferred host beats priority, without regard to case")
            << Candidates{candidate("x", 1, Source::both),
                          candidate("Desk.Local", 1, Source::udpProbe)}
            << "  desk.local\n"
            << "" << QStringList{"Desk.Local:1", "x:1"};
        // A match on the fallback host also counts when the primary host matches nothing.
        QTest::newRow("fallback host counts too")
            << Candidates{candidate("x", 1, Source::both),
                          candidate("10.0.0.9", 2, Source::udpProbe)}
            << "primary"
            << "10.0.0.9" << QStringList{"10.0.0.9:2", "x:1"};
        // Both case variants match; among them, Bonjour's priority 2 puts korvix:2 before
        // KORVIX:1.
        QTest::newRow("hosts differing in case both preferred")
            << Candidates{candidate("z", 1, Source::both), candidate("KORVIX", 1, Source::udpProbe),
                          candidate("korvix", 2, Source::bonjour)}
            << "Korvix"
            << "" << QStringList{"korvix:2", "KORVIX:1", "z:1"};
        // Among equal priorities the session id sorts ascending with empty first: B (0x42) comes
        // before b (0x62). The emoji comes after U+FF5A because comparison is by code point,
        // although its first UTF-16 unit is lower.
        QTest::newRow("session id breaks ties, empty first, by code point")
            << Candidates{candidate("a", 1, Source::bonjour, "", "b"),
                          candidate("c", 1, Source::bonjour, "", "B"),
                          candidate("d", 1, Source::bonjour, "", ""),
                          candidate("e", 1, Source::bonjour, "", QString::fromUcs4(U"\U0001F600")),
                          candidate("f", 1, Source::bonjour, "", QString(QChar(0xFF5A)))}
            << ""
            << "" << QStringList{"d:1", "c:1", "a:1", "f:1", "e:1"};
        // HTTP and Bonjour share priority 2 and all session ids match, so the stable order keeps
        // the input order.
        QTest::newRow("full ties keep input order")
            << Candidates{candidate("q", 1, Source::bonjour, "", "s"),
                          candidate("p", 1, Source::httpProbe, "", "s"),
                          candidate("r", 1, Source::bonjour, "", "s")}
            << ""
            << "" << QStringList{"q:1", "p:1", "r:1"};
    }
    void rank() {
        QFETCH(Candidates, input);
        QFETCH(QString, primary);
        QFETCH(QString, fallback);
        QFETCH(QStringList, expectedIds);
        QStringList ids;
        for (const auto& c : KorvixLANDiscovery::rankCandidates(input, primary, fallback)) {
            ids << c.id();
        }
        QCOMPARE(ids, expectedIds);
    }

    void searchRunsAllSourcesSideBySide() {
        m_transport->holds = true;
        m_transport->bonjour = {candidate("10.0.0.5", 18080, Source::bonjour, "Desk", "", "v1")};
        m_transport->udp = {candidate("10.0.0.5", 18080, Source::udpProbe, "", "s1"),
                            candidate("10.0.0.6", 18080, Source::udpProbe, "", "s0")};
        // With holds set, all three calls are counted while discover() is still waiting, which
        // shows the sources were started together rather than one after another.
        Started<KorvixDiscoveryOutcome> search(m_discovery->discover(false));
        // All three are running before any has answered.
        QCOMPARE(m_transport->bonjourCalls, 1);
        QCOMPARE(m_transport->udpCalls, 1);
        QCOMPARE(m_transport->httpCalls, 1);
        // Each source gets the full three-second budget, not a share of it.
        QCOMPARE(m_transport->budgets, (QList<double>{3.0, 3.0, 3.0}));
        QVERIFY(!search.done());
        m_transport->release();
        QTRY_VERIFY(search.done());
        QVERIFY(search.value().ok());
        // The shared host merges into one both candidate, which ranks first with priority 4 over
        // the UDP-only one.
        QCOMPARE(search.value().candidates,
                 (Candidates{candidate("10.0.0.5", 18080, Source::both, "Desk", "s1", "v1"),
                             candidate("10.0.0.6", 18080, Source::udpProbe, "", "s0")}));
    }

    void cacheServesFreshResultsRankedAfresh() {
        m_transport->bonjour = {candidate("10.0.0.1", 18080, Source::bonjour, "A")};
        m_transport->udp = {candidate("10.0.0.2", 18080, Source::udpProbe, "", "s")};
        // Bonjour's priority 2 beats UDP's 1 while no configured host matches.
        QCOMPARE(discoverNow(false).first().host, QStringLiteral("10.0.0.1"));
        QCOMPARE(m_transport->bonjourCalls, 1);

        // The researcher adopts the UDP host: the cached result is ranked by it at once.
        setPrimaryHost("10.0.0.2");
        // At 29,999 ms after the search, one short of the 30 s limit, the cached list is served
        // without a new search but is ranked with the new primary host.
        m_clock->advance(std::chrono::milliseconds(29'999));
        const Candidates cached = discoverNow(false);
        QCOMPARE(m_transport->bonjourCalls, 1);
        QCOMPARE(cached.size(), 2);
        QCOMPARE(cached.first().host, QStringLiteral("10.0.0.2"));

        // Thirty seconds after the search ended the cache is stale.
        m_clock->advance(std::chrono::milliseconds(1));
        // At exactly 30,000 ms the cache no longer serves, and the sources are called again.
        discoverNow(false);
        QCOMPARE(m_transport->bonjourCalls, 2);
    }

    void cacheAgesFromTheEndOfTheSearch() {
        m_transport->holds = true;
        m_transport->udp = {candidate("10.0.0.2", 18080, Source::udpProbe, "", "s")};
        Started<KorvixDiscoveryOutcome> search(m_discovery->discover(false));
        m_clock->advance(std::chrono::milliseconds(5000)); // a slow search
        m_transport->release();
        QTRY_VERIFY(search.done());
        m_transport->holds = false;
        // This is 34 s after the start but 29 s after the end, and the result is still served from
        // the cache, so age is measured from when the search finished.
        m_clock->advance(std::chrono::milliseconds(29'000));
        discoverNow(false);
        QCOMPARE(m_transport->udpCalls, 1);
    }

    void emptyResultIsNeverServedFromCache() {
        // Nothing is advertised, and an empty result is not cached, so the second call searches
        // again.
        QVERIFY(discoverNow(false).isEmpty());
        QVERIFY(discoverNow(false).isEmpty());
        QCOMPARE(m_transport->bonjourCalls, 2);
        // With nothing found, discoverBestCandidate() gives nullopt, and it also runs a search.
        QCOMPARE(QCoro::waitFor(m_discovery->discoverBestCandidate()), std::nullopt);
        QCOMPARE(m_transport->bonjourCalls, 3);
    }

    void forceRefreshSearchesAgain() {
        m_transport->http = {candidate("korvix.local", 18080, Source::httpProbe, "v1", "k", "v1")};
        discoverNow(false);
        m_clock->advance(std::chrono::milliseconds(10'000));
        // Changed 10 s into the cache's life, while the cache is still fresh.
        m_transport->http = {candidate("korvix.local", 18080, Source::httpProbe, "v2", "k", "v2")};
        // forceRefresh skips the fresh cache.
        const Candidates fresh = discoverNow(true);
        QCOMPARE(m_transport->httpCalls, 2);
        QCOMPARE(fresh.first().apiVersion, QStringLiteral("v2"));
        // ... and the new result is what the cache serves now.
        QCOMPARE(discoverNow(false).first().apiVersion, QStringLiteral("v2"));
        // No new search: the forced result has replaced the cached one.
        QCOMPARE(m_transport->httpCalls, 2);
    }

    void concurrentCallersShareOneSearch() {
        m_transport->holds = true;
        m_transport->bonjour = {candidate("10.0.0.1", 18080, Source::bonjour, "A"),
                                candidate("10.0.0.3", 18080, Source::bonjour, "C")};
        Started<KorvixDiscoveryOutcome> first(m_discovery->discover(false));
        Started<KorvixDiscoveryOutcome> second(m_discovery->discover(false));
        Started<KorvixDiscoveryOutcome> forced(m_discovery->discover(true)); // joins, too
        Started<std::optional<KorvixDiscoveryCandidate>> best(m_discovery->discoverBestCandidate());
        // Only one search runs for all four callers, including the forced one.
        QCOMPARE(m_transport->bonjourCalls, 1);
        m_transport->release();
        QTRY_VERIFY(first.done() && second.done() && forced.done() && best.done());
        QCOMPARE(m_transport->bonjourCalls, 1);
        QCOMPARE(first.value().candidates.size(), 2);
        QCOMPARE(second.value().candidates, first.value().candidates);
        QCOMPARE(forced.value().candidates, first.value().candidates);
        // The best candidate is the first entry of the shared ranked list.
        QCOMPARE(best.value(), std::optional(first.value().candidates.first()));
        // The joined search filled the cache once.
        discoverNow(false);
        QCOMPARE(m_transport->bonjourCalls, 1);
    }

    void failedSearchReachesEveryWaiterAndKeepsTheCache() {
        m_transport->udp = {candidate("10.0.0.2", 18080, Source::udpProbe, "", "old")};
        discoverNow(false);

        m_transport->holds = true;
        // The HTTP source will throw; UDP now answers with session new, so a search that succeeded
        // would be visible.
        m_transport->failure = "probe exploded";
        m_transport->udp = {candidate("10.0.0.2", 18080, Source::udpProbe, "", "new")};
        Started<KorvixDiscoveryOutcome> starter(m_discovery->discover(true));
        Started<KorvixDiscoveryOutcome> joiner(m_discovery->discover(true));
        Started<std::optional<KorvixDiscoveryCandidate>> best(m_discovery->discoverBestCandidate());
        // Must be set before release() lets the search fail and log the error at critical level.
        QTest::ignoreMessage(QtCriticalMsg, "auto-discovery failed: probe exploded");
        m_transport->release();
        QTRY_VERIFY(starter.done() && joiner.done() && best.done());
        // The exception's message reaches every waiter as the outcome's error, and a failed
        // outcome carries no candidates.
        QCOMPARE(starter.value().error, std::optional<QString>("probe exploded"));
        QCOMPARE(joiner.value().error, std::optional<QString>("probe exploded"));
        QVERIFY(starter.value().candidates.isEmpty());
        QCOMPARE(best.value(), std::nullopt);

        // The old result is still cached and fresh; the failed search is over.
        m_transport->holds = false;
        QCOMPARE(discoverNow(false).first().sessionId, QStringLiteral("old"));
        // The failed search called UDP once. This call is served from the cache holding old, which
        // the failure left in place and which is still fresh because the clock has not moved.
        QCOMPARE(m_transport->udpCalls, 2);
        m_transport->failure.reset();
        // With the failure cleared, a forced search succeeds and replaces the cached result.
        QCOMPARE(discoverNow(true).first().sessionId, QStringLiteral("new"));
        QCOMPARE(m_transport->udpCalls, 3);
    }

    void bestCandidateIsTheFirstRanked() {
        // The UDP host matches the primary host and so outranks the Bonjour one.
        setPrimaryHost("10.0.0.9");
        m_transport->bonjour = {candidate("10.0.0.1", 18080, Source::bonjour, "A")};
        m_transport->udp = {candidate("10.0.0.9", 18080, Source::udpProbe, "", "s")};
        const auto best = QCoro::waitFor(m_discovery->discoverBestCandidate());
        QVERIFY(best);
        QCOMPARE(best->host, QStringLiteral("10.0.0.9"));
        // It always searches: a second call does not take the cache.
        QCoro::waitFor(m_discovery->discoverBestCandidate());
        // Two calls made two searches, even though the first result was cached.
        QCOMPARE(m_transport->bonjourCalls, 2);
    }
};

QTEST_GUILESS_MAIN(TestDiscoveryCoordinator)
#include "tst_discoverycoordinator.moc"
