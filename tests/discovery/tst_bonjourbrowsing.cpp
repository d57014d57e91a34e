/*
 * Exercises the Bonjour browser through a fake service browser and a manual clock. The fake
 * records what the browser asks of it (browse, resolve, cancel, stop), and the test emits the
 * fake's signals by hand. The clock is advanced in exact steps to hit the three-second collection
 * deadline and the two-second limit on each resolve. The static helpers candidate() and
 * firstIPv4Address() are checked with table data, while the collect() tests follow one search from
 * its start to the list it delivers. Each test gets a fresh clock and browser from init().
 */
#include "discovery/BonjourKorvixDiscoveryBrowser.h"

#include "DiscoveryFakes.h"
#include "DiscoveryTestSupport.h"
#include "ManualClock.h"

#include <QtTest>

using Candidates = QList<KorvixDiscoveryCandidate>;
using namespace std::chrono_literals;

// Registers the struct with Qt's meta-type system, which QTest::addColumn and QFETCH need in order
// to hold it in a data table.
Q_DECLARE_METATYPE(BonjourResolvedService)

namespace {

// Builds a resolved service with the usual test defaults: port 18080, no TXT records and the host
// name "korvix.local.". Passing std::nullopt means no host name at all, which candidate() treats
// differently from an empty string.
BonjourResolvedService service(const QString& name, const QList<QHostAddress>& addresses,
                               int port = 18080, const QList<QByteArray>& txt = {},
                               std::optional<QString> hostName = QStringLiteral("korvix.local.")) {
    return BonjourResolvedService{name, std::move(hostName), port, addresses, txt};
}

} // namespace

class TestBonjourBrowsing : public QObject {
    Q_OBJECT

    std::unique_ptr<SharedManualClock> m_clock;
    // Non-owning: the browser takes ownership of the fake in makeBrowser(), so this pointer is
    // valid only while m_browser lives.
    FakeBonjourServiceBrowser* m_fake = nullptr;
    std::unique_ptr<BonjourKorvixDiscoveryBrowser> m_browser;

    // The budget is in seconds; with the default 3.0, each collect() ends once the clock has moved
    // 3000 ms from its start.
    void makeBrowser(double budget = 3.0) {
        auto fake = std::make_unique<FakeBonjourServiceBrowser>();
        m_fake = fake.get();
        m_browser = std::make_unique<BonjourKorvixDiscoveryBrowser>(budget, std::move(fake));
    }
    // Delivers a resolve answer synchronously, as if the fake's resolve had finished; the tests
    // show the browser accepts it only for a service it is still resolving.
    void resolveNow(const BonjourResolvedService& s) { emit m_fake->serviceResolved(s); }

private slots:
    void init() {
        m_clock = std::make_unique<SharedManualClock>();
        makeBrowser();
    }
    void cleanup() {
        m_clock->advance(60s); // lets every pending deadline run out
        // The browser, and the fake it owns, are destroyed before the clock, the reverse of the
        // order init() made them in.
        m_browser.reset();
        m_clock.reset();
    }

