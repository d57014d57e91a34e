// The settings card's connection and device sections on the real service against the fake Korvix
// peer on loopback, on the manual clock: the discovery list shows the hosts the UDP and HTTP
// probes find, with their badges, and using one reconnects the service to it; "Attempt
// reconnection"; the participant sync adds and removes participants; Start and Stop from the
// device cards; the study-info resend with the wearer's own electrode distance.
#include "DiscoveryFakes.h"
#include "DiscoveryTestSupport.h"
#include "StatusFixtures.h"
#include "ThroughKorvixFixture.h"
#include "UdpProbeResponder.h"
#include "discovery/KorvixLANDiscovery.h"
#include "discovery/LiveKorvixDiscoveryTransport.h"
#include "settings/AllDevicesSettings.h"
#include "settings/KorvixConnectionSettings.h"
#include "store/Participant.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Converts a string member of a captured request body to a QString so it can be compared against
// QString literals.
QString text(const Json& value) {
    return QString::fromStdString(value.get<std::string>());
}

// Sets only the wearer's id and name and leaves every other field at its default; a test that
// needs more, like the electrode distance in the resend test, sets it on the returned copy.
WearerFixture wearer(const QString& id, const QString& name) {
    return WearerFixture{.wearerId = id, .wearerName = name};
}

} // namespace

// Each test slot gets a fresh ThroughKorvixFixture from init and loses it in cleanup, so no peer,
// service, clock or store state carries from one test to the next.
class TestSettingsThroughKorvix : public QObject {
    Q_OBJECT

    std::unique_ptr<ThroughKorvixFixture> m_harness;

    // Only valid between init and cleanup, since it dereferences the harness.
    ModelContext& context() { return m_harness->context(); }

    // Uses the harness clock's reading at the moment of the call as tsMs, so a document built
    // after runToEnd has advanced the clock carries a later time than one built before.
    Json statusWith(QList<DeviceFixture> devices, QList<ParticipantFixture> participants) {
        StatusFixture status;
        status.tsMs = m_harness->clock.nowMs();
        status.devices = std::move(devices);
        status.participants = std::move(participants);
        return status.toJson();
    }

    // Runs a coroutine of a controller to its end, moving the clock for its sleeps.
    template <typename Start>
    bool runToEnd(Start start) {
        // The flag is passed by value into the coroutine below, so a copy lives in the coroutine
        // frame and stays valid for as long as that frame does.
        auto done = std::make_shared<bool>(false);
        // The coroutine lambda takes the starter and the flag as parameters, not captures: the
        // lambda object is a temporary that is gone after this statement, while parameters are
        // copied into the coroutine frame.
        [](Start begin, std::shared_ptr<bool> finished) -> QCoro::Task<> {
            co_await begin();
            *finished = true;
        }(start, done);
        // Every poll moves the manual clock 100 ms and lets the peer harness settle, so sleeps
        // inside the controller elapse; the result is false if the coroutine has not finished
        // within qWaitFor's timeout.
        return QTest::qWaitFor([&] {
            m_harness->clock.advance(100ms);
            PeerHarness::settle(5);
            return *done;
        });
    }

private slots:
    void init() {
        m_harness = std::make_unique<ThroughKorvixFixture>();
        // Set before any test runs, so control requests sent to the main peer get acknowledged.
        m_harness->peer.setAcknowledgesControls(true);
    }
    void cleanup() { m_harness.reset(); }

