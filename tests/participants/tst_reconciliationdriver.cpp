// The reconciliation driver against the real store in a temporary folder and the service double,
// on the manual clock.
#include "ScreenFixture.h"
#include "StatusFixtures.h"
#include "participants/ReconciliationDriver.h"
#include "store/ModelContainer.h"
#include "store/Participant.h"
#include "store/UuidText.h"
#include "store/WearerRegistrations.h"

#include <QtTest>

using namespace std::chrono_literals;
using OptionalText = std::optional<QString>;

namespace {

const QUuid adaId = QUuid::fromString(QStringLiteral("11111111-1111-4111-8111-111111111111"));

} // namespace

class TestReconciliationDriver : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_fixture = std::make_unique<ScreenFixture>();
        m_clock = &m_fixture->clock;
        m_timers = &m_fixture->timers;
        m_service = &m_fixture->service;
        m_service->stageMove.answer = true;
        m_driver = std::make_unique<ReconciliationDriver>();
        // The service last: it starts the driver's loop.
        m_driver->setModelContext(&context());
        m_driver->setPhaseTimerStore(m_timers);
        m_driver->setKorvixService(m_service);
    }
    void cleanup() {
        // The loop ends at its next wake-up once the driver is gone; held calls end too.
        m_driver.reset();
        m_service->releaseHeld();
        for (int round = 0; round < 100 && m_clock->sleeperCount() > 0; ++round) {
            m_clock->advance(1h);
        }
        m_service = nullptr;
        m_timers = nullptr;
        m_clock = nullptr;
        m_fixture.reset();
    }

    // Every new status mirrors Korvix's participants into the store: wearers appear, and a
    // wearer Korvix no longer reports goes away.
    void mirrorsEveryNewStatus() {
        QSignalSpy changed(m_driver.get(), &ReconciliationDriver::participantsChanged);
        m_service->publishStatus(
            statusWithWearers(m_clock->nowMs(), {{3, QStringLiteral("Ada")}, {4, {}}}));
        QCOMPARE(names(), QStringList{"Ada"});
        QVERIFY(!context().hasChanges()); // saved
        QCOMPARE(changed.count(), 1);

        m_service->publishStatus(statusWithWearers(
            m_clock->nowMs() + 1, {{3, QStringLiteral("Ada")}, {4, QStringLiteral("Grace")}}));
        QCOMPARE(names(), (QStringList{"Ada", "Grace"}));
        QCOMPARE(changed.count(), 2);

        m_service->publishStatus(
            statusWithWearers(m_clock->nowMs() + 2, {{4, QStringLiteral("Grace")}}));
        QCOMPARE(names(), QStringList{"Grace"});
        QVERIFY(!context().hasChanges());
        QCOMPARE(changed.count(), 3);
    }

    // A status that changes nothing in the store is not announced.
    void unchangedStatusIsNotAnnounced() {
        const Json status = statusWithWearers(m_clock->nowMs(), {{3, QStringLiteral("Ada")}});
        m_service->publishStatus(status);
        QSignalSpy changed(m_driver.get(), &ReconciliationDriver::participantsChanged);
        m_service->publishStatus(status);
        QCOMPARE(names(), QStringList{"Ada"});
        QCOMPARE(changed.count(), 0);
    }

    // A status whose participants are those of the last pass, with only device readings moved,
    // needs no walk of the store; anything else that moved since makes the next pass run and
    // bring the store in line: a local edit, a wearer registration, the participants themselves.
    void aRepeatedParticipantPartSkipsThePass() {
        WearerRegistrations registrations;
        m_driver->setWearerRegistrations(&registrations);
        const auto status = [&](qint64 heartRate, const QString& wearer) {
            StatusFixture fixture;
            fixture.tsMs = m_clock->nowMs() + heartRate; // moves with every status
            fixture.devices = {DeviceFixture{.deviceId = 3, .hrBpm = heartRate}};
            fixture.participants = QList<ParticipantFixture>{
                ParticipantFixture{.deviceId = 3, .wearer = WearerFixture{.wearerName = wearer}}};
            return fixture.toJson();
        };
        QSignalSpy changed(m_driver.get(), &ReconciliationDriver::participantsChanged);
        m_service->publishStatus(status(70, QStringLiteral("Ada")));
        QCOMPARE(names(), QStringList{"Ada"});
        QCOMPARE(m_driver->passCount(), 1u);

        m_service->publishStatus(status(71, QStringLiteral("Ada")));
        QCOMPARE(m_driver->passCount(), 1u);

        Participant* ada = context().fetchAll<Participant>().first();
        ada->setName(QStringLiteral("Edited here"));
        m_service->publishStatus(status(72, QStringLiteral("Ada")));
        QCOMPARE(m_driver->passCount(), 2u);
        QCOMPARE(names(), QStringList{"Ada"});

        registrations.begin(ada, 3);
        m_service->publishStatus(status(73, QStringLiteral("Ada")));
        QCOMPARE(m_driver->passCount(), 3u);
        m_service->publishStatus(status(74, QStringLiteral("Ada")));
        QCOMPARE(m_driver->passCount(), 3u);

        m_service->publishStatus(status(75, QStringLiteral("Grace")));
        QCOMPARE(m_driver->passCount(), 4u);
        QCOMPARE(names(), QStringList{"Grace"});
        QCOMPARE(changed.count(), 3); // created, edit undone, renamed
        m_driver->setWearerRegistrations(nullptr);
    }

    // A pass in which the service refused a host phase is run again for the same status: the
    // protection may have lifted meanwhile, and then the host phase applies.
    void aPassWithARefusedPhaseIsNotSkipped() {
        StatusFixture status;
        status.tsMs = m_clock->nowMs();
        status.devices = {DeviceFixture{.deviceId = 3}};
        status.participants = QList<ParticipantFixture>{
            ParticipantFixture{.deviceId = 3,
                               .stage = QStringLiteral("cooldown"),
                               .wearer = WearerFixture{.wearerId = uppercaseUuidText(adaId),
                                                       .wearerName = QStringLiteral("Ada")}}};
        Participant* ada = addParticipant("Ada", Phase::presentation, adaId);
        ada->setDeviceID(3);
        QVERIFY(context().save().ok());
        bool accepts = false;
        m_service->acceptsKorvixPhase = [&accepts](const auto&) {
            return accepts;
        };
        m_service->publishStatus(status.toJson());
        m_service->publishStatus(status.toJson());
        QCOMPARE(m_driver->passCount(), 2u);
        QCOMPARE(ada->phase(), Phase::presentation);
        accepts = true;
        m_service->publishStatus(status.toJson());
        QCOMPARE(ada->phase(), Phase::cooldown);
        m_service->publishStatus(status.toJson());
        QCOMPARE(m_driver->passCount(), 3u);
    }

    // The host's phase replaces the local one only when the service accepts it.
    void hostPhaseIsCheckedWithTheService_data() {
        QTest::addColumn<bool>("accepts");
        QTest::addColumn<Phase>("phase");
        QTest::newRow("accepted") << true << Phase::cooldown;
        QTest::newRow("refused while the local move is protected") << false << Phase::presentation;
    }
    void hostPhaseIsCheckedWithTheService() {
        QFETCH(bool, accepts);
        QFETCH(Phase, phase);
        StatusFixture status;
        status.tsMs = m_clock->nowMs();
        status.devices = {DeviceFixture{.deviceId = 3}};
        ParticipantFixture host;
        host.deviceId = 3;
        host.stage = QStringLiteral("cooldown");
        host.wearer = WearerFixture{.wearerId = uppercaseUuidText(adaId),
                                    .wearerName = QStringLiteral("Ada")};
        status.participants = QList<ParticipantFixture>{host};
        Participant* ada = addParticipant("Ada", Phase::presentation, adaId);
        ada->setDeviceID(3);
        QVERIFY(context().save().ok());
        m_service->acceptsKorvixPhase = [accepts](const auto&) {
            return accepts;
        };

        m_service->publishStatus(status.toJson());
        QCOMPARE(ada->phase(), phase);
        QVERIFY(!m_service->phaseChecks.isEmpty());
        const KorvixServiceDouble::PhaseCheck check = m_service->phaseChecks.last();
        QCOMPARE(check.deviceId, 3);
        QCOMPARE(check.hostPhase, Phase::cooldown);
        QCOMPARE(check.localPhase, Phase::presentation);
    }

    // The status present when the root task starts is reconciled by it; setting the service
    // alone waits for the next change.
    void rootTaskReconcilesThePresentStatus() {
        m_driver->setKorvixService(nullptr);
        m_service->publishStatus(statusWithWearers(m_clock->nowMs(), {{3, QStringLiteral("Ada")}}));
        QCOMPARE(names(), QStringList{});
        m_driver->setKorvixService(m_service);
        QCOMPARE(names(), QStringList{});
        m_driver->runRootTask();
        QCOMPARE(names(), QStringList{"Ada"});
    }

    // No status yet: nothing is reconciled, nobody is deleted.
    void noStatusNoReconciliation() {
        addParticipant("Local", Phase::onboarding);
        m_driver->runRootTask();
        m_driver->handleStatusRevisionChange();
        QCOMPARE(names(), QStringList{"Local"});
    }

    void nextQueuePosition_data() {
        QTest::addColumn<QList<std::optional<qint64>>>("offboardingPositions");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("none") << QList<std::optional<qint64>>{} << qint64(1);
        QTest::newRow("only absent positions")
            << QList<std::optional<qint64>>{std::nullopt, std::nullopt} << qint64(1);
        QTest::newRow("highest plus one")
            << QList<std::optional<qint64>>{2, std::nullopt, 7, 3} << qint64(8);
    }
    void nextQueuePosition() {
        QFETCH(QList<std::optional<qint64>>, offboardingPositions);
        QFETCH(qint64, expected);
        for (const auto& position : offboardingPositions) {
            addParticipant("Off", Phase::offboarding)->setQueuePosition(position);
        }
        // Other phases and the participant itself do not count.
        addParticipant("Cooling", Phase::cooldown)->setQueuePosition(40);
        Participant* self = addParticipant("Self", Phase::offboarding);
        self->setQueuePosition(99);
        QCOMPARE(m_driver->nextQueuePosition(Phase::offboarding, self), expected);
    }

    // Without a device, an expired cooldown ends locally within a tick, followed by a refresh.
    void advancesWithoutADevice() {
        addParticipant("Earlier", Phase::offboarding)->setQueuePosition(4);
        Participant* p = addExpiredCooldown("Ada", std::nullopt);
        QSignalSpy changed(m_driver.get(), &ReconciliationDriver::participantsChanged);
        m_driver->runRootTask();

        QCOMPARE(p->phase(), Phase::offboarding);
        QCOMPARE(p->queuePosition(), std::optional<qint64>(5));
        QVERIFY(!endTime(Phase::cooldown, p->id()));
        QVERIFY(!p->phaseEnteredAtMs());
        QVERIFY(!context().hasChanges());
        QCOMPARE(m_service->stageMove.calls.size(), 0);
        QCOMPARE(m_service->statusRefresh.calls.size(), 1);
        QCOMPARE(changed.count(), 1);
    }

    // With a device, Korvix is asked first; the local move follows its success.
    void advancesWithADevice_data() {
        QTest::addColumn<OptionalText>("code");
        QTest::addColumn<QString>("sentId");
        QTest::newRow("code") << OptionalText(" P-017\n") << "P-017";
        QTest::newRow("blank code") << OptionalText("  ") << uppercaseUuidText(adaId);
        QTest::newRow("no code") << OptionalText() << uppercaseUuidText(adaId);
    }
    void advancesWithADevice() {
        QFETCH(OptionalText, code);
        QFETCH(QString, sentId);
        m_service->stageMove.holds = true;
        m_service->statusRefresh.holds = true;
        Participant* p = addExpiredCooldown("Ada", 9, adaId);
        p->setParticipantCode(code);
        QVERIFY(context().save().ok());
        m_driver->runRootTask();

        QCOMPARE(m_service->stageMove.calls.size(), 1);
        const KorvixServiceDouble::MoveStageCall call = m_service->stageMove.calls.first();
        QCOMPARE(call.deviceId, 9);
        QCOMPARE(call.to, Phase::offboarding);
        QVERIFY(call.participant);
        QCOMPARE(call.participant->participantId, sentId);
        QCOMPARE(call.participant->participantCode, code);
        QCOMPARE(call.participant->participantName, QStringLiteral("Ada"));
        QCOMPARE(call.queuePosition, std::optional<qint64>(1));
        QVERIFY(m_driver->isAutoAdvancingRecoveryParticipant());
        // Nothing changes locally before Korvix answers, and later ticks wait for it.
        m_clock->advance(3s);
        QCOMPARE(m_service->stageMove.calls.size(), 1);
        QCOMPARE(p->phase(), Phase::cooldown);

        QVERIFY(m_service->stageMove.resume(true));
        QCOMPARE(p->phase(), Phase::offboarding);
        QCOMPARE(p->queuePosition(), std::optional<qint64>(1));
        QVERIFY(!endTime(Phase::cooldown, p->id()));
        QCOMPARE(m_service->statusRefresh.calls.size(), 1);
        // The advance ends with the refresh it waited for.
        QVERIFY(m_driver->isAutoAdvancingRecoveryParticipant());
        QVERIFY(m_service->statusRefresh.resume(std::nullopt));
        QVERIFY(!m_driver->isAutoAdvancingRecoveryParticipant());
    }

    // A failed move leaves the participant in cooldown, asks for a refresh and is tried again
    // a second after that tick ended.
    void failedMoveIsRetried() {
        m_service->stageMove.answer = false;
        m_service->statusRefresh.holds = true;
        Participant* p = addExpiredCooldown("Ada", 9);
        m_driver->runRootTask();
        QCOMPARE(m_service->stageMove.calls.size(), 1);
        QCOMPARE(p->phase(), Phase::cooldown);
        QCOMPARE(m_service->statusRefresh.calls.size(), 1);

        // The tick lasts until the refresh returned.
        m_clock->advance(3s);
        QCOMPARE(m_service->stageMove.calls.size(), 1);
        QVERIFY(m_service->statusRefresh.resume(std::nullopt));
        m_service->statusRefresh.holds = false;
        m_clock->advance(999ms);
        QCOMPARE(m_service->stageMove.calls.size(), 1);
        m_clock->advance(1ms);
        QCOMPARE(m_service->stageMove.calls.size(), 2);
        QCOMPARE(p->phase(), Phase::cooldown);
    }

    // After each refusal the participant waits longer before it is tried again: 1 s, doubling up
    // to 30 s.
    void refusedMovesPauseLongerEachTime() {
        m_service->stageMove.answer = false;
        addExpiredCooldown("Ada", 9);
        const qint64 start = m_clock->nowMs();
        QList<qint64> attempts;
        const auto record = [&] {
            while (attempts.size() < m_service->stageMove.calls.size()) {
                attempts.append((m_clock->nowMs() - start) / 1000);
            }
        };
        m_driver->runRootTask();
        record();
        for (int second = 0; second < 130; ++second) {
            m_clock->advance(1s);
            record();
        }
        QCOMPARE(attempts, (QList<qint64>{0, 1, 3, 7, 15, 31, 61, 91, 121}));
    }

    // While the earliest participant pauses after a refusal, the ones after it are advanced.
    void othersAdvanceWhileARefusedOnePauses() {
        m_service->stageMove.answer = false;
        Participant* ada = addExpiredCooldown("Ada", 1);
        Participant* ben = addParticipant("Ben", Phase::cooldown);
        ben->setRecoveryTimerStartedAtMs(m_clock->nowMs() - 120000);
        ben->setDeviceID(2);
        QVERIFY(context().save().ok());
        m_driver->runRootTask();
        m_clock->advance(1s);
        QCOMPARE(movedDevices(), (QList<qint64>{1, 1}));
        // Ada now pauses for 2 s: Ben's turn comes first.
        m_service->stageMove.answer = true;
        m_clock->advance(1s);
        QCOMPARE(movedDevices(), (QList<qint64>{1, 1, 2}));
        QCOMPARE(ben->phase(), Phase::offboarding);
        QCOMPARE(ada->phase(), Phase::cooldown);
        m_clock->advance(1s);
        QCOMPARE(movedDevices(), (QList<qint64>{1, 1, 2, 1}));
        QCOMPARE(ada->phase(), Phase::offboarding);
    }

    // A participant that leaves cooldown while its move is pending is not moved again locally,
    // and no refresh is asked for.
    void participantLeavesCooldownDuringTheMove() {
        m_service->stageMove.holds = true;
        Participant* p = addExpiredCooldown("Ada", 9);
        m_driver->runRootTask();
        QCOMPARE(m_service->stageMove.calls.size(), 1);

        p->setPhase(Phase::presentation); // as a reconciliation would
        QVERIFY(m_service->stageMove.resume(true));
        QCOMPARE(p->phase(), Phase::presentation);
        QCOMPARE(p->queuePosition(), std::nullopt);
        QVERIFY(!endTime(Phase::cooldown, p->id()));
        QCOMPARE(m_service->statusRefresh.calls.size(), 0);
    }

    // Two expired at once: the earlier end first, then at equal ends the lower queue position;
    // one per tick.
    void oneAdvancePerTickInOrder() {
        const qint64 now = m_clock->nowMs();
        Participant* later = addParticipant("Later", Phase::cooldown);
        later->setRecoveryTimerStartedAtMs(now - 120000);
        later->setDeviceID(1);
        Participant* second = addParticipant("Second", Phase::cooldown);
        second->setRecoveryTimerStartedAtMs(now - 130000);
        second->setQueuePosition(2);
        second->setDeviceID(2);
        Participant* first = addParticipant("First", Phase::cooldown);
        first->setRecoveryTimerStartedAtMs(now - 130000);
        first->setQueuePosition(1);
        first->setDeviceID(3);
        QVERIFY(context().save().ok());

        m_driver->runRootTask();
        QCOMPARE(movedDevices(), QList<qint64>{3});
        m_clock->advance(1s);
        QCOMPARE(movedDevices(), (QList<qint64>{3, 2}));
        QCOMPARE(second->queuePosition(), std::optional<qint64>(2)); // after First at 1
        m_clock->advance(1s);
        QCOMPARE(movedDevices(), (QList<qint64>{3, 2, 1}));
        QCOMPARE(later->queuePosition(), std::optional<qint64>(3));
    }

    // A cooldown that has not run out is left alone, until it has.
    void waitsForTheTimer() {
        Participant* p = addParticipant("Ada", Phase::cooldown);
        p->setRecoveryTimerStartedAtMs(m_clock->nowMs() - 118500);
        QVERIFY(context().save().ok());
        m_driver->runRootTask();
        QCOMPARE(p->phase(), Phase::cooldown);
        QVERIFY(endTime(Phase::cooldown, p->id()));
        m_clock->advance(1s);
        QCOMPARE(p->phase(), Phase::cooldown);
        m_clock->advance(1s);
        QCOMPARE(p->phase(), Phase::offboarding);
    }

    // Once the driver is gone its loop ends at the next wake-up and moves nobody.
    void loopEndsWithTheDriver() {
        Participant* p = addParticipant("Ada", Phase::cooldown);
        p->setRecoveryTimerStartedAtMs(m_clock->nowMs() - 119500);
        QVERIFY(context().save().ok());
        m_driver->runRootTask();
        QCOMPARE(m_clock->sleeperCount(), 1);
        m_driver.reset();
        m_clock->advance(1s);
        QCOMPARE(m_clock->sleeperCount(), 0);
        QCOMPARE(p->phase(), Phase::cooldown);
    }

