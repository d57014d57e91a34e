/*
 * Checks UDPKorvixDiscoveryProber: the text format of a reply, the strict parsing of the loopback
 * port setting, the schedule of probe datagrams within the 3 s budget, taking each candidate's
 * host from the reply's sender, and finishing even when every send fails. Each test function gets
 * a new SharedManualClock, and cleanup() advances it 60 s so pending timers fire before it is
 * dropped. Sending and receiving use real loopback sockets through UdpResponder.
 */
#include "discovery/UDPKorvixDiscoveryProber.h"

#include "DiscoveryFakes.h"
#include "DiscoveryTestSupport.h"
#include "ManualClock.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>
#include <functional>

using Candidates = QList<KorvixDiscoveryCandidate>;
using namespace std::chrono_literals;

class TestUdpProbe : public QObject {
    Q_OBJECT

    std::unique_ptr<SharedManualClock> m_clock;

private slots:
    void init() { m_clock = std::make_unique<SharedManualClock>(); }
    void cleanup() {
        m_clock->advance(60s);
        m_clock.reset();
    }

    // A reply must start exactly with "ZUB7-KORVIX" in upper case, followed by a port from 0 to
    // 65535 and a third piece that holds the session. Pieces are split on runs of spaces only. The
    // body must be valid UTF-8, and the sender's host is trimmed and must not be blank.
    void parseReply_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port"); // -1: no candidate
        QTest::addColumn<QString>("sessionId");

