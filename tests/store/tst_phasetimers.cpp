/*
 * Tests for `PhaseTimerStore`, which keeps per-phase end times keyed by participant id and also
 * sets each participant's `phaseEnteredAtMs`. A `Fixture` holds a `ManualClock` fixed at `now`, a
 * store that reads that clock, and the participants it owns. In every case checked, an
 * anticipation or cooldown end is its start plus two minutes. The tests cover starting and
 * clearing timers, phase-change handling, applying start times from korvix, moving ids, bulk sync,
 * entry ordering, expiry and remaining seconds.
 */
#include "ManualClock.h"
#include "StoreTesting.h"
#include "store/Participant.h"
#include "store/PhaseTimerStore.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

using OptionalInt = std::optional<qint64>;

namespace {

// Milliseconds since the epoch, far from the small start times such as 1000 used below, so each
// row can tell a clock-based start from a given one.
constexpr qint64 now = 1'700'000'000'000;
// Every expected end time below is a start time plus this two-minute span.
constexpr qint64 minutes2 = 120000;

struct Fixture {
    ManualClock clock{now};
    PhaseTimerStore timers{&clock};
    // The `unique_ptr`s keep each Participant at a stable address while the store and the tests
    // hold raw pointers.
    std::vector<std::unique_ptr<Participant>> owned;

    Participant* add(const QString& name, Phase phase) {
        owned.push_back(std::make_unique<Participant>(QUuid::createUuid(), name,
                                                      Participant::blue(), std::nullopt));
        owned.back()->setPhase(phase);
        return owned.back().get();
    }
    // Gives the end time stored for this participant's id in the given phase, empty when there is
    // none.
    OptionalInt end(Phase phase, const Participant* p) const {
        return timerEnd(timers, phase, p->id());
    }
};

} // namespace

class TestPhaseTimers : public QObject {
    Q_OBJECT
private slots:
    // With the flag set, `startTimer` replaces the end with start + 2 min and sets the entered
    // time to the start. With the flag clear, only the entered time moves (to 9000), and the end
    // stays at 5000 + 2 min.
    void startTimerReplaces() {
        Fixture f;
        Participant* p = f.add("Ada", Phase::cooldown);
        f.timers.startTimer(p, Phase::cooldown, 1000, true);
        QCOMPARE(f.end(Phase::cooldown, p), OptionalInt(1000 + minutes2));
        QCOMPARE(p->phaseEnteredAtMs(), OptionalInt(1000));
        f.timers.startTimer(p, Phase::cooldown, 5000, true);
        QCOMPARE(f.end(Phase::cooldown, p), OptionalInt(5000 + minutes2));
        QCOMPARE(p->phaseEnteredAtMs(), OptionalInt(5000));
        f.timers.startTimer(p, Phase::cooldown, 9000, false);
        QCOMPARE(f.end(Phase::cooldown, p), OptionalInt(5000 + minutes2));
        QCOMPARE(p->phaseEnteredAtMs(), OptionalInt(9000));
    }

    // `clearTimer` removes only this participant's end for that phase. The entered time is cleared
    // only when the participant is no longer in that phase; otherwise it keeps 1000.
    void clearTimer_data() {
        QTest::addColumn<Phase>("phaseNow");
        QTest::addColumn<OptionalInt>("enteredAfter");
        QTest::newRow("still in the phase") << Phase::anticipation << OptionalInt(1000);
        QTest::newRow("moved on") << Phase::cooldown << OptionalInt();
    }
    void clearTimer() {
        QFETCH(Phase, phaseNow);
        QFETCH(OptionalInt, enteredAfter);
        Fixture f;
        Participant* p = f.add("Ada", Phase::anticipation);
        Participant* other = f.add("Bea", Phase::anticipation);
        f.timers.startTimer(p, Phase::anticipation, 1000, true);
        f.timers.startTimer(other, Phase::anticipation, 2000, true);
        p->setPhase(phaseNow);
        f.timers.clearTimer(p, Phase::anticipation);
        QVERIFY(!f.end(Phase::anticipation, p));
        QCOMPARE(f.end(Phase::anticipation, other), OptionalInt(2000 + minutes2));
        QCOMPARE(p->phaseEnteredAtMs(), enteredAfter);
    }