    void candidateFromResolvedService_data() {
        QTest::addColumn<BonjourResolvedService>("resolved");
        QTest::addColumn<bool>("hasCandidate");
        QTest::addColumn<KorvixDiscoveryCandidate>("expected");

        // All three TXT keys the browser reads; the rows below vary them to show which spellings
        // and values are accepted.
        const QList<QByteArray> txt{"display_name=Desk 1", "session_id=s-42", "api_version=v1.1"};
        // The IPv6 address comes first in the list, but the first IPv4 address is the one chosen
        // as host.
        QTest::newRow("IPv4 and IPv6: the IPv4 address")
            << service("Korvix A", {QHostAddress("fe80::1"), QHostAddress("192.168.7.20")}, 18080,
                       txt)
            << true
            << candidate("192.168.7.20", 18080, KorvixDiscoverySource::bonjour, "Desk 1", "s-42",
                         "v1.1");
        QTest::newRow("IPv6 only: the host name as reported")
            << service("Korvix A", {QHostAddress("fe80::1")}, 18080, txt) << true
            << candidate("korvix.local.", 18080, KorvixDiscoverySource::bonjour, "Desk 1", "s-42",
                         "v1.1");
        QTest::newRow("IPv4-mapped IPv6 counts as IPv6")
            << service("Korvix A", {QHostAddress("::ffff:10.0.0.1")}, 18080, txt) << true
            << candidate("korvix.local.", 18080, KorvixDiscoverySource::bonjour, "Desk 1", "s-42",
                         "v1.1");
        // The host falls back from IPv4 address to host name to service name; the display name
        // also falls back to the service name when TXT gives none.
        QTest::newRow("no address and no host name: the service name")
            << service("Korvix A", {}, 18081, {}, std::nullopt) << true
            << candidate("Korvix A", 18081, KorvixDiscoverySource::bonjour, "Korvix A");
        QTest::newRow("no TXT keys: the service name and empty texts")
            << service("Korvix B", {QHostAddress("10.1.2.3")}) << true
            << candidate("10.1.2.3", 18080, KorvixDiscoverySource::bonjour, "Korvix B");
        // Neither a key without '=' nor a key with an empty value supplies a value, so the display
        // name falls back and the session id stays empty.
        QTest::newRow("bare key and empty value")
            << service("Korvix B", {QHostAddress("10.1.2.3")}, 18080,
                       {"display_name", "session_id="})
            << true << candidate("10.1.2.3", 18080, KorvixDiscoverySource::bonjour, "Korvix B");
        QTest::newRow("value that is not UTF-8 counts as absent")
            << service("Korvix B", {QHostAddress("10.1.2.3")}, 18080,
                       {QByteArray("display_name=\xff\xfe"), "api_version=v1"})
            << true
            << candidate("10.1.2.3", 18080, KorvixDiscoverySource::bonjour, "Korvix B", "", "v1");
        // Key matching is case-sensitive, so Session_ID is ignored, and of the two session_id
        // entries the first wins.
        QTest::newRow("the first of a repeated key, keys exact")
            << service("Korvix B", {QHostAddress("10.1.2.3")}, 18080,
                       {"Session_ID=x", "session_id=first", "session_id=second"})
            << true
            << candidate("10.1.2.3", 18080, KorvixDiscoverySource::bonjour, "Korvix B", "first");
        // Port 0 rejects the service even though it has a usable IPv4 address.
        QTest::newRow("port 0 gives nothing") << service("Korvix C", {QHostAddress("10.1.2.3")}, 0)
                                              << false << KorvixDiscoveryCandidate{};
        // An empty host name string gives no candidate, unlike a missing host name, which falls
        // back to the service name.
        QTest::newRow("empty host name gives nothing")
            << service("Korvix C", {}, 18080, {}, QString()) << false << KorvixDiscoveryCandidate{};
    }
    void candidateFromResolvedService() {
        QFETCH(BonjourResolvedService, resolved);
        QFETCH(bool, hasCandidate);
        QFETCH(KorvixDiscoveryCandidate, expected);
        // A static call, so no browser or clock is involved in these rows.
        const auto c = BonjourKorvixDiscoveryBrowser::candidate(resolved);
        QCOMPARE(c.has_value(), hasCandidate);
        if (c) {
            QCOMPARE(*c, expected);
        }
    }

    void firstIPv4AddressIsDottedDecimal() {
        using B = BonjourKorvixDiscoveryBrowser;
        // IPv6 entries are skipped and the first IPv4 entry is returned, not the last.
        QCOMPARE(B::firstIPv4Address({QHostAddress("2001:db8::5"), QHostAddress("10.0.0.7"),
                                      QHostAddress("10.0.0.8")}),
                 std::optional<QString>("10.0.0.7"));
        QCOMPARE(B::firstIPv4Address({QHostAddress("0.0.0.0")}), std::optional<QString>("0.0.0.0"));
        QCOMPARE(B::firstIPv4Address({QHostAddress("2001:db8::5")}), std::nullopt);
        QCOMPARE(B::firstIPv4Address({}), std::nullopt);
    }

