// A whole search over the live sources: a stand-in DNS-SD browser, the UDP probe aimed at a
// loopback responder, and the HTTP probe asking a loopback Korvix.

#include "discovery/KorvixLANDiscovery.h"
#include "discovery/LiveKorvixDiscoveryTransport.h"

#include "DiscoveryFakes.h"
#include "DiscoveryTestSupport.h"
#include "ManualClock.h"
#include "TestEnvironment.h"

#include <QtTest>

using Candidates = QList<KorvixDiscoveryCandidate>;
using Source = KorvixDiscoverySource;
using namespace std::chrono_literals;

class TestLiveDiscovery : public QObject {
    Q_OBJECT

private slots:
    void searchMergesAndRanksTheThreeSources() {
        TestEnvironment env;
        SharedManualClock clock;

        UdpResponder udp;
        QUdpSocket* desk = udp.hostAt("127.0.0.2");
        if (!desk) {
            QSKIP("this system routes only 127.0.0.1 to loopback");
        }
        udp.answer = [desk](int, const QHostAddress& to, quint16 port) {
            desk->writeDatagram("ZUB7-KORVIX 18080 session-7\n", to, port);
        };
        DiscoveryHttpResponder http(200,
                                    "{\"kind\":\"korvix.discovery\",\"api_version\":\"v1.1\"}");

        LiveKorvixDiscoveryTransport::Options options;
        options.makeBonjourBrowser = [] {
            auto browser = std::make_unique<FakeBonjourServiceBrowser>();
            // The advertised service has the same address and port as the UDP answer. The expected
            // result merges the two into one candidate with source both: the display name and api
            // version come from the TXT entries, and the session comes from the UDP reply.
            browser->advertised = {
                BonjourResolvedService{"Korvix Desk 7",
                                       "desk7.local.",
                                       18080,
                                       {QHostAddress("127.0.0.2")},
                                       {"display_name=Desk 7", "api_version=v1"}}};
            return browser;
        };
        options.udpTarget = udp.target();
        options.httpEndpoints = QList{http.endpoint()};
        KorvixLANDiscovery discovery(std::make_shared<LiveKorvixDiscoveryTransport>(options));

        Started<KorvixDiscoveryOutcome> search(discovery.discover(false));
        QTRY_COMPARE(udp.probes.size(), 1);
        QTRY_COMPARE(http.requests().size(), 1);
        // Two half-second steps bring out the second and third UDP probes.
        clock.advance(500ms);
        clock.advance(500ms);
        QTRY_COMPARE(udp.probes.size(), 3);
        QTest::qWait(20);      // the replies travel
        // This step completes 3 s from the start.
        clock.advance(2000ms); // the Bonjour and UDP budgets run out
        QTRY_VERIFY(search.done());
        QVERIFY(search.value().ok());
        // The merged desk candidate is expected ahead of the HTTP one.
        QCOMPARE(
            search.value().candidates,
            (Candidates{candidate("127.0.0.2", 18080, Source::both, "Desk 7", "session-7", "v1"),
                        candidate("127.0.0.1", http.endpoint().port, Source::httpProbe, "v1.1",
                                  "korvix.discovery", "v1.1")}));
        // Lets every outstanding time-out fire before the clock and the environment go out of
        // scope.
        clock.advance(60s);
    }
};

QTEST_GUILESS_MAIN(TestLiveDiscovery)
#include "tst_livediscovery.moc"
