// The root screen's logic against the real store in a temporary folder and the real service
// talking to the fake Korvix peer on loopback, on the manual clock.
#include "ServiceHarness.h"
#include "StatusFixtures.h"
#include "app/ContentViewController.h"
#include "store/ModelContainer.h"
#include "store/Participant.h"
#include "store/UuidText.h"

#include <QtTest>

using namespace std::chrono_literals;
using OptionalText = std::optional<QString>;

namespace {

const QUuid adaId = QUuid::fromString(QStringLiteral("11111111-1111-4111-8111-111111111111"));

// One call of the stage move the controller was given.
struct StageMoveCall {
    qint64 deviceId;
    Phase phase;
    QString participantId;
    OptionalText participantCode;
    QString participantName;
    std::optional<qint64> queuePosition;
};

// A stage move the test answers: at once, or when it says so.
struct ScriptedStageMove {
    QList<StageMoveCall> calls;
    bool answer = true;
    bool holds = false;
    QList<Completion<bool>> held;

    ContentViewController::StageMove function() {
        return [this](qint64 deviceId, Phase phase, QString participantId,
                      OptionalText participantCode, QString name,
                      std::optional<qint64> position) -> QCoro::Task<bool> {
            return move(this, StageMoveCall{deviceId, phase, participantId, participantCode, name,
                                            position});
        };
    }
    static QCoro::Task<bool> move(ScriptedStageMove* self, StageMoveCall call) {
        self->calls.append(call);
        if (!self->holds) {
            co_return self->answer;
        }
        Completion<bool> reply;
        self->held.append(reply);
        co_return co_await reply;
    }
};

} // namespace