    // `handlePhaseChange` cases. Entering anticipation restarts its end from the clock's now and
    // sets the entered time to now.
    void handlePhaseChange_data() {
        QTest::addColumn<Phase>("from");
        QTest::addColumn<Phase>("to");
        QTest::addColumn<OptionalInt>("recoveryStart");
        QTest::addColumn<OptionalInt>("anticipationEnd");
        QTest::addColumn<OptionalInt>("cooldownEnd");
        QTest::addColumn<OptionalInt>("entered");
        const OptionalInt none;
        // Before each row: an anticipation end at 1000 + 2 min, a cooldown end at 2000 + 2 min.
        QTest::newRow("into anticipation")
            << Phase::onboarding << Phase::anticipation << none << OptionalInt(now + minutes2)
            << OptionalInt(2000 + minutes2) << OptionalInt(now);
        // Entering cooldown keeps the existing cooldown end. The entered time becomes the recovery
        // start when one is set and is cleared otherwise.
        QTest::newRow("onboarding to cooldown, no recovery start")
            << Phase::onboarding << Phase::cooldown << none << OptionalInt(1000 + minutes2)
            << OptionalInt(2000 + minutes2) << none;
        QTest::newRow("onboarding to cooldown, recovery started")
            << Phase::onboarding << Phase::cooldown << OptionalInt(3000)
            << OptionalInt(1000 + minutes2) << OptionalInt(2000 + minutes2) << OptionalInt(3000);
        // Leaving a phase drops that phase's end: leaving cooldown removes the cooldown end and
        // clears the entered time, and leaving anticipation removes the anticipation end.
        QTest::newRow("cooldown to offboarding")
            << Phase::cooldown << Phase::offboarding << OptionalInt(3000)
            << OptionalInt(1000 + minutes2) << none << none;
        QTest::newRow("anticipation to cooldown")
            << Phase::anticipation << Phase::cooldown << OptionalInt(3000) << none
            << OptionalInt(2000 + minutes2) << OptionalInt(3000);
        QTest::newRow("cooldown to anticipation") << Phase::cooldown << Phase::anticipation << none
                                                  << OptionalInt(now + minutes2) << none << none;
        // When `from` equals `to`, both ends are kept and the entered time stays at 2000, the
        // value set by the cooldown `startTimer`.
        QTest::newRow("same phase")
            << Phase::cooldown << Phase::cooldown << none << OptionalInt(1000 + minutes2)
            << OptionalInt(2000 + minutes2) << OptionalInt(2000);
    }
    // `setPhase` runs before `handlePhaseChange`, so the store sees the participant already in the
    // new phase.
    void handlePhaseChange() {
        QFETCH(Phase, from);
        QFETCH(Phase, to);
        QFETCH(OptionalInt, recoveryStart);
        QFETCH(OptionalInt, anticipationEnd);
        QFETCH(OptionalInt, cooldownEnd);
        QFETCH(OptionalInt, entered);
        Fixture f;
        Participant* p = f.add("Ada", from);
        // Both timers are started so each row can show which end survives. The second start leaves
        // the entered time at 2000.
        f.timers.startTimer(p, Phase::anticipation, 1000, true);
        f.timers.startTimer(p, Phase::cooldown, 2000, true);
        p->setRecoveryTimerStartedAtMs(recoveryStart);
        p->setPhase(to);
        f.timers.handlePhaseChange(p, from, to);
        QCOMPARE(f.end(Phase::anticipation, p), anticipationEnd);
        QCOMPARE(f.end(Phase::cooldown, p), cooldownEnd);
        QCOMPARE(p->phaseEnteredAtMs(), entered);
    }