        QTest::newRow("plain") << QByteArray("ZUB7-KORVIX 18080 sess-1") << "10.0.0.5" << 18080
                               << "sess-1";
        QTest::newRow("session with spaces and a line feed")
            << QByteArray("ZUB7-KORVIX 18080 desk one 2024\n") << "10.0.0.5" << 18080
            << "desk one 2024";
        // Leading runs of spaces, runs between pieces and trailing spaces all vanish: "a    b   "
        // becomes "a b".
        QTest::newRow("runs of spaces separate like one")
            << QByteArray("ZUB7-KORVIX    18080   a    b   ") << "10.0.0.5" << 18080 << "a b";
        QTest::newRow("tabs stay inside pieces")
            << QByteArray("ZUB7-KORVIX 18080 a\tb") << "10.0.0.5" << 18080 << "a\tb";
        // A third piece holding only a line feed gives an empty session and is accepted. With no
        // third piece at all, as in the next two rows, the reply is rejected.
        QTest::newRow("third piece only a line feed")
            << QByteArray("ZUB7-KORVIX 18080 \n") << "10.0.0.5" << 18080 << "";
        QTest::newRow("prefix and port only")
            << QByteArray("ZUB7-KORVIX 18080") << "10.0.0.5" << -1 << "";
        QTest::newRow("prefix and port with line feed")
            << QByteArray("ZUB7-KORVIX 18080\n") << "10.0.0.5" << -1 << "";
        QTest::newRow("port 99999") << QByteArray("ZUB7-KORVIX 99999 s") << "10.0.0.5" << -1 << "";
        QTest::newRow("port 65536") << QByteArray("ZUB7-KORVIX 65536 s") << "10.0.0.5" << -1 << "";
        QTest::newRow("port 65535")
            << QByteArray("ZUB7-KORVIX 65535 s") << "10.0.0.5" << 65535 << "s";
        QTest::newRow("port 0") << QByteArray("ZUB7-KORVIX 0 s") << "10.0.0.5" << 0 << "s";
        QTest::newRow("port a word") << QByteArray("ZUB7-KORVIX http s") << "10.0.0.5" << -1 << "";
        QTest::newRow("negative port") << QByteArray("ZUB7-KORVIX -1 s") << "10.0.0.5" << -1 << "";
        // A leading plus sign is accepted before digits ("+8080" gives 8080), but a plus sign
        // alone is not a number.
        QTest::newRow("plus sign and digits")
            << QByteArray("ZUB7-KORVIX +8080 s") << "10.0.0.5" << 8080 << "s";
        QTest::newRow("plus sign alone") << QByteArray("ZUB7-KORVIX + s") << "10.0.0.5" << -1 << "";
        QTest::newRow("lower-case prefix")
            << QByteArray("zub7-korvix 18080 s") << "10.0.0.5" << -1 << "";
        // The prefix is matched as leading text, so "ZUB7-KORVIXES" still passes.
        QTest::newRow("prefix followed by letters")
            << QByteArray("ZUB7-KORVIXES 18080 s") << "10.0.0.5" << 18080 << "s";
        // The body's start is not trimmed, so a leading space fails the prefix match.
        QTest::newRow("leading space")
            << QByteArray(" ZUB7-KORVIX 18080 s") << "10.0.0.5" << -1 << "";
        QTest::newRow("not UTF-8")
            << QByteArray("ZUB7-KORVIX 18080 \xff\xfe") << "10.0.0.5" << -1 << "";
        QTest::newRow("host is trimmed") << QByteArray("ZUB7-KORVIX 18080 s") << " 10.0.0.5\n"
                                         << 18080 << "s";
        QTest::newRow("blank host") << QByteArray("ZUB7-KORVIX 18080 s") << " \n" << -1 << "";
    }
    void parseReply() {
        QFETCH(QByteArray, body);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, sessionId);
        const auto c = UDPKorvixDiscoveryProber::parseReply(body, host);
        // A port of -1 marks the rows where no candidate is expected.
        QCOMPARE(c.has_value(), port >= 0);
        if (c) {
            // Candidates from UDP carry no display name, only the host, the port and the session.
            QCOMPARE(*c, candidate("10.0.0.5", quint16(port), KorvixDiscoverySource::udpProbe, "",
                                   sessionId));
        }
    }

    // The developer's switch sends the probe to one port of 127.0.0.1, never anywhere else.
    void loopbackTargetTakesOnlyAPort_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port"); // 0: no target
        // Only unsigned decimal text from 1 to 65535 is accepted. A sign, a space, an address or
        // nine characters are all refused, even where the value would be 40123.
        QTest::newRow("port") << "40123" << 40123;
        QTest::newRow("lowest") << "1" << 1;
        QTest::newRow("highest") << "65535" << 65535;
        QTest::newRow("too high") << "65536" << 0;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("unset") << "" << 0;
        QTest::newRow("signed") << "+40123" << 0;
        QTest::newRow("an address") << "192.168.1.255:18081" << 0;
        QTest::newRow("broadcast word") << "broadcast" << 0;
        QTest::newRow("spaces") << " 40123" << 0;
        QTest::newRow("long") << "000040123" << 0;
    }

    void loopbackTargetTakesOnlyAPort() {
        QFETCH(QString, text);
        QFETCH(int, port);
        const auto target = UDPKorvixDiscoveryProber::loopbackTarget(text);
        if (port == 0) {
            QVERIFY(!target);
            return;
        }
        QVERIFY(target);
        QCOMPARE(target->address, QHostAddress(QHostAddress::LocalHost));
        QVERIFY(target->address.isLoopback());
        QCOMPARE(int(target->port), port);
    }

    // Timeline: the first probe goes out at once, the second at 500 ms and the third at 1000 ms.
    // The steps 499 + 1 + 500 + 1999 reach 2999 ms, when collect is still open, and 1 ms more ends
    // it at exactly 3 s.
    void probesAreSentHalfASecondApart() {
        UdpResponder responder;
        UDPKorvixDiscoveryProber prober(responder.target());
        Started<Candidates> collect(prober.collect(3.0));
        QTRY_COMPARE(responder.probes.size(), 1);
        m_clock->advance(499ms);
        QTest::qWait(5);
        QCOMPARE(responder.probes.size(), 1);
        m_clock->advance(1ms);
        QTRY_COMPARE(responder.probes.size(), 2);
        m_clock->advance(500ms);
        QTRY_COMPARE(responder.probes.size(), 3);
        for (const QByteArray& probe : std::as_const(responder.probes)) {
            QCOMPARE(probe, QByteArray("QJX1KORVIX_PROBE\n"));
        }
        // 17 bytes: sixteen characters and a line feed.
        QCOMPARE(probe_size(), 17);
        m_clock->advance(1999ms);
        QTest::qWait(5);
        QVERIFY(!collect.done()); // the budget runs from the start, 3 s
        m_clock->advance(1ms);
        QTRY_VERIFY(collect.done());
        QVERIFY(collect.value().isEmpty());
        // No fourth probe is sent after the three.
        QCOMPARE(responder.probes.size(), 3);
    }

    // The probe goes to one address (the broadcast address in the app) and is answered by many
    // hosts: each reply's host is the address it came from, never the probe's destination.
    void eachReplyIsTakenFromItsSender() {
        UdpResponder responder;
        QUdpSocket* hostA = responder.hostAt("127.0.0.2");
        QUdpSocket* hostB = responder.hostAt("127.0.0.3");
        if (!hostA || !hostB) {
            QSKIP("this system routes only 127.0.0.1 to loopback");
        }
        // Each probe index gives hostA a different session, yet one candidate per sender is
        // expected, and the kept one carries index 2.
        responder.answer = [&](int index, const QHostAddress& to, quint16 port) {
            hostA->writeDatagram(
                QByteArray("ZUB7-KORVIX 18080 session-a-") + QByteArray::number(index), to, port);
            hostB->writeDatagram("ZUB7-KORVIX 18090 session b\n", to, port);
            hostB->writeDatagram("HELLO 1 2 3", to, port);         // not a reply
            hostA->writeDatagram("zub7-korvix 1 bogus", to, port); // not a reply either
        };
        UDPKorvixDiscoveryProber prober(responder.target());
        Started<Candidates> collect(prober.collect(3.0));
        m_clock->advance(500ms);
        m_clock->advance(500ms);
        QTRY_COMPARE(responder.probes.size(), 3);
        QTest::qWait(20); // the replies travel
        m_clock->advance(2000ms);
        QTRY_VERIFY(collect.done());
        // The replies arrive in no fixed order, so the result is sorted before it is compared.
        QCOMPARE(
            sortedById(collect.value()),
            (Candidates{
                candidate("127.0.0.2", 18080, KorvixDiscoverySource::udpProbe, "", "session-a-2"),
                candidate("127.0.0.3", 18090, KorvixDiscoverySource::udpProbe, "", "session b")}));
    }

    void failedSendsAreLoggedAndTheProbeStillEnds() {
        // Debug lines, which these are, are off unless asked for.
        QLoggingCategory::setFilterRules(QStringLiteral("com.zub.korvix.vantaline.*.debug=true"));
        // The guard resets the rules even if a check returns early.
        const auto restoreRules = qScopeGuard([] { QLoggingCategory::setFilterRules({}); });
        UDPKorvixDiscoveryProber prober({QHostAddress::LocalHost, 0}); // no datagram can go there
        // One debug line is expected for each probe sent.
        for (int i = 0; i < UDPKorvixDiscoveryProber::probeCount; ++i) {
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^udp probe send failed: .+"));
        }
        Started<Candidates> collect(prober.collect(3.0));
        // Even with every send failing, collect still ends when the 3 s budget runs out, and gives
        // an empty list.
        m_clock->advance(3000ms);
        QTRY_VERIFY(collect.done());
        QVERIFY(collect.value().isEmpty());
    }

private:
    static int probe_size() { return int(UDPKorvixDiscoveryProber::udpProbePayload().size()); }
};

QTEST_GUILESS_MAIN(TestUdpProbe)
#include "tst_udpprobe.moc"