class TestContentViewController : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_harness = std::make_unique<ServiceHarness>();
        auto opened = ModelContainer::open();
        QVERIFY2(opened.container, qPrintable(opened.error));
        m_container = std::move(opened.container);
        m_timers = std::make_unique<PhaseTimerStore>(&m_harness->clock);
        m_controller = std::make_unique<ContentViewController>();
        m_controller->setModelContext(m_container->mainContext());
        m_controller->setPhaseTimerStore(m_timers.get());
        m_controller->setKorvixService(m_harness->service.get());
    }
    void cleanup() {
        // The loop ends at its next wake-up once the controller is gone.
        m_controller.reset();
        m_stageMove.reset();
        m_harness->drainClock();
        m_timers.reset();
        m_container.reset();
        m_harness.reset();
    }

    // The badge follows the service's connection state.
    void publishesTheConnectionState() {
        QSignalSpy changed(m_controller.get(), &ContentViewController::connectionStateChanged);
        QCOMPARE(m_controller->connectionState().kind(), ConnectionStateValue::Kind::Disconnected);
        QVERIFY(m_harness->startConnected());
        QVERIFY(changed.count() >= 2);
        QCOMPARE(m_controller->connectionState().text(), QStringLiteral("Korvix connected"));
    }

    // Every new status mirrors Korvix's participants into the store: wearers appear, and a
    // wearer Korvix no longer reports goes away.
    void mirrorsEveryNewStatus() {
        QVERIFY(m_harness->startConnected(
            statusWithWearers(m_harness->clock.nowMs(), {{3, QStringLiteral("Ada")}, {4, {}}})));
        QTRY_COMPARE(names(), QStringList{"Ada"});
        QVERIFY(!context().hasChanges()); // saved

        m_harness->peer.sendStatus(
            statusWithWearers(m_harness->clock.nowMs() + 1,
                              {{3, QStringLiteral("Ada")}, {4, QStringLiteral("Grace")}}));
        QTRY_COMPARE(names(), (QStringList{"Ada", "Grace"}));

        m_harness->peer.sendStatus(
            statusWithWearers(m_harness->clock.nowMs() + 2, {{4, QStringLiteral("Grace")}}));
        QTRY_COMPARE(names(), QStringList{"Grace"});
        QVERIFY(!context().hasChanges());
    }

    // The status present when the root screen comes up is reconciled by the root task; the
    // observer waits for the next change.
    void rootTaskReconcilesThePresentStatus() {
        m_controller->setKorvixService(nullptr);
        QVERIFY(m_harness->startConnected(
            statusWithWearers(m_harness->clock.nowMs(), {{3, QStringLiteral("Ada")}})));
        QCOMPARE(names(), QStringList{});
        m_controller->setKorvixService(m_harness->service.get());
        QCOMPARE(names(), QStringList{});
        m_controller->startRootTask();
        QCOMPARE(names(), QStringList{"Ada"});
    }

    // No status yet: nothing is reconciled, nobody is deleted.
    void noStatusNoReconciliation() {
        addParticipant("Local", Phase::onboarding);
        m_controller->startRootTask();
        m_controller->handleStatusRevisionChange();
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
        QCOMPARE(m_controller->nextQueuePosition(Phase::offboarding, self), expected);
    }

    // Without a device, an expired cooldown ends locally within a tick, followed by a refresh.
    void advancesWithoutADevice() {
        failStatusFetches();
        addParticipant("Earlier", Phase::offboarding)->setQueuePosition(4);
        Participant* p = addExpiredCooldown("Ada", std::nullopt);
        m_controller->startRootTask();

        QCOMPARE(p->phase(), Phase::offboarding);
        QCOMPARE(p->queuePosition(), std::optional<qint64>(5));
        QVERIFY(!endTime(Phase::cooldown, p->id()));
        QVERIFY(!p->phaseEnteredAtMs());
        QVERIFY(!context().hasChanges());
        expectOneStatusRefresh();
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
        failStatusFetches();
        ScriptedStageMove& mover = stageMove();
        mover.holds = true;
        Participant* p = addExpiredCooldown("Ada", 9, adaId);
        p->setParticipantCode(code);
        QVERIFY(context().save().ok());
        m_controller->startRootTask();

        QCOMPARE(mover.calls.size(), 1);
        const StageMoveCall call = mover.calls.first();
        QCOMPARE(call.deviceId, 9);
        QCOMPARE(call.phase, Phase::offboarding);
        QCOMPARE(call.participantId, sentId);
        QCOMPARE(call.participantCode, code);
        QCOMPARE(call.participantName, QStringLiteral("Ada"));
        QCOMPARE(call.queuePosition, std::optional<qint64>(1));
        QVERIFY(m_controller->isAutoAdvancingRecoveryParticipant());
        // Nothing changes locally before Korvix answers, and later ticks wait for it.
        m_harness->clock.advance(3s);
        QCOMPARE(mover.calls.size(), 1);
        QCOMPARE(p->phase(), Phase::cooldown);

        mover.held.first().resume(true);
        QCOMPARE(p->phase(), Phase::offboarding);
        QCOMPARE(p->queuePosition(), std::optional<qint64>(1));
        QVERIFY(!endTime(Phase::cooldown, p->id()));
        expectOneStatusRefresh();
        // The advance ends with the refresh it waited for.
        QTRY_VERIFY(!m_controller->isAutoAdvancingRecoveryParticipant());
    }

    // A failed move leaves the participant in cooldown, asks for a refresh and is tried again
    // a second after that tick ended.
    void failedMoveIsRetried() {
        failStatusFetches();
        ScriptedStageMove& mover = stageMove();
        mover.answer = false;
        Participant* p = addExpiredCooldown("Ada", 9);
        m_controller->startRootTask();
        QCOMPARE(mover.calls.size(), 1);
        QCOMPARE(p->phase(), Phase::cooldown);
        expectOneStatusRefresh(); // the tick lasts until the refresh returned

        m_harness->clock.advance(999ms);
        QCOMPARE(mover.calls.size(), 1);
        m_harness->clock.advance(1ms);
        QCOMPARE(mover.calls.size(), 2);
        QCOMPARE(p->phase(), Phase::cooldown);
    }

    // A participant that leaves cooldown while its move is pending is not moved again locally,
    // and no refresh is asked for.
    void participantLeavesCooldownDuringTheMove() {
        failStatusFetches();
        ScriptedStageMove& mover = stageMove();
        mover.holds = true;
        Participant* p = addExpiredCooldown("Ada", 9);
        m_controller->startRootTask();
        QCOMPARE(mover.calls.size(), 1);

        p->setPhase(Phase::presentation); // as a reconciliation would
        mover.held.first().resume(true);
        QCOMPARE(p->phase(), Phase::presentation);
        QCOMPARE(p->queuePosition(), std::nullopt);
        QVERIFY(!endTime(Phase::cooldown, p->id()));
        m_harness->clock.advance(250ms);
        ServiceHarness::settle(100);
        QCOMPARE(m_harness->peer.requests(korvixpath::status).size(), 0);
    }

    // Two expired at once: the earlier end first, then at equal ends the lower queue position;
    // one per tick.
    void oneAdvancePerTickInOrder() {
        failStatusFetches();
        ScriptedStageMove& mover = stageMove();
        const qint64 now = m_harness->clock.nowMs();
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

        m_controller->startRootTask();
        QCOMPARE(deviceIds(mover.calls), QList<qint64>{3});
        m_harness->clock.advance(250ms); // the refresh
        ServiceHarness::settle(50);
        m_harness->clock.advance(1s);
        QCOMPARE(deviceIds(mover.calls), (QList<qint64>{3, 2}));
        QCOMPARE(second->queuePosition(), std::optional<qint64>(2)); // after First at 1
        m_harness->clock.advance(250ms);
        ServiceHarness::settle(50);
        m_harness->clock.advance(1s);
        QCOMPARE(deviceIds(mover.calls), (QList<qint64>{3, 2, 1}));
        QCOMPARE(later->queuePosition(), std::optional<qint64>(3));
    }

    // A cooldown that has not run out is left alone, until it has.
    void waitsForTheTimer() {
        failStatusFetches();
        Participant* p = addParticipant("Ada", Phase::cooldown);
        p->setRecoveryTimerStartedAtMs(m_harness->clock.nowMs() - 118500);
        QVERIFY(context().save().ok());
        m_controller->startRootTask();
        QCOMPARE(p->phase(), Phase::cooldown);
        QVERIFY(endTime(Phase::cooldown, p->id()));
        m_harness->clock.advance(1s);
        QCOMPARE(p->phase(), Phase::cooldown);
        m_harness->clock.advance(1s);
        QCOMPARE(p->phase(), Phase::offboarding);
    }

    // The whole way through the real service: Korvix is asked to move the participant (by its
    // code), the local move follows its acknowledgement, and a host that still reports cooldown
    // afterwards does not pull the participant back while the move is pending.
    void advancesThroughKorvix() {
        m_harness->peer.setAcknowledgesControls(true);
        StatusFixture status;
        status.tsMs = m_harness->clock.nowMs();
        DeviceFixture device;
        device.deviceId = 5;
        status.devices = {device};
        ParticipantFixture host;
        host.deviceId = 5;
        host.stage = QStringLiteral("cooldown");
        host.wearer = WearerFixture{.wearerId = uppercaseUuidText(adaId),
                                    .wearerName = QStringLiteral("Ada"),
                                    .metadata = {{"participant_code", "P-017"}}};
        status.participants = QList<ParticipantFixture>{host};
        m_harness->peer.setStatusDocument(status.toJson());
        QVERIFY(m_harness->startConnected(status.toJson()));
        m_controller->startRootTask();
        QCOMPARE(names(), QStringList{"Ada"});
        Participant* ada = context().fetchAll<Participant>().first();
        QCOMPARE(ada->phase(), Phase::cooldown);
        QCOMPARE(ada->participantCode(), OptionalText("P-017"));

        // The recovery rest was started two minutes ago.
        ada->setRecoveryTimerStartedAtMs(m_harness->clock.nowMs() - 120000);
        QVERIFY(context().save().ok());
        m_harness->clock.advance(1s);
        QVERIFY(m_harness->waitForRequests(korvixpath::deviceControlPath(5, "stage"), 1));
        const Json body =
            m_harness->peer.requests(korvixpath::deviceControlPath(5, "stage")).first().json();
        QVERIFY(body.contains("stage"));
        QCOMPARE(QString::fromStdString(body["stage"].get<std::string>()),
                 QStringLiteral("offboarding"));
        QVERIFY(body.contains("value") && body["value"].contains("participant_id"));
        QCOMPARE(QString::fromStdString(body["value"]["participant_id"].get<std::string>()),
                 QStringLiteral("P-017"));
        QCOMPARE(body["value"]["queue_position"].get<qint64>(), 1);
        QTRY_COMPARE(ada->phase(), Phase::offboarding);
        QCOMPARE(ada->queuePosition(), std::optional<qint64>(1));

        // The refresh brings Korvix's status, which still says cooldown.
        m_harness->clock.advance(250ms);
        QVERIFY(m_harness->waitForRequests(korvixpath::status, 2));
        QTRY_VERIFY(!m_controller->isAutoAdvancingRecoveryParticipant());
        QCOMPARE(ada->phase(), Phase::offboarding);
        QVERIFY(!context().hasChanges());
    }

    void rootTaskStartsOnce() {
        failStatusFetches();
        ScriptedStageMove& mover = stageMove();
        mover.holds = true;
        addExpiredCooldown("Ada", 9);
        m_controller->startRootTask();
        m_controller->startRootTask();
        QCOMPARE(mover.calls.size(), 1);
        mover.held.first().resume(false);
    }

