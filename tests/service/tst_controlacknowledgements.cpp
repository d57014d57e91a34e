// Acknowledgements matched to the requests that wait for them, held for late waiters and pruned
// once their time is over; on the manual clock.

#include "ManualClock.h"
#include "StartedTask.h"
#include "service/ControlAcknowledgements.h"

#include <QtTest>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Builds an acknowledgement in which only the request id varies, so a test can compare command or
// request id against known values.
KorvixControlAck ackFor(const std::optional<QString>& requestId) {
    KorvixControlAck ack;
    ack.kind = QStringLiteral("ingress.control");
    ack.command = QStringLiteral("stage");
    ack.deviceId = 7;
    ack.source = QStringLiteral("ipad_stage");
    ack.requestId = requestId;
    ack.tsMs = 1;
    return ack;
}

// Starts the wait at once through startTask: `done` then shows whether it ended without
// suspending, and `value` holds the acknowledgement, or is empty on time-out.
std::shared_ptr<StartedTask<std::optional<KorvixControlAck>>>
startWait(ControlAcknowledgements& acks, const QString& requestId,
          std::chrono::milliseconds timeout) {
    return startTask(acks.waitFor(requestId, timeout));
}

} // namespace

// Registers the optional id type so QTest can carry it in a data column and QCOMPARE can print it.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestControlAcknowledgements : public QObject {
    Q_OBJECT
private slots:
    // An acknowledgement delivered before anyone waits is held. The wait that follows takes it
    // without sleeping on the clock (no sleepers), and taking it removes it, so each held
    // acknowledgement satisfies one wait only.
    void anEarlyAcknowledgementIsHeldForTheWaitThatFollows() {
        ManualClock clock;
        ControlAcknowledgements acks(&clock);
        acks.deliver(ackFor(QStringLiteral("qov-1-1")));
        QCOMPARE(acks.heldCount(), 1);

        auto wait = startWait(acks, "qov-1-1", 2s);
        QVERIFY(wait->done); // without suspending
        QCOMPARE(wait->value->requestId, std::optional<QString>("qov-1-1"));
        QCOMPARE(acks.heldCount(), 0);
        QCOMPARE(clock.sleeperCount(), 0);

        // Used up: a second wait for the same id runs to its time-out.
        auto second = startWait(acks, "qov-1-1", 1s);
        // Nothing is held now, so this wait sleeps for its whole 1 s time-out and ends empty
        // exactly when the clock reaches it.
        QVERIFY(!second->done);
        clock.advance(1s);
        QVERIFY(second->done);
        QVERIFY(!second->value);
    }

    // A delivery during the wait resumes it and clears both the pending and the held lists. When
    // the rest of the 2 s time-out (1500 ms) fires later, it must leave the value already given
    // untouched.
    void anAcknowledgementDuringTheWaitResumesItOnce() {
        ManualClock clock;
        ControlAcknowledgements acks(&clock);
        auto wait = startWait(acks, "qov-2-2", 2s);
        QVERIFY(!wait->done);
        QCOMPARE(acks.pendingCount(), 1);
        clock.advance(500ms);
        acks.deliver(ackFor(QStringLiteral("qov-2-2")));
        QVERIFY(wait->done);
        QCOMPARE(wait->value->command, QStringLiteral("stage"));
        QCOMPARE(acks.pendingCount(), 0);
        QCOMPARE(acks.heldCount(), 0);
        clock.advance(1500ms); // the time-out finds nothing to do
        QCOMPARE(wait->value->requestId, std::optional<QString>("qov-2-2"));
    }

    // Trace: the wait times out at 1000 ms, and the acknowledgement arrives at 1200 ms and is
    // held. At 6199 ms it is still held. At 6200 ms, five seconds after delivery, the next wait
    // drops it before looking, so it can no longer satisfy its own id.
    void aLateAcknowledgementIsHeldFiveSecondsThenPruned() {
        ManualClock clock;
        ControlAcknowledgements acks(&clock);
        auto wait = startWait(acks, "qov-3-3", 1s);
        clock.advance(999ms);
        QVERIFY(!wait->done);
        clock.advance(1ms);
        QVERIFY(wait->done);
        QVERIFY(!wait->value);
        QCOMPARE(acks.pendingCount(), 0);

        clock.advance(200ms);
        acks.deliver(ackFor(QStringLiteral("qov-3-3")));
        QCOMPARE(acks.heldCount(), 1);
        clock.advance(4999ms);
        // A wait for an id that is not held, started only to show that pruning happens at wait
        // time; it runs to its own time-out.
        auto early = startWait(acks, "other", 1s);
        QCOMPARE(acks.heldCount(), 1); // not yet expired
        clock.advance(1ms);
        // Nothing prunes by itself; the next wait drops the entry that expires exactly now.
        QCOMPARE(acks.heldCount(), 1);
        auto late = startWait(acks, "qov-3-3", 1s);
        QCOMPARE(acks.heldCount(), 0);
        QVERIFY(!late->done);
        clock.advance(1s);
        QVERIFY(early->done && late->done);
        QVERIFY(!late->value);
    }

    // An id that no pending wait asked for is still held. An acknowledgement with no id is not
    // held, because waitFor always names an id.
    void onlyAcknowledgementsWithARequestIdAreHeld_data() {
        QTest::addColumn<std::optional<QString>>("requestId");
        QTest::addColumn<int>("held");
        QTest::newRow("another client's request") << std::optional<QString>("theirs") << 1;
        QTest::newRow("no request id") << std::optional<QString>() << 0;
    }
    void onlyAcknowledgementsWithARequestIdAreHeld() {
        QFETCH(std::optional<QString>, requestId);
        QFETCH(int, held);
        ManualClock clock;
        ControlAcknowledgements acks(&clock);
        acks.deliver(ackFor(requestId));
        QCOMPARE(acks.heldCount(), held);
    }

    // Ten distinct ids give ten held entries, so delivery neither caps nor merges them at this
    // count.
    void tenAcknowledgementsAreTenHeld() {
        ManualClock clock;
        ControlAcknowledgements acks(&clock);
        for (int i = 0; i < 10; ++i) {
            acks.deliver(ackFor(QStringLiteral("qov-a-%1").arg(i)));
        }
        QCOMPARE(acks.heldCount(), 10);
    }

    // Destroying the acknowledgements under a pending wait does not end the wait early. The wait
    // still ends empty at its own time-out, so it must not rely on the destroyed object when the
    // clock wakes it.
    void waitsOutlastTheAcknowledgements() {
        ManualClock clock;
        auto acks = std::make_unique<ControlAcknowledgements>(&clock);
        auto wait = startWait(*acks, "qov-4-4", 2s);
        acks.reset();
        QVERIFY(!wait->done);
        clock.advance(2s);
        QVERIFY(wait->done);
        QVERIFY(!wait->value);
    }
};

QTEST_GUILESS_MAIN(TestControlAcknowledgements)
#include "tst_controlacknowledgements.moc"
