// The settings card's section controllers on the real store and settings, with the Korvix
// service double: the host and port editors, the discovery list and the use of a found host,
// "Attempt reconnection", the participant sync, the device actions (the resend with the wearer's
// own electrode distance), the phase timers, the support mail and the questionnaire sources.
#include "DiscoveryTestSupport.h"
#include "HttpResponder.h"
#include "LogRecorder.h"
#include "MailStandIn.h"
#include "ScreenFixture.h"
#include "StatusFixtures.h"
#include "catalogue/QuestionnaireCacheStore.h"
#include "discovery/KorvixDiscoveryTransport.h"
#include "discovery/KorvixLANDiscovery.h"
#include "platform/AppSettings.h"
#include "protocol/JsonReading.h"
#include "protocol/JsonWriting.h"
#include "protocol/KorvixHostConfig.h"
#include "settings/AllDevicesSettings.h"
#include "settings/KorvixConnectionSettings.h"
#include "settings/QuestionnaireSourcesSettings.h"
#include "settings/SupportSettings.h"
#include "settings/TimersSettings.h"
#include "store/ModelContainer.h"
#include "store/Participant.h"
#include "store/PhaseTimerStore.h"

#include <QtTest>

using namespace std::chrono_literals;

// Lets DeviceFixture be a QTest data column, as resendRefusals_data uses it.
Q_DECLARE_METATYPE(DeviceFixture)

namespace {

// Sources that answer at once with what the test put in them.
class ListedTransport final : public KorvixDiscoveryTransport {
public:
    // What probeUDP returns; the tests change it between searches.
    QList<KorvixDiscoveryCandidate> udp;
    QList<KorvixDiscoveryCandidate> http;
    // Counts Bonjour browses only; the probes are not counted.
    int searches = 0;

    // Bonjour never finds anything here, so every candidate comes from the two probe lists.
    QCoro::Task<QList<KorvixDiscoveryCandidate>> browseBonjour(double) override {
        ++searches;
        co_return QList<KorvixDiscoveryCandidate>{};
    }
    // Returns what udp holds when the probe runs, so clearing the list before a new search empties
    // the result.
    QCoro::Task<QList<KorvixDiscoveryCandidate>> probeUDP(double) override { co_return udp; }
    QCoro::Task<QList<KorvixDiscoveryCandidate>> probeHTTP(double) override { co_return http; }
};

// Reads the stored settings directly. An unset key is expected to compare equal to an invalid
// QVariant, which the checks against QVariant() rely on.
QVariant stored(const QString& key) {
    return AppSettings::value(key);
}

// Parses a fixture into the message type the service double's refresh hands back.
KorvixStatusMessage statusOf(const StatusFixture& fixture) {
    return KorvixStatusMessage::fromJson(fixture.toJson());
}

} // namespace

class TestSettingsControllers : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> m_fixture;
    // The fixture's.
    SharedManualClock* m_clock = nullptr;
    // Like m_clock, this points into m_fixture and is cleared in cleanup before the fixture goes.
    PhaseTimerStore* m_timers = nullptr;
    KorvixServiceDouble* m_service = nullptr;

    ModelContext& context() { return m_fixture->context(); }

    // Inserted into the context but not saved; tests call save() when they need a context without
    // changes.
    Participant* addParticipant(const QString& name, Phase phase) {
        auto* participant =
            new Participant(QUuid::createUuid(), name, Participant::blue(), std::nullopt);
        participant->setPhase(phase);
        context().insert(participant);
        return participant;
    }

    // A fresh controller per call, wired by the fixture to its service, store and clock, so it
    // reads the stored configuration at construction.
    std::unique_ptr<KorvixConnectionSettings> connectionSettings() {
        auto settings = std::make_unique<KorvixConnectionSettings>();
        m_fixture->wire(*settings);
        return settings;
    }

