// The reconciliation driver on the real service talking to the fake Korvix peer on loopback: the
// whole way of a cooldown's advance, with real requests and real acknowledgements.
#include "StatusFixtures.h"
#include "ThroughKorvixFixture.h"
#include "participants/ReconciliationDriver.h"
#include "store/Participant.h"
#include "store/UuidText.h"
#include "store/WearerRegistrations.h"

#include <QtTest>

using namespace std::chrono_literals;
using OptionalText = std::optional<QString>;

namespace {

const QUuid adaId = QUuid::fromString(QStringLiteral("11111111-1111-4111-8111-111111111111"));

} // namespace

class TestReconciliationThroughKorvix : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_harness = std::make_unique<ThroughKorvixFixture>();
        m_driver = std::make_unique<ReconciliationDriver>();
        m_harness->wire(*m_driver);
    }
    void cleanup() {
        // The loop ends at its next wake-up once the driver is gone.
        m_driver.reset();
        m_harness.reset();
    }

    // Every new status on the stream mirrors Korvix's participants into the store.
    void mirrorsTheStream() {
        QVERIFY(m_harness->startConnected(
            statusWithWearers(m_harness->clock.nowMs(), {{3, QStringLiteral("Ada")}, {4, {}}})));
        QTRY_COMPARE(names(), QStringList{"Ada"});
        m_harness->peer.sendStatus(
            statusWithWearers(m_harness->clock.nowMs() + 1, {{4, QStringLiteral("Grace")}}));
        QTRY_COMPARE(names(), QStringList{"Grace"});
        QVERIFY(!context().hasChanges());
    }

    // Korvix is asked to move the participant (by its code), the local move follows its
    // acknowledgement, and a host that still reports cooldown afterwards does not pull the
    // participant back while the move is pending.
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
        m_driver->runRootTask();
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
        QTRY_VERIFY(!m_driver->isAutoAdvancingRecoveryParticipant());
        QCOMPARE(ada->phase(), Phase::offboarding);
        QVERIFY(!context().hasChanges());
    }

    // A wearer cleared on Korvix (from another tablet, say) takes its participant out of the
    // store with the very status revision that shows it; a registration of this app's still
    // under way keeps its own participant meanwhile.
    void aWearerClearedOnKorvixLeavesTheStore() {
        WearerRegistrations registrations;
        m_driver->setWearerRegistrations(&registrations);
        QVERIFY(m_harness->startConnected(
            statusWithWearers(m_harness->clock.nowMs(), {{3, QStringLiteral("Ada")}})));
        QTRY_COMPARE(names(), QStringList{"Ada"});
        auto* newcomer = new Participant(QUuid::createUuid(), QStringLiteral("Newcomer"),
                                         Participant::blue(), std::nullopt);
        newcomer->setDeviceID(4);
        context().insert(newcomer);
        QVERIFY(context().save().ok());
        registrations.begin(newcomer, 4);

        const qint64 revision = m_harness->service->statusRevision();
        m_harness->peer.sendStatus(
            statusWithWearers(m_harness->clock.nowMs() + 1, {{3, {}}, {4, {}}}));
        QTRY_VERIFY(m_harness->service->statusRevision() > revision);
        QCOMPARE(names(), QStringList{"Newcomer"});
        QVERIFY(!context().hasChanges());
    }

private:
    ModelContext& context() { return m_harness->context(); }

    QStringList names() {
        QStringList result;
        for (Participant* p : context().fetchAll<Participant>()) {
            result.append(p->name());
        }
        result.sort();
        return result;
    }

    std::unique_ptr<ThroughKorvixFixture> m_harness;
    std::unique_ptr<ReconciliationDriver> m_driver;
};

QTEST_GUILESS_MAIN(TestReconciliationThroughKorvix)
#include "tst_reconciliationthroughkorvix.moc"