    // `applyKorvixTimer` cases. Anticipation starts from the host's `startedAt`, else the current
    // entered time, else the clock's now; the end is that start + 2 min and the entered time is
    // set to it. An existing cooldown end is left alone.
    void applyKorvixTimer_data() {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<OptionalInt>("startedAt");
        QTest::addColumn<OptionalInt>("enteredBefore");
        QTest::addColumn<OptionalInt>("recoveryStart");
        QTest::addColumn<OptionalInt>("anticipationEnd");
        QTest::addColumn<OptionalInt>("cooldownEnd");
        QTest::addColumn<OptionalInt>("entered");
        const OptionalInt none;
        // Before each row: a cooldown end at 500 + 2 min.
        QTest::newRow("anticipation from the host's instant")
            << Phase::anticipation << OptionalInt(4000) << OptionalInt(1000) << none
            << OptionalInt(4000 + minutes2) << OptionalInt(500 + minutes2) << OptionalInt(4000);
        QTest::newRow("anticipation from the phase start")
            << Phase::anticipation << none << OptionalInt(1000) << none
            << OptionalInt(1000 + minutes2) << OptionalInt(500 + minutes2) << OptionalInt(1000);
        QTest::newRow("anticipation from now")
            << Phase::anticipation << none << none << none << OptionalInt(now + minutes2)
            << OptionalInt(500 + minutes2) << OptionalInt(now);
        // Cooldown ignores `startedAt` and restarts from the recovery start (3000), which also
        // becomes the entered time.
        QTest::newRow("cooldown from the recovery start")
            << Phase::cooldown << OptionalInt(4000) << none << OptionalInt(3000) << none
            << OptionalInt(3000 + minutes2) << OptionalInt(3000);
        // Without a recovery start, the earlier cooldown end (500 + 2 min) and the entered time
        // (700) are both left as they were.
        QTest::newRow("cooldown without recovery start keeps its end")
            << Phase::cooldown << OptionalInt(4000) << OptionalInt(700) << none << none
            << OptionalInt(500 + minutes2) << OptionalInt(700);
        // Presentation removes both phase ends and clears the entered time.
        QTest::newRow("presentation clears both")
            << Phase::presentation << OptionalInt(4000) << OptionalInt(700) << none << none << none
            << none;
    }
    void applyKorvixTimer() {
        QFETCH(Phase, phase);
        QFETCH(OptionalInt, startedAt);
        QFETCH(OptionalInt, enteredBefore);
        QFETCH(OptionalInt, recoveryStart);
        QFETCH(OptionalInt, anticipationEnd);
        QFETCH(OptionalInt, cooldownEnd);
        QFETCH(OptionalInt, entered);
        Fixture f;
        // The participant starts in cooldown so the cooldown end at 500 + 2 min exists. Its phase
        // and stored times are then overwritten for each row before the call.
        Participant* p = f.add("Ada", Phase::cooldown);
        f.timers.startTimer(p, Phase::cooldown, 500, true);
        p->setPhase(phase);
        p->setPhaseEnteredAtMs(enteredBefore);
        p->setRecoveryTimerStartedAtMs(recoveryStart);
        f.timers.applyKorvixTimer(p, phase, startedAt);
        QCOMPARE(f.end(Phase::anticipation, p), anticipationEnd);
        QCOMPARE(f.end(Phase::cooldown, p), cooldownEnd);
        QCOMPARE(p->phaseEnteredAtMs(), entered);
    }

    // `moveTimers` re-keys each end time from the old id to the new one in every phase. Where the
    // new id already has an end, that end is kept and the old one is dropped. Moving an id onto
    // itself changes nothing.
    void moveTimers() {
        Fixture f;
        Participant* p = f.add("Ada", Phase::cooldown);
        const QUuid oldId = p->id();
        const QUuid newId = QUuid::createUuid();
        const QUuid otherId = QUuid::createUuid();
        PhaseTimerStore::EndTimes times;
        times[Phase::anticipation] = {{oldId, 10}, {otherId, 30}};
        times[Phase::cooldown] = {{oldId, 20}, {newId, 99}};
        f.timers.setEndTimesByPhaseAndParticipant(times);
        f.timers.moveTimers(oldId, newId);
        PhaseTimerStore::EndTimes expected;
        expected[Phase::anticipation] = {{newId, 10}, {otherId, 30}};
        expected[Phase::cooldown] = {{newId, 99}}; // the new id's own end time stays
        QCOMPARE(f.timers.endTimesByPhaseAndParticipant(), expected);
        f.timers.moveTimers(newId, newId);
        QCOMPARE(f.timers.endTimesByPhaseAndParticipant(), expected);
    }