private slots:
    // A new fixture for each test function and each data row; the tests assume they start with no
    // stored settings keys.
    void init() {
        m_fixture = std::make_unique<ScreenFixture>();
        m_clock = &m_fixture->clock;
        m_timers = &m_fixture->timers;
        m_service = &m_fixture->service;
    }
    void cleanup() {
        m_clock->advance(60s); // the deadlines of the requests end
        // The raw pointers are cleared before the fixture they point into is destroyed.
        m_service = nullptr;
        m_timers = nullptr;
        m_clock = nullptr;
        m_fixture.reset();
    }

    // --- Host and port editors ---

    void fieldsStartFromTheStoredConfiguration_data() {
        // Port values outside 1 to 65535 (0, 70000, -5) show the default 18080; only a valid
        // stored port shows as stored.
        QTest::addColumn<QVariant>("port");
        QTest::addColumn<QString>("portText");
        QTest::newRow("nothing stored") << QVariant() << "18080";
        QTest::newRow("0") << QVariant(0) << "18080";
        QTest::newRow("70000") << QVariant(70000) << "18080";
        QTest::newRow("negative") << QVariant(-5) << "18080";
        QTest::newRow("8080") << QVariant(8080) << "8080";
    }
    void fieldsStartFromTheStoredConfiguration() {
        QFETCH(QVariant, port);
        QFETCH(QString, portText);
        // The "nothing stored" row writes nothing, so the key stays absent rather than holding an
        // invalid value.
        if (port.isValid()) {
            AppSettings::setValue(korvixConfigKey::port, port);
        }
        const auto settings = connectionSettings();
        QCOMPARE(settings->portText(), portText);
        QCOMPARE(settings->primaryHostChoice(), PrimaryHostChoice::korvix1);
        QCOMPARE(settings->primaryHostText(), defaultKorvixPrimaryHost);
        QCOMPARE(settings->fallbackHostText(), defaultKorvixFallbackHost);
        QVERIFY(settings->networkMessage().isEmpty());
        QCOMPARE(stored(korvixConfigKey::port), port); // reading stores nothing
    }

    // Typed digit by digit, every valid step is stored; an invalid one keeps the last.
    void portIsSavedAsTyped() {
        // Trace: "" stores nothing and "80808" is above 65535, so the key keeps 8080; " +0081 " is
        // trimmed and read as 81; "80a" keeps that 81.
        const auto settings = connectionSettings();
        const QList<std::pair<QString, QVariant>> steps = {
            {"", QVariant()}, {"8", 8},        {"80", 80},      {"808", 808},
            {"8080", 8080},   {"80808", 8080}, {" +0081 ", 81}, {"80a", 81},
        };
        for (const auto& [text, expected] : steps) {
            settings->setPortText(text);
            QCOMPARE(stored(korvixConfigKey::port), expected);
            // Validity comes from the same hostPortRules check the controller uses, so the message
            // and canSavePort follow it step by step.
            const bool valid = hostPortRules::validatedPort(text).has_value();
            QCOMPARE(settings->networkMessage(), valid
                                                     ? QStringLiteral("Port saved")
                                                     : QStringLiteral("Enter a valid port number"));
            QCOMPARE(settings->canSavePort(), valid);
            // A saved port reads back in its stored form; a refused one stays as typed.
            QCOMPARE(settings->portText(), valid ? expected.toString() : text);
        }
        // Storing a port never starts a reconnect.
        QCOMPARE(m_service->resetAndReconnectCount, 0);
    }

    void fallbackHostIsSavedTrimmed() {
        const auto settings = connectionSettings();
        // Trailing spaces are trimmed before the host is checked and stored.
        settings->setFallbackHostText(QStringLiteral("10.0.0.9  "));
        QCOMPARE(stored(korvixConfigKey::fallbackHost), QVariant("10.0.0.9"));
        QCOMPARE(settings->fallbackHostText(), QStringLiteral("10.0.0.9"));
        QCOMPARE(settings->networkMessage(), QStringLiteral("Fallback host saved"));
        // Half-typed or short numeric forms too: "10.0.0" would connect to 10.0.0.0.
        for (const char* refused : {"10.0.0.9/x", "a b", "host?x", "x#y", "u@host", "", "10",
                                    "10.0", "10.0.0", "192.168.5", "10.0.0.09"}) {
            settings->setFallbackHostText(QString::fromLatin1(refused));
            QCOMPARE(settings->networkMessage(),
                     QStringLiteral("Enter a valid hostname or IP address"));
            QVERIFY(!settings->canSaveFallbackHost());
            // Each refused text leaves the last good host stored.
            QCOMPARE(stored(korvixConfigKey::fallbackHost), QVariant("10.0.0.9"));
        }
        // A bracketed IPv6 address is stored with its brackets as typed.
        settings->setFallbackHostText(QStringLiteral("[fe80::1]"));
        QCOMPARE(stored(korvixConfigKey::fallbackHost), QVariant("[fe80::1]"));
    }

    void primaryHostChoices() {
        const auto settings = connectionSettings();
        // The second built-in host is stored at once, without reconnecting.
        settings->setPrimaryHostChoice(PrimaryHostChoice::korvix2);
        QCOMPARE(stored(korvixConfigKey::primaryHost),
                 QVariant(hostPortRules::secondKorvixPrimaryHost));
        QCOMPARE(settings->networkMessage(), QStringLiteral("Primary host saved"));
        // Changing the choice stores the host but does not reconnect.
        QCOMPARE(m_service->resetAndReconnectCount, 0);

        // Custom while a built-in host is configured: an empty field, nothing stored.
        settings->setPrimaryHostChoice(PrimaryHostChoice::custom);
        QVERIFY(settings->primaryHostText().isEmpty());
        QVERIFY(!settings->canSavePrimaryHost());
        QCOMPARE(stored(korvixConfigKey::primaryHost),
                 QVariant(hostPortRules::secondKorvixPrimaryHost));

        // A custom host is stored by its button only.
        settings->setPrimaryHostText(QStringLiteral(" 10.1.2.3 "));
        QCOMPARE(stored(korvixConfigKey::primaryHost),
                 QVariant(hostPortRules::secondKorvixPrimaryHost));
        settings->savePrimaryHost();
        // The button stores the trimmed text, and the field shows it trimmed.
        QCOMPARE(stored(korvixConfigKey::primaryHost), QVariant("10.1.2.3"));
        QCOMPARE(settings->primaryHostText(), QStringLiteral("10.1.2.3"));
        QCOMPARE(settings->primaryHostChoice(), PrimaryHostChoice::custom);

        // Typing the first built-in name switches the choice to it, which stores it.
        settings->setPrimaryHostText(defaultKorvixPrimaryHost);
        QCOMPARE(settings->primaryHostChoice(), PrimaryHostChoice::korvix1);
        QCOMPARE(stored(korvixConfigKey::primaryHost), QVariant(defaultKorvixPrimaryHost));

        settings->setPrimaryHostChoice(PrimaryHostChoice::custom);
        settings->setPrimaryHostText(QStringLiteral("bad/host"));
        // The refused host is not stored: the key keeps the built-in default stored by the step
        // before.
        settings->savePrimaryHost();
        QCOMPARE(settings->networkMessage(),
                 QStringLiteral("Enter a valid hostname or IP address"));
        QCOMPARE(stored(korvixConfigKey::primaryHost), QVariant(defaultKorvixPrimaryHost));
    }

    // --- Discovery, the use of a found host, reconnection ---

    void discoveryListsWhatTheSearchFound() {
        // Shared with the discovery object, so the test can change the lists between searches.
        auto transport = std::make_shared<ListedTransport>();
        transport->udp = {
            candidate("10.0.0.7", 18080, KorvixDiscoverySource::udpProbe, "Desk 7", "s-7")};
        transport->http = {
            candidate("10.0.0.8", 18081, KorvixDiscoverySource::httpProbe, "Desk 8", "s-8")};
        KorvixLANDiscovery discovery(transport);
        const auto settings = connectionSettings();
        settings->setDiscovery(&discovery);

        // The controller pointer is a coroutine parameter rather than a lambda capture: parameters
        // are copied into the coroutine frame, while the lambda object is destroyed once this
        // expression ends.
        Started<bool> run([](KorvixConnectionSettings* s) -> QCoro::Task<bool> {
            co_await s->runDiscovery(true);
            co_return true;
        }(settings.get()));
        // QTRY_VERIFY runs the event loop until the search has finished.
        QTRY_VERIFY(run.done());
        QCOMPARE(settings->discoveredCandidates().size(), 2);
        const QVariantList rows = settings->candidateRows();
        // Row 0 is the HTTP candidate although the UDP list was filled first; the detail reads
        // host:port, then the session.
        QCOMPARE(rows.at(0).toMap().value("detail").toString(),
                 QStringLiteral("10.0.0.8:18081 · session s-8"));
        QCOMPARE(rows.at(0).toMap().value("badge").toString(), QStringLiteral("HTTP"));
        QCOMPARE(rows.at(0).toMap().value("badgeColour").toString(), QStringLiteral("blue"));
        QCOMPARE(rows.at(1).toMap().value("badge").toString(), QStringLiteral("UDP"));
        QCOMPARE(rows.at(1).toMap().value("badgeColour").toString(), QStringLiteral("orange"));
        QVERIFY(settings->discoveryError().isEmpty());

        // Nothing found on a forced search: the rows go, the red line says so.
        transport->udp.clear();
        transport->http.clear();
        Started<bool> again([](KorvixConnectionSettings* s) -> QCoro::Task<bool> {
            co_await s->runDiscovery(true);
            co_return true;
        }(settings.get()));
        QTRY_VERIFY(again.done());
        QVERIFY(settings->discoveredCandidates().isEmpty());
        // A forced search that finds nothing clears the old candidates and sets the error line,
        // instead of keeping the earlier rows.
        QCOMPARE(settings->discoveryError(),
                 QStringLiteral("No korvixs responded on this network."));
        // Lets the deadlines left by the two searches run out, as cleanup does.
        m_clock->advance(60s);
    }

    void usingAFoundHost_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("choice");
        // A plain address selects custom; a built-in name selects its own choice; a refused host
        // leaves the default korvix1.
        QTest::newRow("an address") << "10.0.0.7" << true << int(PrimaryHostChoice::custom);
        QTest::newRow("a built-in name")
            << hostPortRules::secondKorvixPrimaryHost << true << int(PrimaryHostChoice::korvix2);
        QTest::newRow("a slash") << "10.0.0.7/x" << false << int(PrimaryHostChoice::korvix1);
        QTest::newRow("a space") << "10.0.0 .7" << false << int(PrimaryHostChoice::korvix1);
        QTest::newRow("an at sign") << "u@10.0.0.7" << false << int(PrimaryHostChoice::korvix1);
    }
    void usingAFoundHost() {
        QFETCH(QString, host);
        QFETCH(bool, accepted);
        QFETCH(int, choice);
        const auto settings = connectionSettings();
        // Port 19000 is offered but must not be stored, as checked below.
        settings->useDiscoveredCandidate(
            candidate(host, 19000, KorvixDiscoverySource::udpProbe, "Desk 7", "s-7"));
        // Only an accepted host triggers one reset and reconnect.
        QCOMPARE(m_service->resetAndReconnectCount, accepted ? 1 : 0);
        QCOMPARE(int(settings->primaryHostChoice()), choice);
        QVERIFY(!AppSettings::contains(korvixConfigKey::port)); // the port is never stored
        if (accepted) {
            QCOMPARE(stored(korvixConfigKey::primaryHost), QVariant(host));
            // A built-in host switches the picker, whose change saves it once more.
            QCOMPARE(settings->networkMessage(), choice == int(PrimaryHostChoice::custom)
                                                     ? "Using Desk 7 (" + host + "). Reconnecting…"
                                                     : QStringLiteral("Primary host saved"));
            QCOMPARE(settings->primaryHostText(), host);
            QVERIFY(settings->discoveryError().isEmpty());
        } else {
            QVERIFY(!AppSettings::contains(korvixConfigKey::primaryHost));
            // A refused host sets the discovery error only, leaving networkMessage empty.
            QCOMPARE(settings->discoveryError(), "Could not set " + host + " as primary host.");
            QVERIFY(settings->networkMessage().isEmpty());
        }
    }

    void attemptReconnectionNamesTheConfiguredHost() {
        AppSettings::setValue(korvixConfigKey::primaryHost, "10.0.0.7");
        // An out-of-range port is stored, so the message must fall back to 18080.
        AppSettings::setValue(korvixConfigKey::port, 70000);
        const auto settings = connectionSettings();
        settings->attemptReconnection();
        QCOMPARE(settings->networkMessage(), QStringLiteral("Checking 10.0.0.7:18080…"));
        QCOMPARE(m_service->resetAndReconnectCount, 1);
        // isConnecting follows the service's connection state, not the button: it stays false
        // until the state is changed to connecting.
        QVERIFY(!settings->isConnecting());
        m_service->setConnectionState(ConnectionState::connecting());
        QVERIFY(settings->isConnecting());
    }

    // --- Participant sync ---

    void syncTakesKorvixsWord() {
        // A saved participant in cooldown with a running timer, which the status below does not
        // list and the sync must remove.
        Participant* gone = addParticipant("Gone", Phase::cooldown);
        QVERIFY(context().save().ok());
        m_timers->syncTimers(Phase::cooldown, {gone});
        // A protection the sync must clear before it reads the status (checked at the two lines
        // after the busy message).
        m_service->protectLocalStageMove(5, Phase::presentation);
        // The refresh is held until release(), so the busy state and the ignored second tap can be
        // seen.
        m_service->statusRefresh.holds = true;
        StatusFixture status;
        status.tsMs = m_clock->nowMs();
        status.devices = {DeviceFixture{.deviceId = 5}, DeviceFixture{.deviceId = 6}};
        // Two wearers the local store does not have: device 5 active, confirmed 30 s ago, and
        // device 6 in acclimation.
        status.participants = QList<ParticipantFixture>{
            ParticipantFixture{.deviceId = 5,
                               .stage = "active",
                               .mainConfirmedMs = m_clock->nowMs() - 30'000,
                               .wearer = WearerFixture{.wearerId = QStringLiteral("P-1"),
                                                       .wearerName = QStringLiteral("Ada")}},
            ParticipantFixture{.deviceId = 6,
                               .stage = "acclimation",
                               .wearer = WearerFixture{.wearerId = QStringLiteral("P-2"),
                                                       .wearerName = QStringLiteral("Grace")}}};
        m_service->statusRefresh.answer = statusOf(status);

        const auto settings = connectionSettings();
        settings->syncParticipantsWithKorvix();
        QVERIFY(settings->isSyncingParticipants());
        QCOMPARE(settings->networkMessage(),
                 QStringLiteral("Reading participant state from Korvix..."));
        QCOMPARE(m_service->clearAllProtectionsCount, 1);
        QVERIFY(m_service->protectedPhases.isEmpty());
        settings->syncParticipantsWithKorvix(); // a second tap while it runs does nothing
        // The tap while busy made no second refresh request.
        QCOMPARE(m_service->statusRefresh.calls.size(), 1);

        m_service->statusRefresh.release();
        QTRY_VERIFY(!settings->isSyncingParticipants());
        QCOMPARE(settings->networkMessage(),
                 QStringLiteral("Vantaline now matches Korvix: 2 added, 1 removed (1 presenting)"));
        QStringList names;
        for (Participant* participant : context().fetchAll<Participant>()) {
            names << participant->name();
        }
        // The device 6 wearer comes out of fetchAll before the device 5 wearer.
        QCOMPARE(names, (QStringList{"Grace", "Ada"}));
        QVERIFY(gone->isDeleted());
        // Removing the participant also removed its cooldown timer.
        QVERIFY(m_timers->endTimesByPhaseAndParticipant().value(Phase::cooldown).isEmpty());
        // The sync saved its changes itself.
        QVERIFY(!context().hasChanges());
    }

    void syncWithoutAStatusChangesNothing() {
        addParticipant("Ada", Phase::anticipation);
        QVERIFY(context().save().ok());
        // The refresh answers with no status at all.
        m_service->statusRefresh.answer = std::nullopt;
        const auto settings = connectionSettings();
        settings->syncParticipantsWithKorvix();
        QTRY_VERIFY(!settings->isSyncingParticipants());
        QCOMPARE(settings->networkMessage(),
                 QStringLiteral("Could not read participants from Korvix"));
        QCOMPARE(context().fetchAll<Participant>().size(), 1);
        // The protections are cleared even though the read then fails, so the clearing happens
        // before the read.
        QCOMPARE(m_service->clearAllProtectionsCount, 1);
    }

    // --- All devices ---

    // Cards by name in natural order; the list of ids is announced only when it changes, so the
    // page keeps its cards while Korvix's values move.
    void cardsFollowTheStatus() {
        AllDevicesSettings devices;
        devices.setKorvixService(m_service);
        QVERIFY(devices.deviceIds().isEmpty());
        QSignalSpy idsChanged(&devices, &AllDevicesSettings::deviceIdsChanged);
        StatusFixture fixture;
        fixture.devices = {DeviceFixture{.deviceId = 10, .battery = 80},
                           DeviceFixture{.deviceId = 2, .battery = 59}};
        m_service->publishStatus(fixture.toJson());
        // deviceIds is a QVariantList of the ids in ascending order, for QML.
        QCOMPARE(devices.deviceIds(), (QVariantList{2, 10}));
        QCOMPARE(devices.card(2).value("name").toString(), QStringLiteral("Device 2"));
        QCOMPARE(devices.card(2).value("batteryColour").toString(), QStringLiteral("orange"));
        QCOMPARE(idsChanged.count(), 1);
        fixture.devices[1].battery = 24;
        m_service->publishStatus(fixture.toJson());
        // A battery change updates the card without a new deviceIdsChanged, so the page keeps its
        // card delegates.
        QCOMPARE(idsChanged.count(), 1);
        QCOMPARE(devices.card(2).value("batteryText").toString(), QStringLiteral("24%"));
        // Dropping from 59 to 24 moves the colour from orange to red.
        QCOMPARE(devices.card(2).value("batteryColour").toString(), QStringLiteral("red"));
        // An id not in the status gives an empty card map.
        QVERIFY(devices.card(7).isEmpty());
    }

    void recordingToggle_data() {
        QTest::addColumn<bool>("acquiring");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("start accepted") << false << true << "recording"
                                        << "";
        QTest::newRow("stop accepted") << true << true << "stopped"
                                       << "";
        QTest::newRow("start refused") << false << false << "failed"
                                       << "Couldn't start recording. Try again.";
        QTest::newRow("stop refused") << true << false << "failed"
                                      << "Couldn't stop recording. Try again.";
        // An accepted answer with this status still shows the start error, so acceptance alone
        // does not count as success.
        QTest::newRow("device disagreed") << false << true << "intent_recorded_device_disagreed"
                                          << "Couldn't start recording. Try again.";
    }
    void recordingToggle() {
        QFETCH(bool, acquiring);
        QFETCH(bool, accepted);
        QFETCH(QString, status);
        QFETCH(QString, error);
        StatusFixture fixture;
        fixture.devices = {DeviceFixture{
            .deviceId = 3,
            .recordingStatus = RecordingFixture{.status = "online", .acquiring = acquiring}}};
        // Published before the controller exists; the check below shows that attaching reads the
        // current status at once.
        m_service->publishStatus(fixture.toJson());
        m_service->recording.answer = RecordingStartResult{
            .accepted = accepted, .status = status, .message = {}, .errorMessage = {}};
        AllDevicesSettings devices;
        devices.setKorvixService(m_service);
        QCOMPARE(devices.cards().first().toMap().value("isRecording").toBool(), acquiring);
        devices.toggleRecording(qint64(3));
        devices.toggleRecording(qint64(3)); // no guard: two taps, two requests
        QTRY_COMPARE(m_service->recording.calls.size(), 2);
        // The request asks for the opposite of what the device is doing.
        QCOMPARE(m_service->recording.calls.first().recording, !acquiring);
        // The error text says start or stop according to the device's state before the tap.
        QCOMPARE(devices.deviceActionError(), error);
    }

    // The resend carries the wearer's own distance: Korvix's record of it, else the local
    // participant's, and 18 only when neither is known.
    void resendStudyInfo_data() {
        QTest::addColumn<QVariant>("wearerDistance");
        QTest::addColumn<QVariant>("localDistance");
        QTest::addColumn<float>("sent");
        QTest::addColumn<QString>("sentText");
        // The text drops a trailing ".0": 16.0 is sent as "16" and 18 as "18", while 17.5 keeps
        // its decimal.
        QTest::newRow("the wearer's") << QVariant(17.5) << QVariant(16.0) << 17.5f << "17.5";
        QTest::newRow("the local participant's") << QVariant() << QVariant(16.0) << 16.0f << "16";
        QTest::newRow("neither") << QVariant() << QVariant() << 18.0f << "18";
    }
    void resendStudyInfo() {
        QFETCH(QVariant, wearerDistance);
        QFETCH(QVariant, localDistance);
        QFETCH(float, sent);
        QFETCH(QString, sentText);
        Participant* local = addParticipant("Ada", Phase::anticipation);
        // The local code is "P-9" while the wearer id below is " P-9 " with spaces; in the second
        // row the local participant's distance is still the one sent.
        local->setParticipantCode(QStringLiteral("P-9"));
        if (localDistance.isValid()) {
            local->setElectrodeDistanceCm(localDistance.toDouble());
        }
        WearerFixture wearer{.wearerId = QStringLiteral(" P-9 "),
                             .wearerName = QStringLiteral(" Ada "),
                             .queuePosition = 2};
        if (wearerDistance.isValid()) {
            wearer.electrodeDistanceCm = wearerDistance.toDouble();
        }
        StatusFixture fixture;
        fixture.devices = {DeviceFixture{.deviceId = 4, .wearer = wearer}};
        m_service->publishStatus(fixture.toJson());
        m_service->wearerUpdate.answer =
            WearerUpdateResult{.didSucceed = true, .studyInfoReadiness = {}};
        AllDevicesSettings devices;
        devices.setKorvixService(m_service);
        devices.setModelContext(&context());
        devices.resendStudyInfo(qint64(4));
        QTRY_COMPARE(m_service->wearerUpdate.calls.size(), 1);
        const WearerUpdate& update = m_service->wearerUpdate.calls.first();
        QCOMPARE(update.deviceId, 4);
        // participantCode keeps the wearer id exactly, spaces included, while participantId and
        // wearerName are trimmed.
        QCOMPARE(update.participantCode, QStringLiteral(" P-9 "));
        QCOMPARE(update.participantId, QStringLiteral("P-9"));
        QCOMPARE(update.wearerName, QStringLiteral("Ada"));
        QCOMPARE(update.queuePosition, 2);
        QCOMPARE(update.electrodeDistanceCm, sent);
        QVERIFY(update.studyInfo);
        QCOMPARE(update.studyInfo->electrodeDistance, sentText);
        // A resend fills studyInfo alone; comment, stage, image, metadata and study id stay unset.
        QVERIFY(!update.studyInfo->comment && !update.stage && !update.profileImageDataUrl &&
                !update.metadata && !update.studyId);
        QVERIFY(devices.deviceActionError().isEmpty());
    }

    void resendRefusals_data() {
        QTest::addColumn<DeviceFixture>("device");
        QTest::addColumn<bool>("sends");
        QTest::addColumn<QString>("error");
        QTest::newRow("no wearer")
            << DeviceFixture{.deviceId = 4} << false << "Missing wearer name or code for resend.";
        QTest::newRow("no id") << DeviceFixture{.deviceId = 4,
                                                .wearer = WearerFixture{.wearerName = "Ada"}}
                               << false << "Missing wearer name or code for resend.";
        // A complete wearer sends one request; the failed answer becomes the retry error.
        QTest::newRow("Korvix refuses")
            << DeviceFixture{.deviceId = 4,
                             .wearer = WearerFixture{.wearerId = "P-9", .wearerName = "Ada"}}
            << true << "Couldn't resend study info. Try again.";
    }
    void resendRefusals() {
        QFETCH(DeviceFixture, device);
        QFETCH(bool, sends);
        QFETCH(QString, error);
        StatusFixture fixture;
        fixture.devices = {device};
        m_service->publishStatus(fixture.toJson());
        m_service->wearerUpdate.answer =
            WearerUpdateResult{.didSucceed = false, .studyInfoReadiness = {}};
        AllDevicesSettings devices;
        devices.setKorvixService(m_service);
        devices.resendStudyInfo(qint64(4));
        // The error is set only when the asynchronous request has finished, so the check waits for
        // it.
        QTRY_COMPARE(devices.deviceActionError(), error);
        QCOMPARE(m_service->wearerUpdate.calls.size(), sends ? 1 : 0);
    }

    // --- Phase timers ---

    void timersFollowTheClockAndTheParticipants() {
        TimersSettings timers;
        timers.setModelContext(&context());
        timers.setPhaseTimerStore(m_timers);
        QCOMPARE(timers.anticipationText(), QStringLiteral("No participant in this phase"));
        QVERIFY(!timers.canOpenAnticipationTimer());
        QCOMPARE(timers.countdownText(), QStringLiteral("No timer"));
        QCOMPARE(timers.countdownColour(), QStringLiteral("secondary"));

        // A new participant re-syncs the timers: the cooldown runs from its recovery start.
        Participant* cool = addParticipant("Cool", Phase::cooldown);
        cool->setRecoveryTimerStartedAtMs(m_clock->nowMs());
        timers.tick();
        QCOMPARE(timers.cooldownText(), QStringLiteral("2:00"));

        // Two in anticipation: the earlier end counts.
        Participant* first = addParticipant("First", Phase::anticipation);
        // Entered 90 s ago, so 0:30 left as shown below means a 120 s anticipation; the second, 30
        // s in, ends later and is ignored.
        first->setPhaseEnteredAtMs(m_clock->nowMs() - 90'000);
        Participant* second = addParticipant("Second", Phase::anticipation);
        second->setPhaseEnteredAtMs(m_clock->nowMs() - 30'000);
        timers.tick();
        QCOMPARE(timers.anticipationText(), QStringLiteral("0:30"));
        QVERIFY(timers.canOpenAnticipationTimer());
        QCOMPARE(timers.countdownColour(), QStringLiteral("blue"));
        // Trace: 30 s left minus 19 s is 11 s, still blue; one second more gives 10 s, the first
        // red value.
        m_clock->advance(19s);
        timers.tick();
        QCOMPARE(timers.countdownText(), QStringLiteral("0:11"));
        QCOMPARE(timers.countdownColour(), QStringLiteral("blue"));
        m_clock->advance(1s);
        timers.tick();
        QCOMPARE(timers.countdownText(), QStringLiteral("0:10"));
        QCOMPARE(timers.countdownColour(), QStringLiteral("red"));
        // 10 s minus 8.8 s is 1.2 s, shown as 0:02 because partial seconds round up.
        m_clock->advance(8800ms); // 1.2 s left rounds up
        timers.tick();
        QCOMPARE(timers.countdownText(), QStringLiteral("0:02"));
        m_clock->advance(60s); // ended: 0:00 in red, and it can still be opened
        timers.tick();
        QCOMPARE(timers.countdownText(), QStringLiteral("0:00"));
        QCOMPARE(timers.countdownColour(), QStringLiteral("red"));
        QVERIFY(timers.canOpenAnticipationTimer());

        // A rename does not re-sync; a phase change does.
        m_timers->clearTimer(second, Phase::anticipation);
        m_timers->clearTimer(first, Phase::anticipation);
        first->setName(QStringLiteral("Renamed"));
        timers.tick();
        QCOMPARE(timers.anticipationText(), QStringLiteral("Timer not started"));
        // A phase change re-syncs, so the text moves away from "Timer not started".
        second->setPhase(Phase::presentation);
        timers.tick();
        QVERIFY(timers.anticipationText() != QStringLiteral("Timer not started"));
    }

    // --- Support ---

    void supportMailGoesToTheMailApp() {
        // An out-of-range port, so the body must show the default 18080.
        AppSettings::setValue(korvixConfigKey::port, 70000);
        MailStandIn mail;
        // The error text of this connection state reappears in the mail body.
        m_service->setConnectionState(ConnectionState::error("health check failed on every host"));
        SupportSettings support;
        support.setKorvixService(m_service);
        QList<QUrl> opened;
        support.setUrlOpener([&](const QUrl& url) {
            opened << url;
            return true;
        });
        support.makeSupportMailDraft();
        // isMailOpen is true straight after the call and goes back to false once the mail app
        // hand-off ends.
        QVERIFY(support.isMailOpen());
        // Copied while the mail is open, before the draft may go away.
        const SupportMailDraft draft = *support.supportDraft();
        QTRY_VERIFY(!support.isMailOpen());
        QCOMPARE(draft.subject, QStringLiteral("Vantaline app support"));
        QCOMPARE(draft.body, QStringLiteral("Hi,\n\nI need help with the vantaline app.\n\n"
                                            "Connection: Error: health check failed on every "
                                            "host\nFallback host: 192.168.1.20\nPort: 18080"));
        // The mail app is called with UTF-8 flags, the subject, the body and the recipient as
        // separate arguments.
        QCOMPARE(mail.arguments(), (QStringList{"--utf8", "--subject", draft.subject, "--body",
                                                draft.body, "mailto:support@vennoria.org"}));
        QCOMPARE(support.supportAlert(),
                 QStringLiteral("Support email draft handed to the mail app."));
        QVERIFY(opened.isEmpty());
    }

    void supportMailWithoutAMailApp() {
        // With no mail handler the controller opens the mailto URL through the opener instead,
        // with no alert.
        MailStandIn mail({.hasMailHandler = false});
        SupportSettings support;
        QList<QUrl> opened;
        support.setUrlOpener([&](const QUrl& url) {
            opened << url;
            return true;
        });
        support.makeSupportMailDraft();
        QCOMPARE(opened, QList<QUrl>{QUrl("mailto:support@vennoria.org")});
        QVERIFY(!support.isMailOpen());
        QVERIFY(support.supportAlert().isEmpty());
        QVERIFY(!mail.wasCalled());
    }

    void supportPhone_data() {
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QString>("fallback");
        QTest::newRow("a phone app") << true << "";
        QTest::newRow("none") << false
                              << "No phone app on this tablet: dial +31 20 555 0142 by hand.";
    }
    void supportPhone() {
        QFETCH(bool, handled);
        QFETCH(QString, fallback);
        SupportSettings support;
        QList<QUrl> opened;
        support.setUrlOpener([&](const QUrl& url) {
            opened << url;
            // The opener's return value tells the controller whether some app took the URL.
            return handled;
        });
        support.callSupport();
        QCOMPARE(opened, QList<QUrl>{QUrl("tel:+31205550142")});
        // The fallback text appears only when no app took the tel URL.
        QCOMPARE(support.phoneFallback(), fallback);
    }

    // --- Questionnaire sources ---

    void urlFieldsReadTheirDefaultsAndStoreEdits() {
        QuestionnaireSourcesSettings sources;
        QVERIFY(sources.questionnaireENURL().endsWith(
            "/korvix-essentials/questionnaires/questionnaires.en.json"));
        QVERIFY(sources.questionnaireNLURL().endsWith(
            "/korvix-essentials/questionnaires/questionnaires.nl.json"));
        // Any text is stored as typed; the URL check happens only when fetching.
        sources.setQuestionnaireNLURL(QStringLiteral("anything at all"));
        QCOMPARE(stored("questionnaireURL.nl"), QVariant("anything at all"));
        // Only the edited language is stored; English still reads its default.
        QVERIFY(!AppSettings::contains("questionnaireURL.en"));
    }

    // Only http and https addresses are fetched, English first; a failure of one does not stop
    // the other.
    void fetchQuestionnaires_data() {
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("nl");
        QTest::addColumn<QStringList>("downloaded");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("error");
        const QString refused = QStringLiteral(": enter a valid URL.");
        // A leading '@' marks a path on the local HttpResponder (see located below); blank text
        // means "skip this language" with no error.
        QTest::newRow("only Dutch") << "  "
                                    << "@/nl.json" << QStringList{"/nl.json"} << "Updated NL."
                                    << "";
        QTest::newRow("both") << "@/en.json"
                              << "@/nl.json" << QStringList{"/en.json", "/nl.json"}
                              << "Updated EN, NL."
                              << "";
        // file, qrc and ftp addresses are refused before any request, so the other language can
        // still be fetched.
        QTest::newRow("a file URL")
            << "file://" VANTALINE_FIXTURES_DIR "/questionnaires/document_en.json"
            << "@/nl.json" << QStringList{"/nl.json"} << "Updated NL."
            << "EN" + refused;
        QTest::newRow("a resource and ftp") << "qrc:/qt/qml/Vantaline/Ui/Theme.qml"
                                            << "ftp://127.0.0.1/nl.json" << QStringList{} << ""
                                            << "EN" + refused + "\n\nNL" + refused;
        QTest::newRow("not a URL") << "http://exa mple/en.json"
                                   << "" << QStringList{} << ""
                                   << "EN" + refused;
        // A 404 counts as a malformed document; the request is still made, so the path is listed
        // as downloaded.
        QTest::newRow("Dutch fails") << ""
                                     << "@/missing.json" << QStringList{"/missing.json"} << ""
                                     << "NL: Questionnaire JSON malformed: ";
        QTest::newRow("both empty") << ""
                                    << " \n"
                                    << QStringList{} << ""
                                    << "Enter at least one questionnaire URL before fetching.";
    }
    void fetchQuestionnaires() {
        QFETCH(QString, en);
        QFETCH(QString, nl);
        QFETCH(QStringList, downloaded);
        QFETCH(QString, status);
        QFETCH(QString, error);
        HttpResponder documents;
        QVERIFY(documents.listen());
        const QByteArray english = readFixture("questionnaires/document_en.json");
        // The Dutch document is the English fixture with its language field changed, since the
        // cache refuses a document whose language does not match.
        QByteArray dutch = english;
        dutch.replace("\"language\": \"en\"", "\"language\": \"nl\"");
        documents.setReply("/en.json", HttpResponder::Reply::json(english));
        documents.setReply("/nl.json", HttpResponder::Reply::json(dutch));
        documents.setReply("/missing.json", HttpResponder::Reply::raw(404, "gone"));
        // Turns an '@' path into the responder's full URL and leaves every other text as typed.
        const auto located = [&](QString text) {
            if (text.startsWith('@')) {
                text = documents.url(text.mid(1)).toString();
            }
            return text;
        };
        QuestionnaireCacheStore cache;
        QuestionnaireSourcesSettings sources;
        sources.setQuestionnaireCache(&cache);
        sources.setQuestionnaireENURL(located(en));
        sources.setQuestionnaireNLURL(located(nl));
        Started<bool> run([](QuestionnaireSourcesSettings* s) -> QCoro::Task<bool> {
            co_await s->fetchQuestionnaires();
            co_return true;
        }(&sources));
        // Busy while a download runs; a run without one ends at once.
        QCOMPARE(sources.isFetchingQuestionnaires(), !downloaded.isEmpty());
        // Up to 20 s, since real HTTP downloads run.
        QTRY_VERIFY_WITH_TIMEOUT(run.done(), 20000);
        QVERIFY(!sources.isFetchingQuestionnaires());
        QStringList paths;
        for (const auto& request : documents.requests()) {
            paths << request.path;
        }
        QCOMPARE(paths, downloaded);
        QCOMPARE(sources.questionnaireStatus(), status);
        const QString shown = sources.questionnaireFetchError();
        // Only the start of the error is checked: the parser's detail that follows may vary.
        QVERIFY2(error.isEmpty() ? shown.isEmpty() : shown.startsWith(error), qPrintable(shown));
        // What was not fetched from the web is not in the cache.
        QCOMPARE(cache.languages().contains("en"), downloaded.contains("/en.json"));
        QCOMPARE(sources.cachedColour("en"), downloaded.contains("/en.json")
                                                 ? QStringLiteral("secondary")
                                                 : QStringLiteral("orange"));
        if (!downloaded.contains("/en.json")) {
            QCOMPARE(sources.enCachedText(), QStringLiteral("not yet fetched"));
        } else {
            // The cached line of a fetched document starts with the prefix the test expects.
            QVERIFY2(sources.enCachedText().startsWith("v6 · "),
                     qPrintable(sources.enCachedText()));
        }
    }

    // A document refused at start-up (where no alert tells of it) is logged with its reason, cut
    // to the length of other outside text, and its line shows in the card until a download of
    // that language goes through.
    void refusedSourceIsLoggedAndShown_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("reason");
        // 100,000 levels of nesting are refused as malformed rather than parsed.
        QTest::newRow("100,000-deep nesting") << QByteArray(100'000, '[') + QByteArray(100'000, ']')
                                              << "Questionnaire JSON malformed: ";
        // A 5,000-character language is refused by the schema check; the reason is matched only up
        // to its first letters because the logged line is cut.
        QByteArray longLanguage = readFixture("questionnaires/document_en.json");
        longLanguage.replace("\"language\": \"en\"",
                             "\"language\": \"" + QByteArray(5000, 'x') + "\"");
        QTest::newRow("5,000 characters where the language should be")
            << longLanguage << "Questionnaire schema mismatch: payload language 'xxx";
        // An empty document here means the responder answers 404.
        QTest::newRow("not found") << QByteArray() << "Questionnaire JSON malformed: ";
        Json crowded = parseJson(readFixture("questionnaires/document_en.json"));
        crowded["language"] = "nl";
        Json options = Json::array();
        for (int i = 0; i < 100'000; ++i) {
            options.push_back("Option " + std::to_string(i));
        }
        // One question gets 100,000 options, well past the limit of 500 named in the expected
        // reason.
        crowded["slots"][0]["questions"][0]["options"] = std::move(options);
        QTest::newRow("100,000 options in one question")
            << *encodeJson(crowded).bytes
            << "Questionnaire schema mismatch: question 's1_intro' of questionnaire 'q1' has "
               "100000 options (at most 500 are allowed)";
    }
    void refusedSourceIsLoggedAndShown() {
        QFETCH(QByteArray, document);
        QFETCH(QString, reason);
        HttpResponder documents;
        QVERIFY(documents.listen());
        documents.setReply("/nl.json", document.isEmpty() ? HttpResponder::Reply::raw(404, "gone")
                                                          : HttpResponder::Reply::json(document));
        QuestionnaireCacheStore cache;
        QuestionnaireSourcesSettings sources;
        sources.setQuestionnaireCache(&cache);
        QSignalSpy changes(&sources, &QuestionnaireSourcesSettings::cacheChanged);
        // Records the log lines whose category ends in ".Questionnaires".
        LogRecorder log(".Questionnaires");
        // The refresh is called directly on the cache, as at start-up, without going through the
        // controller's fetch.
        QVERIFY(QCoro::waitFor(cache.refresh(documents.url("/nl.json"), "nl")));

        // The refusal is logged exactly once.
        QCOMPARE(log.lines().size(), 1);
        const QString line = log.lines().first();
        QVERIFY2(line.startsWith("Questionnaire document (nl) refused: " + reason),
                 qPrintable(line));
        // Even the 5,000-character language leaves a line under 400 characters, because the
        // outside text is cut.
        QVERIFY2(line.size() < 400, qPrintable(line));
        QVERIFY(changes.count() >= 1);
        // The card's line repeats the logged reason that follows "refused: ".
        QCOMPARE(sources.nlRefusalText(),
                 "Last download failed: " + line.section(QStringLiteral("refused: "), 1));
        // A Dutch refusal leaves the English line untouched.
        QVERIFY(sources.enRefusalText().isEmpty());

        QByteArray dutch = readFixture("questionnaires/document_en.json");
        dutch.replace("\"language\": \"en\"", "\"language\": \"nl\"");
        documents.setReply("/nl.json", HttpResponder::Reply::json(dutch));
        QVERIFY(!QCoro::waitFor(cache.refresh(documents.url("/nl.json"), "nl")));
        // A good Dutch document clears the Dutch refusal line.
        QVERIFY(sources.nlRefusalText().isEmpty());
    }
};

// Runs without a GUI application object; the controllers are tested apart from QML.
QTEST_GUILESS_MAIN(TestSettingsControllers)
#include "tst_settingscontrollers.moc"