private:
    ModelContext& context() { return *m_container->mainContext(); }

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
        p->setRecoveryTimerStartedAtMs(m_harness->clock.nowMs() - 120000);
        if (!context().save().ok()) {
            qFatal("save failed");
        }
        return p;
    }

    std::optional<qint64> endTime(Phase phase, const QUuid& id) const {
        const auto inner = m_timers->endTimesByPhaseAndParticipant().value(phase);
        return inner.contains(id) ? std::optional<qint64>(inner.value(id)) : std::nullopt;
    }

    ScriptedStageMove& stageMove() {
        m_stageMove = std::make_unique<ScriptedStageMove>();
        m_controller->setStageMove(m_stageMove->function());
        return *m_stageMove;
    }

    static QList<qint64> deviceIds(const QList<StageMoveCall>& calls) {
        QList<qint64> ids;
        for (const auto& call : calls) {
            ids.append(call.deviceId);
        }
        return ids;
    }

    // The service is not connected and Korvix answers no status, so a refresh changes nothing
    // in the store; the test sees that it was asked for.
    void failStatusFetches() {
        m_harness->peer.setReply(korvixpath::status, FakeReply::raw(503, "busy"));
    }

    void expectOneStatusRefresh() {
        QCOMPARE(m_harness->peer.requests(korvixpath::status).size(), 0);
        m_harness->clock.advance(250ms); // the coalescing delay
        QVERIFY(m_harness->waitForRequests(korvixpath::status, 1));
        ServiceHarness::settle(50);
        QCOMPARE(m_harness->peer.requests(korvixpath::status).size(), 1);
    }

    std::unique_ptr<ServiceHarness> m_harness;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<PhaseTimerStore> m_timers;
    std::unique_ptr<ScriptedStageMove> m_stageMove;
    std::unique_ptr<ContentViewController> m_controller;
};

QTEST_GUILESS_MAIN(TestContentViewController)
#include "tst_contentviewcontroller.moc"