    // The UDP probe's answer and the HTTP probe's host are listed with their badges; using the
    // second host reconnects the service to it, and "Attempt reconnection" goes there again.
    void discoveredHostIsUsed() {
        // Both peers report the same document, so whichever one the service is connected to,
        // waitUntilConnected can compare the status against it.
        FakeKorvixPeer& second = m_harness->addFallbackPeer();
        const Json status = statusWith({DeviceFixture{.deviceId = 5}}, {});
        m_harness->peer.setStatusDocument(status);
        second.setStatusDocument(status);
        // Connecting to the main peer first makes the later move to the second host observable
        // through activeHost.
        QVERIFY(m_harness->startConnected(status));
        QCOMPARE(m_harness->service->activeHost(), m_harness->peer.host());

        UdpProbeResponder udp;
        QVERIFY(udp.listen());
        // The UDP reply names the main peer's port, so the UDP candidate is the main peer's host
        // on that port.
        udp.setReply(UdpProbeResponder::reply(m_harness->peer.port(), "session-udp"));
        LiveKorvixDiscoveryTransport::Options options;
        // Bonjour browsing goes through the fake browser; the expected badges below contain only a
        // UDP and an HTTP row.
        options.makeBonjourBrowser = [] {
            return std::make_unique<FakeBonjourServiceBrowser>();
        };
        options.udpTarget = {udp.address(), udp.port()};
        options.httpEndpoints =
            QList{HTTPKorvixDiscoveryProber::Endpoint{second.host(), second.port()}};
        KorvixLANDiscovery discovery(std::make_shared<LiveKorvixDiscoveryTransport>(options));

        KorvixConnectionSettings settings;
        settings.setKorvixService(m_harness->service.get());
        settings.setDiscovery(&discovery);
        QVERIFY(runToEnd([&] { return settings.runDiscovery(true); }));
        QVERIFY(settings.discoveryError().isEmpty());
        QMap<QString, QString> badges;
        for (const QVariant& row : settings.candidateRows()) {
            badges.insert(row.toMap().value("id").toString(),
                          row.toMap().value("badge").toString());
        }
        const QString port = QString::number(m_harness->peer.port());
        QCOMPARE(badges, (QMap<QString, QString>{{"127.0.0.1:" + port, "UDP"},
                                                 {"127.0.0.2:" + port, "HTTP"}}));

        // The index is found by host rather than by position, since the order of discovered
        // candidates is not asserted.
        int chosen = -1;
        for (int index = 0; index < settings.discoveredCandidates().size(); ++index) {
            if (settings.discoveredCandidates().at(index).host == second.host()) {
                chosen = index;
            }
        }
        // Using a candidate reconnects the service to that host, which is why the test then waits
        // for a connection to the second peer.
        settings.useDiscoveredCandidate(chosen);
        QVERIFY(settings.networkMessage().startsWith("Using "));
        QVERIFY(m_harness->waitUntilConnected(second, status));
        QCOMPARE(m_harness->service->activeHost(), second.host());

        // The message names the active host, now the second peer; right after the call the state
        // is no longer connected, and the reconnection returns to the second host, not the first.
        settings.attemptReconnection();
        QCOMPARE(settings.networkMessage(), "Checking 127.0.0.2:" + port + "…");
        QVERIFY(m_harness->state() != ConnectionState::Kind::connected);
        QVERIFY(m_harness->waitUntilConnected(second, status));
        QCOMPARE(m_harness->service->activeHost(), second.host());
    }

    // Korvix names two wearers; the store holds one participant Korvix no longer knows.
    void syncAddsAndRemovesParticipants() {
        // Saved before connecting so the sync finds it in the store; Korvix names no such wearer,
        // so the sync removes it.
        auto* gone =
            new Participant(QUuid::createUuid(), "Gone", Participant::blue(), std::nullopt);
        context().insert(gone);
        QVERIFY(context().save().ok());
        const Json status =
            statusWith({DeviceFixture{.deviceId = 5}, DeviceFixture{.deviceId = 6}},
                       {ParticipantFixture{
                            .deviceId = 5, .stage = "acclimation", .wearer = wearer("P-1", "Ada")},
                        ParticipantFixture{
                            .deviceId = 6, .stage = "cooldown", .wearer = wearer("P-2", "Grace")}});
        m_harness->peer.setStatusDocument(status);
        QVERIFY(m_harness->startConnected(status));

        KorvixConnectionSettings settings;
        m_harness->wire(settings);
        QVERIFY(runToEnd([&] { return settings.syncParticipantsWithKorvix(); }));
        // P-1 and P-2 are new to the store and "Gone" is unknown to Korvix, giving 2 added and 1
        // removed.
        QCOMPARE(settings.networkMessage(),
                 QStringLiteral("Vantaline now matches Korvix: 2 added, 1 removed"));
        QStringList names;
        for (Participant* participant : context().fetchAll<Participant>()) {
            // Each name is paired with its phase's raw value, which here equals the stage string
            // Korvix reported; the list is sorted because fetch order is not asserted.
            names << participant->name() + ":" + phase::rawValue(participant->phase());
        }
        names.sort();
        QCOMPARE(names, (QStringList{"Ada:acclimation", "Grace:cooldown"}));

        // Nothing changed since: the same words.
        QVERIFY(runToEnd([&] { return settings.syncParticipantsWithKorvix(); }));
        QCOMPARE(settings.networkMessage(), QStringLiteral("Vantaline already matches Korvix"));
    }