    // The setter compares the incoming map with the stored one and emits only when they differ.
    void settingEqualEndTimesAnnouncesNothing() {
        Fixture f;
        QSignalSpy changes(&f.timers, &PhaseTimerStore::endTimesByPhaseAndParticipantChanged);
        PhaseTimerStore::EndTimes times;
        times[Phase::cooldown] = {{QUuid::createUuid(), 5}};
        f.timers.setEndTimesByPhaseAndParticipant(times);
        QCOMPARE(changes.size(), 1);
        f.timers.setEndTimesByPhaseAndParticipant(times);
        QCOMPARE(changes.size(), 1);
        f.timers.syncTimers(Phase::cooldown, {});
        QCOMPARE(changes.size(), 2); // operations announce even when nothing differs
    }

    // `syncTimers` keeps the ends of participants still in the phase and drops those of
    // participants who left it. Missing anticipation ends are created from the entered time or the
    // clock's now. Missing cooldown ends are created only from a recovery start, which also
    // becomes the entered time.
    void syncTimers() {
        Fixture f;
        Participant* kept = f.add("kept", Phase::anticipation);
        Participant* left = f.add("left", Phase::anticipation);
        Participant* fresh = f.add("fresh", Phase::anticipation);
        Participant* restored = f.add("restored", Phase::anticipation);
        Participant* recovering = f.add("recovering", Phase::cooldown);
        Participant* waiting = f.add("waiting", Phase::cooldown);
        f.timers.startTimer(kept, Phase::anticipation, 1000, true);
        f.timers.startTimer(left, Phase::anticipation, 2000, true);
        kept->setPhaseEnteredAtMs(1500); // a kept end time is not touched, nor its start
        left->setPhase(Phase::presentation);
        restored->setPhaseEnteredAtMs(3000);
        recovering->setRecoveryTimerStartedAtMs(4000);
        waiting->setPhaseEnteredAtMs(9);
        const QList<Participant*> all{kept, left, fresh, restored, recovering, waiting};

        f.timers.syncTimers(Phase::anticipation, all);
        f.timers.syncTimers(Phase::cooldown, all);
        QCOMPARE(f.end(Phase::anticipation, kept), OptionalInt(1000 + minutes2));
        QCOMPARE(kept->phaseEnteredAtMs(), OptionalInt(1500));
        // `left` is now in presentation, so its anticipation end is removed.
        QVERIFY(!f.end(Phase::anticipation, left));
        // `fresh` had no entered time, so its start and entered time both come from the clock's
        // now.
        QCOMPARE(f.end(Phase::anticipation, fresh), OptionalInt(now + minutes2));
        QCOMPARE(fresh->phaseEnteredAtMs(), OptionalInt(now));
        // `restored` had an entered time of 3000, so its new end is built from that.
        QCOMPARE(f.end(Phase::anticipation, restored), OptionalInt(3000 + minutes2));
        QCOMPARE(f.end(Phase::cooldown, recovering), OptionalInt(4000 + minutes2));
        QCOMPARE(recovering->phaseEnteredAtMs(), OptionalInt(4000));
        // `waiting` has an entered time but no recovery start, so it gets no cooldown end and its
        // entered time of 9 is cleared.
        QVERIFY(!f.end(Phase::cooldown, waiting));
        QVERIFY(!waiting->phaseEnteredAtMs());

        // A participant no longer in the list loses its end time.
        f.timers.syncTimers(Phase::anticipation, {fresh});
        QVERIFY(!f.end(Phase::anticipation, kept));
        QVERIFY(f.end(Phase::anticipation, fresh));
    }

