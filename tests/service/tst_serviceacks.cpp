// Acknowledgement frames matched to the requests that wait for them, held for late waiters,
// and each followed by a status refresh of its own.

#include "ServiceHarness.h"
#include "StatusFixtures.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

const QString statusPath = QStringLiteral("/v1/control/status");

Json ackFor(const std::optional<QString>& requestId) {
    ControlAckFixture ack;
    ack.command = QStringLiteral("stage");
    ack.deviceId = 7;
    ack.requestId = requestId;
    ack.tsMs = 1;
    return ack.toJson();
}

} // namespace

class TestServiceAcks : public QObject {
    Q_OBJECT
private slots:
    void init() {
        h = std::make_unique<ServiceHarness>();
        QVERIFY(h->startConnected());
    }
    void cleanup() { h.reset(); }

    void anEarlyAcknowledgementIsHeldForTheWaitThatFollows() {
        const qsizetype gets = h->peer.requests(statusPath).size();
        h->peer.sendControlAck(ackFor(QStringLiteral("qov-1-1")));
        QTRY_COMPARE(ZubKorvixServiceProbe::heldAckCount(*h->service), 1);
        QCOMPARE(h->log.count(QStringLiteral(
                     "control ack command=stage device=7 source=ipad_stage request=qov-1-1")),
                 1);
        QVERIFY(h->waitForRequests(statusPath, int(gets) + 1));

        auto wait = startTask(ZubKorvixServiceProbe::waitForControlAck(*h->service, "qov-1-1", 2s));
        QVERIFY(wait->done); // without suspending
        QCOMPARE(wait->value->requestId, std::optional<QString>("qov-1-1"));
        QCOMPARE(ZubKorvixServiceProbe::heldAckCount(*h->service), 0);

        // Used up: a second wait for the same id runs to its time-out.
        auto second =
            startTask(ZubKorvixServiceProbe::waitForControlAck(*h->service, "qov-1-1", 1s));
        QVERIFY(!second->done);
        h->clock.advance(1s);
        QVERIFY(second->done);
        QVERIFY(!second->value);
    }

    void anAcknowledgementDuringTheWaitResumesItOnce() {
        auto wait = startTask(ZubKorvixServiceProbe::waitForControlAck(*h->service, "qov-2-2", 2s));
        QVERIFY(!wait->done);
        QCOMPARE(ZubKorvixServiceProbe::pendingAckCount(*h->service), 1);
        h->clock.advance(500ms);
        h->peer.sendControlAck(ackFor(QStringLiteral("qov-2-2")));
        QTRY_VERIFY(wait->done);
        QCOMPARE(wait->value->command, QStringLiteral("stage"));
        QCOMPARE(ZubKorvixServiceProbe::pendingAckCount(*h->service), 0);
        QCOMPARE(ZubKorvixServiceProbe::heldAckCount(*h->service), 0);
        h->clock.advance(1500ms); // the time-out finds nothing to do
        QCOMPARE(wait->value->requestId, std::optional<QString>("qov-2-2"));
    }

    void aLateAcknowledgementIsHeldFiveSecondsThenPruned() {
        auto wait = startTask(ZubKorvixServiceProbe::waitForControlAck(*h->service, "qov-3-3", 1s));
        h->clock.advance(999ms);
        QVERIFY(!wait->done);
        h->clock.advance(1ms);
        QVERIFY(wait->done);
        QVERIFY(!wait->value);
        QCOMPARE(ZubKorvixServiceProbe::pendingAckCount(*h->service), 0);

        h->clock.advance(200ms);
        h->peer.sendControlAck(ackFor(QStringLiteral("qov-3-3")));
        QTRY_COMPARE(ZubKorvixServiceProbe::heldAckCount(*h->service), 1);
        h->clock.advance(4999ms);
        auto early = startTask(ZubKorvixServiceProbe::waitForControlAck(*h->service, "other", 1s));
        QCOMPARE(ZubKorvixServiceProbe::heldAckCount(*h->service), 1); // not yet expired
        h->clock.advance(1ms);
        // Nothing prunes by itself; the next wait drops the entry that expires exactly now.
        QCOMPARE(ZubKorvixServiceProbe::heldAckCount(*h->service), 1);
        auto late = startTask(ZubKorvixServiceProbe::waitForControlAck(*h->service, "qov-3-3", 1s));
        QCOMPARE(ZubKorvixServiceProbe::heldAckCount(*h->service), 0);
        QVERIFY(!late->done);
        h->clock.advance(1s);
        QVERIFY(early->done && late->done);
        QVERIFY(!late->value);
    }

    void everyControlFrameRefreshesTheStatusOnItsOwn_data() {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("logged");
        QTest::newRow("another client's request")
            << QString::fromUtf8(fixtureBytes(ackFor(QStringLiteral("theirs"))))
            << "control ack command=stage device=7 source=ipad_stage request=theirs";
        QTest::newRow("no request id") << QString::fromUtf8(fixtureBytes(ackFor(std::nullopt)))
                                       << "control ack command=stage device=7 source=ipad_stage "
                                          "request=none";
        QTest::newRow("unreadable acknowledgement")
            << "{\"kind\": \"ingress.control\", \"ts_ms\": \"soon\"}"
            << "";
    }
    void everyControlFrameRefreshesTheStatusOnItsOwn() {
        QFETCH(QString, frame);
        QFETCH(QString, logged);
        const qsizetype gets = h->peer.requests(statusPath).size();
        h->peer.sendText(korvixpath::statusStream, frame);
        QVERIFY(h->waitForRequests(statusPath, int(gets) + 1));
        ServiceHarness::settle();
        QCOMPARE(h->peer.requests(statusPath).size(), gets + 1);
        QCOMPARE(h->log.count(QStringLiteral("control ack ")), logged.isEmpty() ? 0 : 1);
        if (!logged.isEmpty()) {
            QCOMPARE(h->log.count(logged), 1);
        }
        QCOMPARE(ZubKorvixServiceProbe::heldAckCount(*h->service),
                 frame.contains("theirs") ? 1 : 0);
        QCOMPARE(h->state(), ConnectionState::Kind::connected);
    }

    void tenAcknowledgementsMakeTenRequests() {
        const qsizetype gets = h->peer.requests(statusPath).size();
        for (int i = 0; i < 10; ++i) {
            h->peer.sendControlAck(ackFor(QStringLiteral("qov-a-%1").arg(i)));
        }
        QVERIFY(h->waitForRequests(statusPath, int(gets) + 10));
        QTRY_COMPARE(ZubKorvixServiceProbe::heldAckCount(*h->service), 10);
    }

    void waitsOutlastTheStream() {
        auto wait = startTask(ZubKorvixServiceProbe::waitForControlAck(*h->service, "qov-4-4", 2s));
        h->service->stop();
        ServiceHarness::settle();
        QVERIFY(!wait->done);
        h->clock.advance(2s);
        QVERIFY(wait->done);
        QVERIFY(!wait->value);
    }

private:
    std::unique_ptr<ServiceHarness> h;
};

QTEST_GUILESS_MAIN(TestServiceAcks)
#include "tst_serviceacks.moc"