    void startAndStopFromAllDevices() {
        // The two documents differ only in whether device 5 is acquiring.
        const auto device = [](bool acquiring) {
            return DeviceFixture{.deviceId = 5,
                                 .recordingStatus =
                                     RecordingFixture{.status = "online", .acquiring = acquiring}};
        };
        const Json idle = statusWith({device(false)}, {});
        m_harness->peer.setStatusDocument(idle);
        QVERIFY(m_harness->startConnected(idle));
        AllDevicesSettings devices;
        devices.setKorvixService(m_harness->service.get());
        QCOMPARE(devices.cards().first().toMap().value("isRecording").toBool(), false);

        const QString path = korvixpath::deviceControlPath(5, "recording");
        const auto recording = statusWith({device(true)}, {});
        // The peer already reports recording when the toggle is sent, so the status the service
        // reads afterwards shows the device acquiring.
        m_harness->peer.setStatusDocument(recording);
        QVERIFY(runToEnd([&] {
            // The device passed is the one in the current, idle status, so the toggle asks for
            // recording: true.
            return devices.toggleRecording(m_harness->service->currentStatus()->devices.first());
        }));
        QCOMPARE(m_harness->peer.requests(path).size(), 1);
        QCOMPARE(m_harness->peer.requests(path).first().json()["recording"].get<bool>(), true);
        // QTRY because the card only changes once a status showing acquiring has reached the
        // service.
        QTRY_COMPARE(devices.cards().first().toMap().value("isRecording").toBool(), true);
        QVERIFY(devices.deviceActionError().isEmpty());

        // Back to idle: the next toggle starts from a recording device, sends recording: false,
        // and makes two requests in all.
        m_harness->peer.setStatusDocument(idle);
        QVERIFY(runToEnd([&] {
            return devices.toggleRecording(m_harness->service->currentStatus()->devices.first());
        }));
        QCOMPARE(m_harness->peer.requests(path).size(), 2);
        QCOMPARE(m_harness->peer.requests(path).last().json()["recording"].get<bool>(), false);
        QTRY_COMPARE(devices.cards().first().toMap().value("isRecording").toBool(), false);
    }

    // Korvix holds 17.5 cm for the wearer: the resend keeps it.
    void resendKeepsTheWearersDistance() {
        WearerFixture grace = wearer("P-2", "Grace");
        grace.electrodeDistanceCm = 17.5;
        grace.queuePosition = 3;
        // The wearer is carried on the device, not in the participants list.
        const Json status = statusWith({DeviceFixture{.deviceId = 6, .wearer = grace}}, {});
        m_harness->peer.setStatusDocument(status);
        QVERIFY(m_harness->startConnected(status));
        AllDevicesSettings devices;
        devices.setKorvixService(m_harness->service.get());
        QVERIFY(runToEnd([&] {
            return devices.resendStudyInfo(m_harness->service->currentStatus()->devices.first());
        }));
        const QString path = korvixpath::deviceControlPath(6, "wearer");
        QCOMPARE(m_harness->peer.requests(path).size(), 1);
        const Json body = m_harness->peer.requests(path).first().json();
        // The distance goes out twice: as the number electrode_distance_cm and as the text "17.5"
        // inside study_info.
        QCOMPARE(body["electrode_distance_cm"].get<double>(), 17.5);
        QCOMPARE(text(body["study_info"]["electrode_distance"]), QStringLiteral("17.5"));
        QCOMPARE(text(body["participant_id"]), QStringLiteral("P-2"));
        QCOMPARE(text(body["wearer_name"]), QStringLiteral("Grace"));
        QVERIFY(devices.deviceActionError().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSettingsThroughKorvix)
#include "tst_settingsthroughkorvix.moc"