    // `timerEntries` lists only participants currently in the phase that have an end, so
    // `elsewhere` is left out. They are sorted by end time, then by queue position with unqueued
    // last, then by name ignoring case. Because of the case-insensitive comparison, "anna" comes
    // before "Bob".
    void entriesOrder() {
        Fixture f;
        Participant* bob = f.add("Bob", Phase::cooldown);
        Participant* anna = f.add("anna", Phase::cooldown);
        Participant* unqueued = f.add("Aaron", Phase::cooldown);
        Participant* second = f.add("Zed", Phase::cooldown);
        Participant* earliest = f.add("Zoe", Phase::cooldown);
        Participant* elsewhere = f.add("Al", Phase::offboarding);
        bob->setQueuePosition(1);
        anna->setQueuePosition(1);
        second->setQueuePosition(2);
        earliest->setQueuePosition(9);
        for (Participant* p : {bob, anna, unqueued, second}) {
            f.timers.startTimer(p, Phase::cooldown, 5000, true);
        }
        f.timers.startTimer(earliest, Phase::cooldown, 4000, true);
        f.timers.startTimer(elsewhere, Phase::cooldown, 1000, true);
        const QList<Participant*> all{bob, anna, unqueued, second, earliest, elsewhere};
        QList<Participant*> order;
        for (const auto& entry : f.timers.timerEntries(Phase::cooldown, all)) {
            order.append(entry.participant);
        }
        QCOMPARE(order, (QList<Participant*>{earliest, anna, bob, second, unqueued}));
    }

    // A participant counts as expired once the time reaches its end exactly; one millisecond
    // earlier gives `nullptr`. `b` ends first, so it is returned. A phase with no timers gives
    // `nullptr`.
    void firstExpired() {
        Fixture f;
        Participant* a = f.add("a", Phase::cooldown);
        Participant* b = f.add("b", Phase::cooldown);
        f.timers.startTimer(a, Phase::cooldown, 2000, true);
        f.timers.startTimer(b, Phase::cooldown, 1000, true);
        const QList<Participant*> all{a, b};
        QCOMPARE(f.timers.firstExpiredParticipant(Phase::cooldown, all, 1000 + minutes2 - 1),
                 nullptr);
        QCOMPARE(f.timers.firstExpiredParticipant(Phase::cooldown, all, 1000 + minutes2), b);
        QCOMPARE(f.timers.firstExpiredParticipant(Phase::anticipation, all, now), nullptr);
        // Without a time: the clock's now.
        f.clock.setNowMs(1000 + minutes2 - 1);
        QCOMPARE(f.timers.firstExpiredParticipant(Phase::cooldown, all), nullptr);
        f.clock.advance(std::chrono::milliseconds(1));
        QCOMPARE(f.timers.firstExpiredParticipant(Phase::cooldown, all), b);
    }

    // Remaining time is rounded up to whole seconds: 119999 ms gives 120. An end at or before now
    // gives 0.
    void remainingSeconds_data() {
        QTest::addColumn<qint64>("aheadMs");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("120 s") << qint64(120000) << qint64(120);
        QTest::newRow("1 ms under 120 s") << qint64(119999) << qint64(120);
        QTest::newRow("119 s") << qint64(119000) << qint64(119);
        QTest::newRow("1 ms") << qint64(1) << qint64(1);
        QTest::newRow("now") << qint64(0) << qint64(0);
        QTest::newRow("past") << qint64(-5000) << qint64(0);
    }
    void remainingSeconds() {
        QFETCH(qint64, aheadMs);
        QFETCH(qint64, seconds);
        Fixture f;
        Participant* p = f.add("a", Phase::anticipation);
        // The start is chosen so the end falls `aheadMs` after now. No timer in a phase gives an
        // empty result.
        f.timers.startTimer(p, Phase::anticipation, now + aheadMs - minutes2, true);
        QCOMPARE(f.timers.remainingSeconds(Phase::anticipation, {p}, now), OptionalInt(seconds));
        QCOMPARE(f.timers.remainingSeconds(Phase::cooldown, {p}, now), OptionalInt());
    }
};

QTEST_GUILESS_MAIN(TestPhaseTimers)
#include "tst_phasetimers.moc"