    void collectsResolvedServicesWhenTheBudgetRunsOut() {
        // The checks right after this rely on collect() having already started browsing when
        // control comes back to the test.
        Started<Candidates> collect(m_browser->collect());
        QCOMPARE(m_fake->browsed, QStringList{"_zub7-korvix._tcp in local"});
        emit m_fake->serviceFound("Korvix A");
        emit m_fake->serviceFound("Korvix B");
        // Each found service starts its own resolve at once, in the order it was found.
        QCOMPARE(m_fake->resolves, (QStringList{"Korvix A", "Korvix B"}));
        resolveNow(service("Korvix B", {QHostAddress("10.0.0.2")}));
        m_clock->advance(1000ms);
        resolveNow(service("Korvix A", {QHostAddress("10.0.0.1")}));
        // The deadline counts from the start of collect(), not from the last answer: 1000 + 1999
        // ms is one millisecond short of 3000.
        m_clock->advance(1999ms);
        // Lets pending events run, so the not-done check below is not merely early.
        QTest::qWait(1);
        QVERIFY(!collect.done());
        m_clock->advance(1ms);
        QTRY_VERIFY(collect.done());
        // Candidates come in resolve order, B before A, not in the order the services were found.
        QCOMPARE(
            collect.value(),
            (Candidates{candidate("10.0.0.2", 18080, KorvixDiscoverySource::bonjour, "Korvix B"),
                        candidate("10.0.0.1", 18080, KorvixDiscoverySource::bonjour, "Korvix A")}));
        // Ending the collection stops the browser exactly once.
        QCOMPARE(m_fake->stops, 1);
    }

    void nothingAdvertisedGivesAnEmptyListAtTheDeadline() {
        Started<Candidates> collect(m_browser->collect());
        m_clock->advance(3000ms);
        QTRY_VERIFY(collect.done());
        QVERIFY(collect.value().isEmpty());
    }

    void sameHostAndPortKeepsTheFirstToResolve() {
        Started<Candidates> collect(m_browser->collect());
        emit m_fake->serviceFound("Korvix A");
        emit m_fake->serviceFound("Korvix B");
        resolveNow(service("Korvix B", {QHostAddress("10.0.0.1")}));
        resolveNow(service("Korvix A", {QHostAddress("10.0.0.1")}));
        m_clock->advance(3000ms);
        QTRY_VERIFY(collect.done());
        QCOMPARE(
            collect.value(),
            Candidates{candidate("10.0.0.1", 18080, KorvixDiscoverySource::bonjour, "Korvix B")});
    }

    // Removal drops a candidate only when its display name equals the removed service's name, so
    // A's candidate goes and B's stays.
    void removedServiceLosesCandidateOnlyByDisplayName() {
        Started<Candidates> collect(m_browser->collect());
        emit m_fake->serviceFound("Korvix A");
        emit m_fake->serviceFound("Korvix B");
        resolveNow(service("Korvix A", {QHostAddress("10.0.0.1")}));
        resolveNow(service("Korvix B", {QHostAddress("10.0.0.2")}, 18080, {"display_name=Desk"}));
        emit m_fake->serviceRemoved("Korvix A");
        emit m_fake->serviceRemoved("Korvix B"); // its candidate is named "Desk": it stays
        m_clock->advance(3000ms);
        QTRY_VERIFY(collect.done());
        QCOMPARE(collect.value(),
                 Candidates{candidate("10.0.0.2", 18080, KorvixDiscoverySource::bonjour, "Desk")});
    }

    // A service removed while it resolves stays gone, even when its answer comes after all.
    void serviceRemovedWhileResolvingStaysGone() {
        Started<Candidates> collect(m_browser->collect());
        emit m_fake->serviceFound("Korvix A");
        // Removing the service cancels the resolve under way; the fake still lets the test send an
        // answer afterwards.
        emit m_fake->serviceRemoved("Korvix A");
        QVERIFY(m_fake->cancelled.contains("Korvix A"));
        // This late answer must not add a candidate.
        resolveNow(service("Korvix A", {QHostAddress("10.0.0.1")}));
        m_clock->advance(3000ms);
        QTRY_VERIFY(collect.done());
        QVERIFY(collect.value().isEmpty());
    }

