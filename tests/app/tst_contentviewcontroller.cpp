// The root screen's logic against the service double and the real store in a temporary folder,
// on the manual clock. The reconciliation driver it holds is tested in tests/participants.
#include "KorvixServiceDouble.h"
#include "ManualClock.h"
#include "StatusFixtures.h"
#include "TestEnvironment.h"
#include "app/ContentViewController.h"
#include "store/ModelContainer.h"
#include "store/Participant.h"

#include <QtTest>

using namespace std::chrono_literals;

class TestContentViewController : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_environment = std::make_unique<TestEnvironment>();
        m_clock = std::make_unique<SharedManualClock>();
        auto opened = ModelContainer::open();
        QVERIFY2(opened.container, qPrintable(opened.error));
        m_container = std::move(opened.container);
        m_timers = std::make_unique<PhaseTimerStore>(m_clock.get());
        m_service = std::make_unique<KorvixServiceDouble>();
        m_controller = std::make_unique<ContentViewController>();
        m_controller->setModelContext(m_container->mainContext());
        m_controller->setPhaseTimerStore(m_timers.get());
        m_controller->setKorvixService(m_service.get());
    }
    void cleanup() {
        // The loop ends at its next wake-up once the controller is gone.
        m_controller.reset();
        m_service->releaseHeld();
        for (int round = 0; round < 100 && m_clock->sleeperCount() > 0; ++round) {
            m_clock->advance(1h);
        }
        m_service.reset();
        m_timers.reset();
        m_container.reset();
        m_clock.reset();
        m_environment.reset();
    }

    // The badge follows the service's connection state.
    void publishesTheConnectionState() {
        QSignalSpy changed(m_controller.get(), &ContentViewController::connectionStateChanged);
        QCOMPARE(m_controller->connectionState().kind(), ConnectionStateValue::Kind::Disconnected);
        m_service->setConnectionState(ConnectionState::connecting());
        m_service->setConnectionState(ConnectionState::connected());
        QCOMPARE(changed.count(), 2);
        QCOMPARE(m_controller->connectionState().text(), QStringLiteral("Korvix connected"));

        // Without a service the screen shows a disconnected badge.
        m_controller->setKorvixService(nullptr);
        QCOMPARE(changed.count(), 3);
        QCOMPARE(m_controller->connectionState().kind(), ConnectionStateValue::Kind::Disconnected);
        m_service->setConnectionState(ConnectionState::connecting());
        QCOMPARE(changed.count(), 3);
    }

    // The shared objects reach the driver the controller holds.
    void handsItsObjectsToTheDriver() {
        ReconciliationDriver* driver = m_controller->reconciliationDriver();
        QCOMPARE(driver->korvixService(), m_service.get());
        QCOMPARE(driver->modelContext(), m_container->mainContext());
        QCOMPARE(driver->phaseTimerStore(), m_timers.get());
        QSignalSpy contextChanged(m_controller.get(), &ContentViewController::modelContextChanged);
        m_controller->setModelContext(nullptr);
        QCOMPARE(contextChanged.count(), 1);
        QCOMPARE(driver->modelContext(), nullptr);
    }

    // Every new status mirrors Korvix's participants into the store, before the root task too.
    void mirrorsEveryNewStatus() {
        m_service->publishStatus(statusWithWearers(m_clock->nowMs(), {{3, QStringLiteral("Ada")}}));
        QCOMPARE(names(), QStringList{"Ada"});
    }

    // The status present when the root screen comes up is reconciled by the root task; the
    // observer waits for the next change.
    void rootTaskReconcilesThePresentStatus() {
        m_controller->setKorvixService(nullptr);
        m_service->publishStatus(statusWithWearers(m_clock->nowMs(), {{3, QStringLiteral("Ada")}}));
        QCOMPARE(names(), QStringList{});
        m_controller->setKorvixService(m_service.get());
        QCOMPARE(names(), QStringList{});
        QSignalSpy started(m_controller.get(), &ContentViewController::hasStartedRootTaskChanged);
        m_controller->startRootTask();
        QVERIFY(m_controller->hasStartedRootTask());
        QCOMPARE(started.count(), 1);
        QCOMPARE(names(), QStringList{"Ada"});
    }

    void rootTaskStartsOnce() {
        m_service->stageMove.holds = true;
        addExpiredCooldown("Ada", 9);
        m_controller->startRootTask();
        m_controller->startRootTask();
        QCOMPARE(m_service->stageMove.calls.size(), 1);
        QVERIFY(m_service->stageMove.resume(false));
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

    void addExpiredCooldown(const QString& name, qint64 device) {
        auto* p = new Participant(QUuid::createUuid(), name, Participant::blue(), std::nullopt);
        p->setPhase(Phase::cooldown);
        context().insert(p);
        p->setDeviceID(device);
        p->setRecoveryTimerStartedAtMs(m_clock->nowMs() - 120000);
        QVERIFY(context().save().ok());
    }

    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<SharedManualClock> m_clock;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<PhaseTimerStore> m_timers;
    std::unique_ptr<KorvixServiceDouble> m_service;
    std::unique_ptr<ContentViewController> m_controller;
};

QTEST_GUILESS_MAIN(TestContentViewController)
#include "tst_contentviewcontroller.moc"
