// A participant as a device's wearer on Korvix: the registration that the reconciliation honours
// begins before the update goes and stays after a failure, resends and clears pass Korvix's answer
// on, and nothing goes without a service.
#include "KorvixServiceDouble.h"
#include "StartedTask.h"
#include "workflows/WearerAssignment.h"

#include <QtTest>
#include <memory>

namespace {

// Each call builds an update for the given device with the same participant code, name and id, so
// the recorded call's wearer name can be checked against "Ada".
WearerUpdate updateFor(qint64 deviceId) {
    WearerUpdate update;
    update.deviceId = deviceId;
    update.participantCode = QStringLiteral("33333333-3333-4333-8333-333333333333");
    update.wearerName = QStringLiteral("Ada");
    update.participantId = QStringLiteral("P-1");
    return update;
}

} // namespace

class TestWearerAssignment : public QObject {
    Q_OBJECT

private slots:
    // Each test starts with a new service double and a new workflow wired to it; a test that needs
    // no service detaches it itself.
    void init() {
        m_service = std::make_unique<KorvixServiceDouble>();
        m_wearers = std::make_unique<WearerAssignment>();
        m_wearers->setKorvixService(m_service.get());
    }
    // The workflow goes first, so it no longer points at the service when the double releases its
    // held calls and is destroyed.
    void cleanup() {
        m_wearers.reset();
        m_service->releaseHeld();
        m_service.reset();
    }

    // Three cases: Korvix accepts, Korvix refuses, and Korvix accepts with no registrations
    // attached, which checks that the update still goes out without them.
    void registration_data() {
        QTest::addColumn<bool>("korvixTakesIt");
        QTest::addColumn<bool>("withRegistrations");
        QTest::newRow("taken") << true << true;
        QTest::newRow("refused, kept for the resend") << false << true;
        QTest::newRow("no registrations to join") << true << false;
    }
    // The update is held open so the registration can be seen while the call is outstanding.
    // Resuming it must finish the task at once, and the registration must stay pending whichever
    // answer Korvix gives.
    void registration() {
        QFETCH(bool, korvixTakesIt);
        QFETCH(bool, withRegistrations);
        Participant ada(QUuid::createUuid(), QStringLiteral("Ada"), Participant::blue(),
                        std::nullopt);
        WearerRegistrations registrations;
        if (withRegistrations) {
            m_wearers->setRegistrations(&registrations);
        }
        // Holds the update until resume() supplies the answer, instead of answering it
        // immediately.
        m_service->wearerUpdate.holds = true;
        auto sent = startTask(m_wearers->registerWearer(&ada, updateFor(4)));
        // Registered before Korvix answers.
        QCOMPARE(registrations.isPending(&ada, 4), withRegistrations);
        QCOMPARE(m_service->wearerUpdate.calls.size(), 1);
        QCOMPARE(m_service->wearerUpdate.calls.first().wearerName, QStringLiteral("Ada"));
        // resume() yields true only if a held call was waiting for this answer.
        QVERIFY(m_service->wearerUpdate.resume(WearerUpdateResult{korvixTakesIt, std::nullopt}));
        QVERIFY(sent->done);
        QCOMPARE(sent->value.didSucceed, korvixTakesIt);
        // Korvix showing the wearer ends it, not the answer.
        QCOMPARE(registrations.isPending(&ada, 4), withRegistrations);
    }

    // In the "no service" row the preset answer would succeed, yet both tasks must fail and the
    // double must record no call.
    void resendAndClear_data() {
        QTest::addColumn<bool>("hasService");
        QTest::addColumn<bool>("korvixTakesIt");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<int>("calls");
        QTest::newRow("taken") << true << true << true << 1;
        QTest::newRow("refused") << true << false << false << 1;
        QTest::newRow("no service") << false << true << false << 0;
    }
    // The answers are preset rather than held, so both tasks should finish before the checks run.
    // Without a service, neither call may reach the double.
    void resendAndClear() {
        QFETCH(bool, hasService);
        QFETCH(bool, korvixTakesIt);
        QFETCH(bool, succeeds);
        QFETCH(int, calls);
        if (!hasService) {
            m_wearers->setKorvixService(nullptr);
        }
        // The same flag decides both the update's result and the clearing's result.
        m_service->wearerUpdate.answer = WearerUpdateResult{korvixTakesIt, std::nullopt};
        m_service->wearerClearing.answer = korvixTakesIt;
        auto resent = startTask(m_wearers->resend(updateFor(4)));
        auto cleared = startTask(m_wearers->clear(4));
        QVERIFY(resent->done && cleared->done);
        QCOMPARE(resent->value.didSucceed, succeeds);
        QCOMPARE(cleared->value, succeeds);
        QCOMPARE(m_service->wearerUpdate.calls.size(), calls);
        QCOMPARE(m_service->wearerClearing.calls.size(), calls);
    }

    // A screen may go away with its workflow while Korvix answers.
    void aResendOutlivesItsWorkflowObject() {
        // The update is held so the workflow can be destroyed while the call is still open. The
        // task must still complete with Korvix's answer.
        m_service->wearerUpdate.holds = true;
        auto resent = startTask(m_wearers->resend(updateFor(4)));
        m_wearers.reset();
        QVERIFY(m_service->wearerUpdate.resume(WearerUpdateResult{true, std::nullopt}));
        QVERIFY(resent->done);
        QVERIFY(resent->value.didSucceed);
    }

private:
    // Declared before m_wearers, so it is destroyed after it; cleanup() also resets the two in
    // that order explicitly.
    std::unique_ptr<KorvixServiceDouble> m_service;
    std::unique_ptr<WearerAssignment> m_wearers;
};

QTEST_GUILESS_MAIN(TestWearerAssignment)
#include "tst_wearerassignment.moc"