    void resolvesThatFailOrGiveNothingUsableAddNothing() {
        Started<Candidates> collect(m_browser->collect());
        emit m_fake->serviceFound("Korvix A");
        emit m_fake->serviceFound("Korvix B");
        // A failed resolve ends that service's attempt, so the answer sent next for it is ignored.
        emit m_fake->resolveFailed("Korvix A");
        resolveNow(service("Korvix A", {QHostAddress("10.0.0.1")})); // after its failure
        // Port 0 makes this answer unusable.
        resolveNow(service("Korvix B", {QHostAddress("10.0.0.2")}, 0));
        resolveNow(service("Korvix C", {QHostAddress("10.0.0.3")})); // never found
        m_clock->advance(3000ms);
        QTRY_VERIFY(collect.done());
        QVERIFY(collect.value().isEmpty());
    }

    void resolveThatTakesLongerThanTwoSecondsIsAbandoned() {
        Started<Candidates> collect(m_browser->collect());
        emit m_fake->serviceFound("Slow");
        emit m_fake->serviceFound("Prompt");
        m_clock->advance(1999ms);
        // Prompt answers at 1999 ms, inside its two-second limit; Slow has not answered but is not
        // cancelled yet.
        resolveNow(service("Prompt", {QHostAddress("10.0.0.1")}));
        QVERIFY(m_fake->cancelled.isEmpty());
        // At 2000 ms Slow reaches its resolve limit and is cancelled.
        m_clock->advance(1ms);
        QCOMPARE(m_fake->cancelled, QStringList{"Slow"});
        resolveNow(service("Slow", {QHostAddress("10.0.0.2")})); // too late
        // 1999 + 1 + 1000 ms reaches the three-second collection deadline.
        m_clock->advance(1000ms);
        QTRY_VERIFY(collect.done());
        QCOMPARE(collect.value(), Candidates{candidate("10.0.0.1", 18080,
                                                       KorvixDiscoverySource::bonjour, "Prompt")});
    }

    void serviceFoundAgainIsResolvedAfresh() {
        Started<Candidates> collect(m_browser->collect());
        emit m_fake->serviceFound("Korvix A");
        m_clock->advance(1500ms);
        // Finding the service again cancels its running resolve and starts a new one with its own
        // two-second limit. The second attempt begins at 1500 ms and may run until 3500 ms, so its
        // answer at 2500 ms counts, and 2500 + 500 ms ends the collection.
        emit m_fake->serviceFound("Korvix A");
        QCOMPARE(m_fake->resolves, (QStringList{"Korvix A", "Korvix A"}));
        QCOMPARE(m_fake->cancelled, QStringList{"Korvix A"});
        m_clock->advance(1000ms); // the first attempt's time-out passes; the second still runs
        resolveNow(service("Korvix A", {QHostAddress("10.0.0.1")}));
        m_clock->advance(500ms);
        QTRY_VERIFY(collect.done());
        QCOMPARE(collect.value().size(), 1);
    }

    void searchThatCannotStartEndsAtOnce() {
        // Set before collect(), so starting the search itself fails.
        m_fake->failsToStart = true;
        Started<Candidates> collect(m_browser->collect());
        QTRY_VERIFY(collect.done()); // the clock has not moved
        QVERIFY(collect.value().isEmpty());
        QCOMPARE(m_fake->stops, 1);
        m_clock->advance(3000ms); // the deadline only stops the browser again
    }

    void searchFailingLaterDeliversWhatWasFound() {
        Started<Candidates> collect(m_browser->collect());
        emit m_fake->serviceFound("Korvix A");
        resolveNow(service("Korvix A", {QHostAddress("10.0.0.1")}));
        m_clock->advance(500ms);
        // A search failure ends the collection at once with what was resolved so far, well before
        // the 3000 ms deadline.
        emit m_fake->searchFailed("daemon went away");
        QTRY_VERIFY(collect.done());
        QCOMPARE(collect.value().size(), 1);
        // Answers after the end are not taken.
        emit m_fake->serviceFound("Korvix B");
        // No resolve is started for Korvix B: once finished, the browser no longer acts on the
        // fake's signals.
        QCOMPARE(m_fake->resolves, QStringList{"Korvix A"});
    }
};

QTEST_GUILESS_MAIN(TestBonjourBrowsing)
#include "tst_bonjourbrowsing.moc"