private:
    ModelContext& context() { return m_fixture->context(); }

    QStringList names() {
        QStringList result;
        for (Participant* p : context().fetchAll<Participant>()) {
            result.append(p->name());
        }
        result.sort();
        return result;
    }

    Participant* addParticipant(const QString& name, Phase phase,
                                const QUuid& id = QUuid::createUuid()) {
        auto* p = new Participant(id, name, Participant::blue(), std::nullopt);
        p->setPhase(phase);
        context().insert(p);
        return p;
    }

    Participant* addExpiredCooldown(const QString& name, std::optional<qint64> device,
                                    const QUuid& id = QUuid::createUuid()) {
        Participant* p = addParticipant(name, Phase::cooldown, id);
        p->setDeviceID(device);
        p->setRecoveryTimerStartedAtMs(m_clock->nowMs() - 120000);
        if (!context().save().ok()) {
            qFatal("save failed");
        }
        return p;
    }

    std::optional<qint64> endTime(Phase phase, const QUuid& id) const {
        const auto inner = m_timers->endTimesByPhaseAndParticipant().value(phase);
        return inner.contains(id) ? std::optional<qint64>(inner.value(id)) : std::nullopt;
    }

    QList<qint64> movedDevices() const {
        QList<qint64> ids;
        for (const auto& call : m_service->stageMove.calls) {
            ids.append(call.deviceId);
        }
        return ids;
    }

    std::unique_ptr<ScreenFixture> m_fixture;
    // The fixture's.
    SharedManualClock* m_clock = nullptr;
    PhaseTimerStore* m_timers = nullptr;
    KorvixServiceDouble* m_service = nullptr;
    std::unique_ptr<ReconciliationDriver> m_driver;
};

QTEST_GUILESS_MAIN(TestReconciliationDriver)
#include "tst_reconciliationdriver.moc"
