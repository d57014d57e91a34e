// Phase moves on Korvix and the protection of local phase moves against stale host phases.

#include "ControlTesting.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Drives ZubKorvixService through a fresh ServiceHarness per test to check how a local stage move
// protects a device against host phases that still show the old phase. protectLocalStageMove and
// the clear methods write the protection map. shouldAcceptKorvixPhase reads that map and may drop
// the entry. moveStage sets an entry before it POSTs to stagePath, the control path of device 7,
// and drops it when that move fails, unless a later move has replaced it. The harness clock only
// moves when a test advances it, so each test fixes how long a move has been pending.
const QString stagePath = korvixpath::deviceControlPath(7, QStringLiteral("stage"));

} // namespace

// Registers Phase and std::optional<Phase> with the meta-type system so QTest::addColumn and
// QFETCH can hold them in data rows.
Q_DECLARE_METATYPE(Phase)
Q_DECLARE_METATYPE(std::optional<Phase>)

class TestServiceStageMoves : public QObject {
    Q_OBJECT
private slots:
    // Qt calls init before every test function and before every data row, so protections, log
    // lines and the clock never carry over between rows.
    void init() { h = std::make_unique<ServiceHarness>(); }
    // Destroying the harness here also destroys the service, so no protection or signal connection
    // survives into the next row.
    void cleanup() { h.reset(); }

    // The rows encode the acceptance rule: a host phase is refused only while device 7 is
    // protected, the local phase still equals the protected target, and the host reports something
    // else; in every accepted case the protection is gone afterwards.
    void acceptsHostPhasesUnlessTheyAreStale_data() {
        QTest::addColumn<std::optional<Phase>>("protectedPhase");
        QTest::addColumn<Phase>("localPhase");
        QTest::addColumn<Phase>("hostPhase");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("stillProtected");
        // The whole log is compared after the call, so an empty string means the decision must
        // write no line at all.
        QTest::addColumn<QString>("logged"); // empty: nothing

        QTest::newRow("no protection") << std::optional<Phase>() << Phase::cooldown
                                       << Phase::onboarding << true << false << QString();
        // The pending time in this message comes from the 3999 ms the clock is advanced: it is
        // printed as 3s, so seconds are cut down rather than rounded; the target is written with
        // its stage word, so presentation appears as active.
        QTest::newRow("Korvix still reports the old phase")
            << std::optional(Phase::presentation) << Phase::presentation << Phase::anticipation
            << false << true
            << "ignored stale phase anticipation for device 7; local move to active has been "
               "pending for 3s";
        QTest::newRow("Korvix reports the target")
            << std::optional(Phase::presentation) << Phase::presentation << Phase::presentation
            << true << false << QString();
        // The local phase is no longer the protected target, so the protection no longer applies:
        // the host phase is taken and the entry is removed.
        QTest::newRow("the local phase has moved on")
            << std::optional(Phase::presentation) << Phase::cooldown << Phase::anticipation << true
            << false << QString();
    }
    void acceptsHostPhasesUnlessTheyAreStale() {
        QFETCH(std::optional<Phase>, protectedPhase);
        QFETCH(Phase, localPhase);
        QFETCH(Phase, hostPhase);
        QFETCH(bool, accepted);
        QFETCH(bool, stillProtected);
        QFETCH(QString, logged);
        // Rows with an empty optional set no protection for device 7, which checks the plain
        // accept path.
        if (protectedPhase) {
            h->service->protectLocalStageMove(7, *protectedPhase);
        }
        // Device 8's entry must survive every row, which shows that a decision only touches the
        // queried device.
        h->service->protectLocalStageMove(8, Phase::offboarding); // another device's stays
        // This advance fixes the pending time reported in the stale-phase log line.
        h->clock.advance(3999ms);
        // Clearing here leaves only the decision's own lines to compare.
        h->log.clear();

        QCOMPARE(h->service->shouldAcceptKorvixPhase(7, hostPhase, localPhase), accepted);
        QCOMPARE(h->service->protectedLocalStageMovesByDeviceId().contains(7), stillProtected);
        QVERIFY(h->service->protectedLocalStageMovesByDeviceId().contains(8));
        QCOMPARE(h->log.lines(), logged.isEmpty() ? QStringList() : QStringList{logged});
        // Once the protection is gone, a different host phase with the same local phase must also
        // be accepted, so no leftover state holds it back.
        if (!stillProtected) {
            // Nothing is held back any more: a later, different phase is applied too.
            QVERIFY(h->service->shouldAcceptKorvixPhase(7, Phase::onboarding, localPhase));
        }
    }

    // After 24 h the stale phase is still refused, and the log reports 86400s pending: nothing
    // expires a protection.
    void aProtectionHasNoTimeLimit() {
        h->service->protectLocalStageMove(7, Phase::cooldown);
        h->clock.advance(24h);
        QVERIFY(!h->service->shouldAcceptKorvixPhase(7, Phase::presentation, Phase::cooldown));
        QCOMPARE(h->log.count("has been pending for 86400s"), 1);
    }

    // With the clock moved 60 s before the protection started, the pending time would be negative;
    // the log shows 0s, so it is clamped at zero.
    void aClockSetBackReportsNoTimePending() {
        h->service->protectLocalStageMove(7, Phase::offboarding);
        h->clock.setNowMs(h->clock.nowMs() - 60'000);
        QVERIFY(!h->service->shouldAcceptKorvixPhase(7, Phase::cooldown, Phase::offboarding));
        QCOMPARE(h->log.count("local move to offboarding has been pending for 0s"), 1);
    }

    // A conditional clear drops a device's protection only while it names that phase.
    void aClearForOnePhaseLeavesAnother() {
        h->service->protectLocalStageMove(7, Phase::presentation);
        // Anticipation is not the protected phase, so this conditional clear must leave the
        // presentation entry untouched.
        h->service->clearProtectedLocalStageMoveTo(7, Phase::anticipation);
        QCOMPARE(h->service->protectedLocalStageMovesByDeviceId().value(7).phase,
                 Phase::presentation);
        h->service->clearProtectedLocalStageMoveTo(7, Phase::presentation);
        QVERIFY(!h->service->protectedLocalStageMovesByDeviceId().contains(7));
        // Device 9 has no entry; the call must neither fail nor create one.
        h->service->clearProtectedLocalStageMoveTo(9, Phase::presentation); // none: nothing
    }

    // Six writes follow: two protects of device 7, a protect of 9, a clear of absent device 3, a
    // clear of 7 and a clear of all. The signal count of 6 shows that each write is announced,
    // even one that changes nothing.
    void everyWriteOfTheProtectionsIsAnnounced() {
        QSignalSpy announced(h->service.get(), &ZubKorvixService::protectedLocalStageMovesChanged);
        const qint64 startedMs = h->clock.nowMs();
        h->service->protectLocalStageMove(7, Phase::anticipation);
        h->clock.advance(5s);
        h->service->protectLocalStageMove(7, Phase::presentation); // replaces
        // The replacing protect stores the new phase and the clock time of the second call,
        // startedMs + 5000, not the first call's time.
        QCOMPARE(h->service->protectedLocalStageMovesByDeviceId().value(7),
                 (ProtectedLocalStageMove{Phase::presentation, startedMs + 5000}));
        h->service->protectLocalStageMove(9, Phase::cooldown);
        h->service->clearProtectedLocalStageMove(3); // nothing to clear, still a write
        QCOMPARE(h->service->protectedLocalStageMovesByDeviceId().size(), 2);
        h->service->clearProtectedLocalStageMove(7);
        QVERIFY(!h->service->protectedLocalStageMovesByDeviceId().contains(7));
        h->service->clearProtectedLocalStageMoves();
        QVERIFY(h->service->protectedLocalStageMovesByDeviceId().isEmpty());
        QCOMPARE(announced.size(), 6);
        // A stale phase changes nothing, so it announces nothing.
        h->service->protectLocalStageMove(7, Phase::cooldown);
        announced.clear();
        // A refused stale phase leaves the map as it was, so no signal is expected.
        h->service->shouldAcceptKorvixPhase(7, Phase::presentation, Phase::cooldown);
        QCOMPARE(announced.size(), 0);
        // The host now reports the protected target, so the entry is removed, and that removal is
        // the one announced write.
        h->service->shouldAcceptKorvixPhase(7, Phase::cooldown, Phase::cooldown);
        QCOMPARE(announced.size(), 1);
    }

    // Each row gives the word expected both as the body's stage and as value.phase; onboarding is
    // sent as preparation and presentation as active. withParticipant selects the moveStage
    // overload that takes a participant reference and a queue position of 3.
    void movesSendTheStageWordAndTheParticipant_data() {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("withParticipant");
        QTest::newRow("onboarding") << Phase::onboarding << "preparation" << true;
        QTest::newRow("anticipation, not its stored word")
            << Phase::anticipation << "anticipation" << true;
        QTest::newRow("presentation") << Phase::presentation << "active" << false;
        QTest::newRow("cooldown") << Phase::cooldown << "cooldown" << true;
        QTest::newRow("offboarding") << Phase::offboarding << "offboarding" << false;
    }
    void movesSendTheStageWordAndTheParticipant() {
        QFETCH(Phase, phase);
        QFETCH(QString, word);
        QFETCH(bool, withParticipant);
        QVERIFY(h->startConnected());
        // Without acknowledged controls the move would not resolve true, so the request body could
        // not be checked after a success.
        h->peer.setAcknowledgesControls(true);
        auto move = withParticipant
                        ? startTask(h->service->moveStage(
                              7, phase,
                              ParticipantReference{QStringLiteral("P-7"), QStringLiteral("code-7"),
                                                   QStringLiteral("Ada")},
                              3))
                        : startTask(h->service->moveStage(7, phase));
        QTRY_VERIFY(move->done);
        QVERIFY(move->value);

        // The first recorded request on the stage path is the move under test.
        const RecordedRequest request = h->peer.requests(stagePath).first();
        const Json body = request.json();
        // The body must have exactly these four top-level keys and no others.
        QCOMPARE(keysOf(body), QStringList({"stage", "client", "idempotency_key", "value"}));
        QCOMPARE(body["stage"], Json(word.toStdString()));
        QCOMPARE(body["client"], clientBlock());
        // The idempotency key is checked only for UUID shape, since each move generates its own.
        QVERIFY(isUuidText(body["idempotency_key"]));
        const Json& value = body["value"];
        if (withParticipant) {
            QCOMPARE(keysOf(value),
                     QStringList({"event", "participant_id", "participant_code", "participant_name",
                                  "device_id", "phase", "queue_position", "timer_source"}));
            QCOMPARE(value["participant_id"], Json("P-7"));
            QCOMPARE(value["participant_code"], Json("code-7"));
            QCOMPARE(value["participant_name"], Json("Ada"));
            QCOMPARE(value["queue_position"], Json(3));
        } else {
            // Without a participant, the participant fields and queue_position are left out
            // entirely, not sent as nulls.
            QCOMPARE(keysOf(value), QStringList({"event", "device_id", "phase", "timer_source"}));
        }
        QCOMPARE(value["event"], Json("phase_entered"));
        QCOMPARE(value["device_id"], Json(7));
        QCOMPARE(value["phase"], Json(word.toStdString()));
        QCOMPARE(value["timer_source"], Json("vantaline_app"));

        // The log line must carry the same request id as the X-Request-Id header, so a logged move
        // can be matched to its request.
        const QString requestId = QString::fromLatin1(request.header("X-Request-Id"));
        QCOMPARE(h->log.count(QStringLiteral("POST %1 request=%2 stage=%3 device=7")
                                  .arg(h->peer.url(stagePath).toString(), requestId, word)),
                 1);
        // Korvix has taken the move; until it reports it, the protection holds.
        QCOMPARE(h->service->protectedLocalStageMovesByDeviceId().value(7).phase, phase);
    }

    void theProtectionIsInPlaceBeforeTheMoveIsSent() {
        QVERIFY(h->startConnected());
        // A hanging reply keeps the move pending, so the protection can be observed while the
        // request is in flight.
        h->peer.setReply(stagePath, FakeReply::hang());
        bool protectedWhenSent = false;
        // The slot runs when the peer receives the request, so it records whether the protection
        // existed before the POST went out, not just after moveStage returned.
        connect(&h->peer, &FakeKorvixPeer::requestReceived, this,
                [&](const RecordedRequest& request) {
                    if (request.path == stagePath) {
                        protectedWhenSent =
                            h->service->protectedLocalStageMovesByDeviceId().value(7).phase ==
                            Phase::cooldown;
                    }
                });
        auto move = startTask(h->service->moveStage(7, Phase::cooldown));
        QVERIFY(h->waitForRequests(stagePath, 1));
        QVERIFY(protectedWhenSent);
        // A status that still names the old phase is held back meanwhile.
        QVERIFY(!h->service->shouldAcceptKorvixPhase(7, Phase::presentation, Phase::cooldown));
        // Advancing 5 s makes the hung move time out. The checks after it show that a timeout
        // drops the protection but sets neither lastStageMoveError nor lastSubmissionError.
        h->clock.advance(5s); // the move times out
        QTRY_VERIFY(move->done);
        QVERIFY(!move->value);
        QVERIFY(!h->service->protectedLocalStageMovesByDeviceId().contains(7));
        QCOMPARE(h->service->lastStageMoveError(), std::nullopt);
        QCOMPARE(h->service->lastSubmissionError(), std::nullopt);
    }

    void aRefusedMoveDropsItsProtection() {
        // No startConnected call here, so the move fails at once with notReady, already done
        // without any event-loop turn.
        auto move = startTask(h->service->moveStage(7, Phase::anticipation));
        QVERIFY(move->done);
        QVERIFY(!move->value);
        QVERIFY(h->service->protectedLocalStageMovesByDeviceId().isEmpty());
        QCOMPARE(h->service->lastStageMoveError(), KorvixError::notReady());
        QCOMPARE(h->service->lastSubmissionError(), KorvixError::notReady());
        // The refused move was still logged as sent.
        const QRegularExpression line("^POST http://.*/v1/control/devices/7/stage request=qov-"
                                      "[0-9a-f]+-[0-9a-f]+ stage=anticipation device=7$");
        QCOMPARE(h->log.lines().filter(line).size(), 1);
    }

    void aSuccessLeavesTheErrorOfAnEarlierFailure() {
        QVERIFY(h->startConnected());
        h->peer.setAcknowledgesControls(true);
        // The queued 422 answers only the first POST; the second move succeeds, as its true value
        // shows.
        h->peer.queueReply(stagePath, FakeReply::raw(422, "{\"error\":\"invalid_stage\"}"));
        auto failed = startTask(h->service->moveStage(7, Phase::cooldown));
        QTRY_VERIFY(failed->done);
        QVERIFY(!failed->value);
        const KorvixError refusal =
            KorvixError::fromHTTPResponse(422, QByteArray("{\"error\":\"invalid_stage\"}"));
        QCOMPARE(h->service->lastStageMoveError(), refusal);

        auto moved = startTask(h->service->moveStage(7, Phase::cooldown));
        QTRY_VERIFY(moved->done);
        QVERIFY(moved->value);
        // A later success leaves both error properties holding the earlier refusal.
        QCOMPARE(h->service->lastStageMoveError(), refusal);
        QCOMPARE(h->service->lastSubmissionError(), refusal);
    }

    void aRefusedMoveLeavesTheProtectionOfALaterOne() {
        QVERIFY(h->startConnected());
        // The 500 reply is held for 500 ms, so the first move is still pending when the second is
        // sent.
        h->peer.queueReply(stagePath, FakeReply::raw(500, "later").after(500ms));
        auto first = startTask(h->service->moveStage(7, Phase::anticipation));
        QVERIFY(h->waitForRequests(stagePath, 1));
        auto second = startTask(h->service->moveStage(7, Phase::presentation));
        QVERIFY(h->waitForRequests(stagePath, 2));
        QCOMPARE(h->service->protectedLocalStageMovesByDeviceId().value(7).phase,
                 Phase::presentation);
        // The first one fails after the second was sent: the protection names the second move,
        // which keeps it (a stale host phase must not overwrite the newer local move).
        QTRY_VERIFY(first->done);
        QVERIFY(!first->value);
        QCOMPARE(h->service->protectedLocalStageMovesByDeviceId().value(7).phase,
                 Phase::presentation);
        // The second move's success is checked only after the clock has advanced 2 s.
        h->clock.advance(2s);
        QTRY_VERIFY(second->done);
        QVERIFY(second->value);
    }

private:
    // Owned by the test object and rebuilt in init for each test and row.
    std::unique_ptr<ServiceHarness> h;
};

// A GUI-less main runs the tests on a core event loop, which the fake peer and the async moves
// need.
QTEST_GUILESS_MAIN(TestServiceStageMoves)
#include "tst_servicestagemoves.moc"
