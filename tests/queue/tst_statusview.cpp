// The participant status sheet's controller on the real store in a temporary folder and the
// service double: headings, checklist rows, pills, the start result rule, the note's values, the
// questionnaire button and merge, the comment limit, saving the participant's details and the
// study-info resend.
#include "ScreenFixture.h"
#include "StatusFixtures.h"
#include "queue/StatusViewController.h"
#include "store/Answers.h"
#include "store/ModelContainer.h"
#include "store/Participant.h"
#include "store/UuidText.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QtTest>

using OptionalText = std::optional<QString>;
using OptionalDistance = std::optional<double>;
using OptionalQuality = std::optional<qint64>;
using OptionalDevice = std::optional<qint64>;

Q_DECLARE_METATYPE(Phase)
Q_DECLARE_METATYPE(StatusState)

namespace {

// Constant participant id that add() gives every inserted participant. Tests compare its uppercase
// text form against the id heading, the note values and the wearer updates.
const QUuid adaId = QUuid::fromString(QStringLiteral("33333333-3333-4333-8333-333333333333"));

// Builds a study-info readiness value; both messages default to absent so a data row names only
// what it needs. For example, readiness("failed", false, std::nullopt, "Timeout") has no blocking
// message, and studyInfoRow expects the row detail to fall back to "Timeout".
KorvixStudyInfoReadiness readiness(const QString& status, bool canStart,
                                   OptionalText blocking = std::nullopt,
                                   OptionalText lastError = std::nullopt) {
    KorvixStudyInfoReadiness value;
    value.provisioningStatus = status;
    value.canStartRecording = canStart;
    value.blockingMessage = blocking;
    value.lastErrorMessage = lastError;
    return value;
}

// Returns the marker "<absent>" both when the update carries no metadata map and when the map
// lacks the key. A data row can then expect absence as an ordinary string beside real values.
QString metadataText(const WearerUpdate& update, const QString& key) {
    if (!update.metadata || !update.metadata->contains(key)) {
        return QStringLiteral("<absent>");
    }
    return update.metadata->value(key).stringValue();
}

// A uniformly filled RGB32 image of the requested size, used as a stored picture or camera capture
// where only its size or its difference from another image matters.
QImage solidImage(int width, int height, QColor color = Qt::darkCyan) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

class TestStatusView : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. It builds a fresh fixture and store, puts
    // the service double in the connected state, and wires a new sheet controller to them. A test
    // that needs a disconnected service must switch it explicitly, as pills() does.
    void init() {
        m_fixture = std::make_unique<ScreenFixture>();
        m_service = &m_fixture->service;
        m_service->setConnectionState(ConnectionState::connected());
        m_sheet = std::make_unique<StatusViewController>();
        m_fixture->wire(*m_sheet);
    }
    // The sheet is destroyed before releaseHeld() is called on the double. m_service points into
    // the fixture, so it is nulled before the fixture that owns it is reset.
    void cleanup() {
        m_sheet.reset();
        m_service->releaseHeld();
        m_service = nullptr;
        m_fixture.reset();
    }

    // --- Headings ---

    void headings_data() {
        QTest::addColumn<OptionalDevice>("deviceId");
        QTest::addColumn<OptionalText>("alias"); // of device 4 in the status
        QTest::addColumn<OptionalText>("code");
        QTest::addColumn<QString>("deviceTitle");
        QTest::addColumn<QString>("idText");
        // The uppercase id text is what the id heading falls back to when the participant has no
        // usable code, as the "no device", "blank alias" and "no alias" rows expect.
        const QString uuid = uppercaseUuidText(adaId);
        // Reading the rows: with no device the title is "No device assigned". A device missing
        // from the status is titled by its number. An alias and a code are shown trimmed. A
        // whitespace-only alias falls back to "Device 4", and a whitespace-only code falls back to
        // the id text.
        QTest::newRow("no device")
            << OptionalDevice() << OptionalText() << OptionalText() << "No device assigned" << uuid;
        QTest::newRow("device not in the status")
            << OptionalDevice(9) << OptionalText("Chest") << OptionalText("P-1") << "Device 9"
            << "P-1";
        QTest::newRow("alias trimmed") << OptionalDevice(4) << OptionalText(" \n Chest strap \t")
                                       << OptionalText("  P-2 ") << "Chest strap"
                                       << "P-2";
        QTest::newRow("blank alias") << OptionalDevice(4) << OptionalText("   ")
                                     << OptionalText("   ") << "Device 4" << uuid;
        QTest::newRow("no alias") << OptionalDevice(4) << OptionalText() << OptionalText()
                                  << "Device 4" << uuid;
    }
    void headings() {
        QFETCH(OptionalDevice, deviceId);
        QFETCH(OptionalText, alias);
        QFETCH(OptionalText, code);
        QFETCH(QString, deviceTitle);
        QFETCH(QString, idText);
        Participant* ada = add(deviceId, code, std::nullopt);
        // The published status lists device 4 and no other, so the rows that assign device 9 or no
        // device exercise the paths where the assigned device has no entry in it.
        m_service->publishStatus(
            StatusFixture{.tsMs = 1, .devices = {DeviceFixture{.deviceId = 4, .alias = alias}}}
                .toJson());
        QCOMPARE(m_sheet->deviceTitle(), deviceTitle);
        QCOMPARE(m_sheet->participantIdText(), idText);
        // The returned pointer is not needed here; add() is called for its side effect of
        // inserting the participant and pointing the sheet at them.
        Q_UNUSED(ada);
    }

    void phaseRow_data() {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QString>("title");
        QTest::newRow("onboarding") << Phase::onboarding << "Onboarding phase";
        QTest::newRow("anticipation") << Phase::anticipation << "Anticipation phase";
        // The presentation phase is titled "Active phase", not after its enum name; the other four
        // titles follow the enum name.
        QTest::newRow("presentation") << Phase::presentation << "Active phase";
        QTest::newRow("cooldown") << Phase::cooldown << "Cooldown phase";
        QTest::newRow("offboarding") << Phase::offboarding << "Offboarding phase";
    }
    void phaseRow() {
        QFETCH(Phase, phase);
        QFETCH(QString, title);
        add(std::nullopt, std::nullopt, std::nullopt)->setPhase(phase);
        // The phase row is the first of the participant items, and its state is good for every
        // phase listed here.
        QCOMPARE(m_sheet->checklist().participantStatusItems().first(),
                 (StatusItem{.title = title, .state = StatusState::good}));
    }

    // --- The recording and study-info rows, from the stored availability ---

    void recordingRow_data() {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("canStart");
        QTest::addColumn<OptionalText>("blocking");
        QTest::addColumn<StatusItem>("row");
        // The availability answer below is built as {isRecording, canStart, blocking message,
        // study-info readiness}. A blocked start still shows the start button, with the blocking
        // message as the row detail.
        QTest::newRow("recording") << true << true << OptionalText()
                                   << StatusItem{.title = "Recording",
                                                 .state = StatusState::good,
                                                 .showsStopRecordingButton = true};
        QTest::newRow("can start") << false << true << OptionalText()
                                   << StatusItem{.title = "Not currently recording",
                                                 .state = StatusState::bad,
                                                 .showsStartRecordingButton = true};
        QTest::newRow("blocked") << false << false << OptionalText("Device offline")
                                 << StatusItem{.title = "Recording not possible",
                                               .detail = "Device offline",
                                               .state = StatusState::bad,
                                               .showsStartRecordingButton = true};
    }
    void recordingRow() {
        QFETCH(bool, recording);
        QFETCH(bool, canStart);
        QFETCH(OptionalText, blocking);
        QFETCH(StatusItem, row);
        add(4, QStringLiteral("P-1"), 12.0);
        m_service->availabilityRefresh.answer = {recording, canStart, blocking, std::nullopt};
        // waitFor runs the refresh coroutine to completion, so the double's answer is stored
        // before the checklist is read.
        QCoro::waitFor(m_sheet->refreshRecordingAvailability());
        QCOMPARE(m_sheet->checklist().recordingStatusItem(), row);
    }

    // While the first lookup runs, "Checking recording"; once one is stored, later lookups keep
    // showing it.
    void checkingRecordingOnlyBeforeTheFirstAnswer() {
        add(4, QStringLiteral("P-1"), 12.0);
        // With holds set, the double keeps the availability lookup pending until resume() is
        // called, which lets the test look at the sheet mid-lookup.
        m_service->availabilityRefresh.holds = true;
        // Appearing starts the first availability lookup, which now stays pending.
        m_sheet->appear();
        QCOMPARE(m_sheet->checklist().recordingStatusItem(),
                 (StatusItem{.title = "Checking recording",
                             .state = StatusState::unknown,
                             .isMuted = true}));
        // Before any answer is stored, starting is not possible.
        QVERIFY(!m_sheet->canStartRecordingNow());
        // resume() returns true here because a held lookup existed. Its answer becomes the stored
        // availability and replaces the "Checking recording" row.
        QVERIFY(m_service->availabilityRefresh.resume({false, true, std::nullopt, std::nullopt}));
        QCOMPARE(m_sheet->checklist().recordingStatusItem().title,
                 QStringLiteral("Not currently recording"));
        // With holds still set, this second lookup stays pending. The row keeps the stored answer
        // instead of going back to "Checking recording". The returned task is deliberately not
        // awaited.
        auto refresh = m_sheet->refreshRecordingAvailability();
        Q_UNUSED(refresh);
        QCOMPARE(m_sheet->checklist().recordingStatusItem().title,
                 QStringLiteral("Not currently recording"));
        // Lets go of the lookup still held before the test ends.
        m_service->availabilityRefresh.release();
    }

    void noDeviceBlocksRecording() {
        add(std::nullopt, QStringLiteral("P-1"), 12.0);
        // With no device, the row is decided without any lookup: it carries a set detail and still
        // shows the start button.
        QCOMPARE(m_sheet->checklist().recordingStatusItem(),
                 (StatusItem{.title = "Recording not possible",
                             .detail = "No device is assigned to this participant.",
                             .state = StatusState::bad,
                             .showsStartRecordingButton = true}));
        // Pressing start without a device sends no recording request and does not enter the
        // starting state.
        m_sheet->startRecording();
        QVERIFY(m_service->recording.calls.isEmpty());
        QVERIFY(!m_sheet->isStartingRecording());
    }

    void studyInfoRow_data() {
        QTest::addColumn<std::optional<KorvixStudyInfoReadiness>>("readiness");
        QTest::addColumn<bool>("canStart");
        QTest::addColumn<StatusItem>("row");
        // Two inputs decide the row: the availability's own canStart (the column) and the
        // readiness's canStartRecording flag (the second argument to readiness()). A verified
        // status with the flag true but the column false gives the muted "another prerequisite"
        // row. A verified status with the flag false gives the stale-proof row.
        QTest::newRow("none") << std::optional<KorvixStudyInfoReadiness>() << true
                              << StatusItem{.title = "Study Info verification",
                                            .detail = "Unknown",
                                            .state = StatusState::unknown,
                                            .isMuted = true};
        QTest::newRow("verified, ready") << std::optional(readiness("verified", true)) << true
                                         << StatusItem{.title = "Study Info verified",
                                                       .detail = "Ready for recording",
                                                       .state = StatusState::good};
        QTest::newRow("verified, other block")
            << std::optional(readiness("verified", true)) << false
            << StatusItem{.title = "Study Info verified",
                          .detail = "Study info OK; another prerequisite is blocking",
                          .state = StatusState::good,
                          .isMuted = true};
        QTest::newRow("verified but stale proof")
            << std::optional(readiness("verified", false)) << false
            << StatusItem{.title = "Study Info verified proof is stale",
                          .state = StatusState::unknown};
        // When a failure carries both messages, the blocking message is the detail and the last
        // error is ignored. The next row shows the last error used when no blocking message is
        // present.
        QTest::newRow("failed, blocking message first")
            << std::optional(readiness("failed", false, "Electrode missing", "Timeout")) << false
            << StatusItem{.title = "Study Info verification failed",
                          .detail = "Electrode missing",
                          .state = StatusState::bad};
        QTest::newRow("failed, last error")
            << std::optional(readiness("failed", false, std::nullopt, "Timeout")) << false
            << StatusItem{.title = "Study Info verification failed",
                          .detail = "Timeout",
                          .state = StatusState::bad};
        QTest::newRow("sending") << std::optional(readiness("sending", false)) << false
                                 << StatusItem{.title = "Study Info sending to device",
                                               .state = StatusState::unknown};
    }
    void studyInfoRow() {
        QFETCH(std::optional<KorvixStudyInfoReadiness>, readiness);
        QFETCH(bool, canStart);
        QFETCH(StatusItem, row);
        // No code: no resend button, so the row is the readiness alone.
        add(4, std::nullopt, 12.0);
        // The fourth member of the availability answer is the readiness, so each row's readiness
        // reaches the sheet only through this lookup.
        m_service->availabilityRefresh.answer = {false, canStart, std::nullopt, readiness};
        QCoro::waitFor(m_sheet->refreshRecordingAvailability());
        QCOMPARE(m_sheet->checklist().studyInfoStatusItem(), row);
    }

    void resendOffered_data() {
        QTest::addColumn<OptionalDevice>("deviceId");
        QTest::addColumn<OptionalDistance>("distance");
        QTest::addColumn<QString>("name");
        QTest::addColumn<OptionalText>("code");
        QTest::addColumn<bool>("offered");
        // The resend button is offered only when every requirement holds. Device 0 counts as no
        // device, a distance of 0 counts as no distance, and a name or code of whitespace counts
        // as blank.
        QTest::newRow("all there")
            << OptionalDevice(4) << OptionalDistance(12.5) << "Ada" << OptionalText("P-1") << true;
        QTest::newRow("device 0") << OptionalDevice(0) << OptionalDistance(12.5) << "Ada"
                                  << OptionalText("P-1") << false;
        QTest::newRow("no device")
            << OptionalDevice() << OptionalDistance(12.5) << "Ada" << OptionalText("P-1") << false;
        QTest::newRow("no distance")
            << OptionalDevice(4) << OptionalDistance() << "Ada" << OptionalText("P-1") << false;
        QTest::newRow("zero distance")
            << OptionalDevice(4) << OptionalDistance(0) << "Ada" << OptionalText("P-1") << false;
        QTest::newRow("blank name") << OptionalDevice(4) << OptionalDistance(12) << "  \n"
                                    << OptionalText("P-1") << false;
        QTest::newRow("blank code")
            << OptionalDevice(4) << OptionalDistance(12) << "Ada" << OptionalText(" ") << false;
    }
    void resendOffered() {
        QFETCH(OptionalDevice, deviceId);
        QFETCH(OptionalDistance, distance);
        QFETCH(QString, name);
        QFETCH(OptionalText, code);
        QFETCH(bool, offered);
        // setName replaces the name that add() gives, so the "blank name" row tests a whitespace
        // name on an otherwise complete participant.
        add(deviceId, code, distance)->setName(name);
        QCOMPARE(m_sheet->checklist().canResendStudyInfo(), offered);
        // The checklist flag and the study-info row's button flag are checked to agree in every
        // row.
        QCOMPARE(m_sheet->checklist().studyInfoStatusItem().showsResendStudyInfoButton, offered);
    }

    // --- The rows from the live device ---

    void deviceRows_data() {
        QTest::addColumn<std::optional<RecordingFixture>>("recording");
        QTest::addColumn<OptionalQuality>("quality");
        QTest::addColumn<OptionalQuality>("heartRate");
        QTest::addColumn<StatusState>("online");
        QTest::addColumn<StatusState>("sending");
        QTest::addColumn<StatusItem>("electrode");
        using R = std::optional<RecordingFixture>;
        // Wraps a RecordingFixture in the optional the column expects; stale defaults to false,
        // and only the "stale online" row sets it.
        const auto recording = [](QString status, bool acquiring, bool stale = false) {
            return R(RecordingFixture{.status = status, .acquiring = acquiring, .stale = stale});
        };
        // Without a recording status, Online and Sending are bad, yet a reported quality still
        // gives an electrode row, muted. Worked thresholds from the rows: 75 is "connected" and
        // good, 74 and 45 are "weak" and unknown, and 44 is "disconnected" and bad.
        QTest::newRow("no recording status") << R() << OptionalQuality(80) << OptionalQuality()
                                             << StatusState::bad << StatusState::bad
                                             << StatusItem{.title = "Back electrode connected",
                                                           .detail = "80% signal",
                                                           .state = StatusState::good,
                                                           .isMuted = true};
        // A status spelled "ONLINE_streaming" is treated like "online" here: the row is online
        // and, while acquiring, sending.
        QTest::newRow("online, acquiring, 75")
            << recording("ONLINE_streaming", true) << OptionalQuality(75) << OptionalQuality()
            << StatusState::good << StatusState::good
            << StatusItem{.title = "Back electrode connected",
                          .detail = "75% signal",
                          .state = StatusState::good};
        QTest::newRow("74 is weak") << recording("online", true) << OptionalQuality(74)
                                    << OptionalQuality() << StatusState::good << StatusState::good
                                    << StatusItem{.title = "Weak back electrode signal",
                                                  .detail = "74% signal",
                                                  .state = StatusState::unknown};
        QTest::newRow("45 is weak") << recording("online", true) << OptionalQuality(45)
                                    << OptionalQuality() << StatusState::good << StatusState::good
                                    << StatusItem{.title = "Weak back electrode signal",
                                                  .detail = "45% signal",
                                                  .state = StatusState::unknown};
        QTest::newRow("44 is disconnected")
            << recording("online", true) << OptionalQuality(44) << OptionalQuality()
            << StatusState::good << StatusState::good
            << StatusItem{.title = "Back electrode disconnected",
                          .detail = "44% signal",
                          .state = StatusState::bad};
        // A stale status makes Online and Sending bad even with quality 90 and a heart rate, but
        // the electrode row still reads from the quality and is not muted.
        QTest::newRow("stale online") << recording("online", true, true) << OptionalQuality(90)
                                      << OptionalQuality(60) << StatusState::bad << StatusState::bad
                                      << StatusItem{.title = "Back electrode connected",
                                                    .detail = "90% signal",
                                                    .state = StatusState::good};
        QTest::newRow("online, nothing sent")
            << recording("online", false) << OptionalQuality() << OptionalQuality()
            << StatusState::good << StatusState::bad
            << StatusItem{.title = "Electrode status",
                          .detail = "Unknown",
                          .state = StatusState::unknown,
                          .isMuted = true};
        // Not acquiring but reporting a heart rate counts as sending data. Without a quality, the
        // electrode row stays the muted unknown row.
        QTest::newRow("online, heart rate only")
            << recording("online", false) << OptionalQuality() << OptionalQuality(61)
            << StatusState::good << StatusState::good
            << StatusItem{.title = "Electrode status",
                          .detail = "Unknown",
                          .state = StatusState::unknown,
                          .isMuted = true};
        // Offline with quality 30 reads as disconnected and is muted.
        QTest::newRow("offline") << recording("offline", false) << OptionalQuality(30)
                                 << OptionalQuality(61) << StatusState::bad << StatusState::bad
                                 << StatusItem{.title = "Back electrode disconnected",
                                               .detail = "30% signal",
                                               .state = StatusState::bad,
                                               .isMuted = true};
    }
    void deviceRows() {
        QFETCH(std::optional<RecordingFixture>, recording);
        QFETCH(OptionalQuality, quality);
        QFETCH(OptionalQuality, heartRate);
        QFETCH(StatusState, online);
        QFETCH(StatusState, sending);
        QFETCH(StatusItem, electrode);
        add(4, QStringLiteral("P-1"), 12.0);
        m_service->publishStatus(StatusFixture{
            .tsMs = 1,
            .devices = {DeviceFixture{
                .deviceId = 4,
                .recordingStatus = recording,
                .quality = quality,
                .hrBpm = heartRate,
            }}}.toJson());
        const QList<StatusItem> rows = m_sheet->checklist().deviceStatusItems();
        // The device section has five rows; the first two are not examined here, and indices 2 to
        // 4 are Online, Sending data and the electrode row.
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows[2], (StatusItem{.title = "Online", .state = online}));
        QCOMPARE(rows[3], (StatusItem{.title = "Sending data", .state = sending}));
        QCOMPARE(rows[4], electrode);
    }

    void missingDeviceRows() {
        // The participant's device 9 is absent from a status that lists device 4. All three states
        // are then unknown, unlike the bad states shown when the device is listed without a
        // recording status.
        add(9, QStringLiteral("P-1"), 12.0);
        m_service->publishStatus(
            StatusFixture{.tsMs = 1, .devices = {DeviceFixture{.deviceId = 4}}}.toJson());
        QCOMPARE(m_sheet->checklist().onlineState(), StatusState::unknown);
        QCOMPARE(m_sheet->checklist().sendingDataState(), StatusState::unknown);
        QCOMPARE(m_sheet->checklist().electrodeStatusItem(),
                 (StatusItem{.title = "Electrode status",
                             .detail = "Unknown",
                             .state = StatusState::unknown,
                             .isMuted = true}));
    }

    // --- Questionnaire row and button ---

    void questionnaire_data() {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<OptionalText>("latest");
        QTest::addColumn<OptionalText>("active");
        QTest::addColumn<QString>("row");
        QTest::addColumn<StatusState>("state");
        QTest::addColumn<bool>("showsButton");
        QTest::addColumn<QString>("buttonText");
        QTest::addColumn<bool>("canStart");
        // The progress count is the number in the latest slot over 4 ("q3" gives 3/4). The button
        // offers the slot after it in onboarding and anticipation. In presentation and cooldown
        // the button is still shown but reads "No questionnaires for this phase" and cannot start.
        QTest::newRow("onboarding, none done")
            << Phase::onboarding << OptionalText() << OptionalText() << "0/4 questionnaires done"
            << StatusState::good << true << "Start Questionnaire 1" << true;
        QTest::newRow("anticipation after q1")
            << Phase::anticipation << OptionalText("q1") << OptionalText()
            << "1/4 questionnaires done" << StatusState::good << true << "Start Questionnaire 2"
            << true;
        QTest::newRow("cooldown after q3")
            << Phase::cooldown << OptionalText("q3") << OptionalText() << "3/4 questionnaires done"
            << StatusState::good << true << "No questionnaires for this phase" << false;
        QTest::newRow("presentation") << Phase::presentation << OptionalText("q2") << OptionalText()
                                      << "2/4 questionnaires done" << StatusState::good << true
                                      << "No questionnaires for this phase" << false;
        // A parsable active slot turns the row into an unknown "in process" row, hides the button
        // and blocks starting. An active slot that does not parse, such as "lunch", is ignored,
        // and the row behaves as if none were running.
        QTest::newRow("q2 running on the host")
            << Phase::anticipation << OptionalText("q1") << OptionalText("q2")
            << "Questionnaire 2 in process..." << StatusState::unknown << false
            << "Start Questionnaire 2" << false;
        QTest::newRow("unparsable active slot")
            << Phase::anticipation << OptionalText("q1") << OptionalText("lunch")
            << "1/4 questionnaires done" << StatusState::good << true << "Start Questionnaire 2"
            << true;
    }
    void questionnaire() {
        QFETCH(Phase, phase);
        QFETCH(OptionalText, latest);
        QFETCH(OptionalText, active);
        QFETCH(QString, row);
        QFETCH(StatusState, state);
        QFETCH(bool, showsButton);
        QFETCH(QString, buttonText);
        QFETCH(bool, canStart);
        Participant* ada = add(4, QStringLiteral("P-1"), 12.0);
        ada->setPhase(phase);
        // The raw slot texts are set directly on the participant, so unparsable values like
        // "lunch" can be stored.
        ada->setLatestKorvixQuestionnaireSlotRaw(latest);
        ada->setActiveKorvixQuestionnaireSlotRaw(active);
        QCOMPARE(m_sheet->checklist().questionnaireStatusItem(),
                 (StatusItem{.title = row, .state = state}));
        QCOMPARE(m_sheet->showsNextQuestionnaireButton(), showsButton);
        QCOMPARE(m_sheet->nextQuestionnaireText(), buttonText);
        QCOMPARE(m_sheet->canStartQuestionnaire(), canStart);
    }

    // While the appearance lookup runs the button is inactive; tapping it then hands the slot to
    // the opener and asks to close, in that order.
    void dueQuestionnaireGoesToTheOpener() {
        Participant* ada = add(4, QStringLiteral("P-1"), 12.0);
        // Holds the questionnaire-state lookup that appearing starts, so the test can check the
        // button while it runs.
        m_service->questionnaireStateRefresh.holds = true;
        m_sheet->appear();
        // QTRY_COMPARE waits while the event loop turns, because appear() may start the lookup
        // after returning rather than inside it.
        QTRY_COMPARE(m_service->questionnaireStateRefresh.heldCount(), 1);
        QVERIFY(!m_sheet->canStartQuestionnaire());
        // An empty projection is enough to end the lookup and make starting possible.
        QVERIFY(m_service->questionnaireStateRefresh.resume({}));
        QVERIFY(m_sheet->canStartQuestionnaire());

        QStringList events;
        // The lambdas record events into the local list by reference. They are connected with this
        // as context and used only within this test.
        connect(m_sheet.get(), &StatusViewController::nextQuestionnaire, this,
                [&](QObject* participant, const QString& slot) {
                    QCOMPARE(participant, ada);
                    events << QStringLiteral("next ") + slot;
                });
        connect(m_sheet.get(), &StatusViewController::dismissRequested, this,
                [&] { events << QStringLiteral("dismiss"); });
        m_sheet->startDueQuestionnaire();
        // The slot is q1 because no latest slot is stored. The opener receives it before the
        // dismiss request.
        QCOMPARE(events, (QStringList{"next q1", "dismiss"}));
    }

    // The host's questionnaire state is saved only when it changed something.
    void projectionSavedOnlyWhenChanged() {
        Participant* ada = add(4, QStringLiteral("P-1"), 12.0);
        KorvixQuestionnaireStatusProjection running;
        running.slot = QStringLiteral("q1");
        // A pending change unrelated to questionnaires, used to see whether a projection triggers
        // a save of the context.
        ada->setPhaseEnteredAtMs(5); // an unrelated pending change
        // An empty projection changes nothing on the participant, so nothing is saved and the
        // unrelated change stays pending.
        m_sheet->applyQuestionnaireProjection({std::nullopt, std::nullopt});
        QVERIFY(context().hasChanges());
        // The second member carries the running questionnaire. Storing its slot changes the
        // participant, so the context is saved, and the unrelated pending change is committed with
        // it.
        m_sheet->applyQuestionnaireProjection({std::nullopt, running});
        QCOMPARE(ada->activeKorvixQuestionnaireSlotRaw(), OptionalText("q1"));
        QVERIFY(!context().hasChanges());
        // The same projection again changes nothing, so this newer pending change is left unsaved.
        ada->setPhaseEnteredAtMs(6);
        m_sheet->applyQuestionnaireProjection({std::nullopt, running});
        QVERIFY(context().hasChanges());
    }

    // --- Answers Korvix has not taken ---

    // The progress row is a warning while answers of a done questionnaire are not at Korvix,
    // and each such questionnaire has a row with its "Send answers" pill: off without a device
    // (the row says why), a spinner while it goes, a red line after a failed send.
    void notSentRows_data() {
        QTest::addColumn<OptionalDevice>("deviceId");
        QTest::addColumn<QList<int>>("unsent");
        QTest::addColumn<bool>("sending");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<StatusState>("progressState");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<OptionalText>("line");
        QTest::addColumn<QString>("pillText");
        QTest::addColumn<bool>("pillEnabled");
        const QString q1 = QStringLiteral("Questionnaire 1 not sent to Korvix");
        // Reading the rows: the progress row turns warning while any done questionnaire is unsent.
        // The pill reads "Sending" with a spinner and is disabled during a send. A failed send
        // adds a line. Without a device, the pill is disabled and the line says why. With q2 and
        // q1 unsent, the rows come in slot order, q1 first.
        QTest::newRow("all sent") << OptionalDevice(4) << QList<int>{} << false << false
                                  << StatusState::good << QStringList{} << OptionalText() << ""
                                  << false;
        QTest::newRow("q1 not sent")
            << OptionalDevice(4) << QList<int>{1} << false << false << StatusState::warning
            << QStringList{q1} << OptionalText() << "Send answers" << true;
        QTest::newRow("q1 going") << OptionalDevice(4) << QList<int>{1} << true << false
                                  << StatusState::warning << QStringList{q1} << OptionalText()
                                  << "Sending" << false;
        QTest::newRow("q1 failed to go")
            << OptionalDevice(4) << QList<int>{1} << false << true << StatusState::warning
            << QStringList{q1} << OptionalText("Still not sent to Korvix. Try again.")
            << "Send answers" << true;
        QTest::newRow("no device to send with")
            << OptionalDevice() << QList<int>{1} << false << false << StatusState::warning
            << QStringList{q1} << OptionalText("No device is assigned to send them with.")
            << "Send answers" << false;
        QTest::newRow("q1 and q2 not sent")
            << OptionalDevice(4) << QList<int>{2, 1} << false << false << StatusState::warning
            << QStringList{q1, "Questionnaire 2 not sent to Korvix"} << OptionalText()
            << "Send answers" << true;
    }
    void notSentRows() {
        QFETCH(OptionalDevice, deviceId);
        QFETCH(QList<int>, unsent);
        QFETCH(bool, sending);
        QFETCH(bool, failed);
        QFETCH(StatusState, progressState);
        QFETCH(QStringList, rows);
        QFETCH(OptionalText, line);
        QFETCH(QString, pillText);
        QFETCH(bool, pillEnabled);
        Participant* ada = add(deviceId, QStringLiteral("P-1"), 12.0);
        // With q2 as the latest slot, the progress row reads 2/4 in every row of this table.
        ada->setLatestKorvixQuestionnaireSlotRaw(QStringLiteral("q2"));
        for (const int slot : unsent) {
            // A new answer set with no answers, marked as not taken by the service; the loop
            // attaches it to q1 or q2 according to the row.
            auto* set = new Answers(QUuid::createUuid(), {});
            set->setNotSentToKorvix(true);
            (slot == 1 ? ada->setQuestionnaire1(set) : ada->setQuestionnaire2(set));
        }
        // The checklist is a value. The two flags set below change this copy only, so sending and
        // failure are shown without a real upload. Index 1 belongs to q1, whose row is the one
        // checked against them.
        StatusChecklist checklist = m_sheet->checklist();
        checklist.isSendingAnswers[1] = sending;
        checklist.answersSendFailed[1] = failed;
        const QList<StatusItem> items = checklist.participantStatusItems();
        // The items are the phase row and the progress row, followed by one row for each unsent
        // questionnaire.
        QCOMPARE(items.size(), 2 + rows.size());
        // The count stays: the answers are done and stored.
        QCOMPARE(items[1].title, QStringLiteral("2/4 questionnaires done"));
        QCOMPARE(items[1].state, progressState);
        // The send pill sits on each unsent questionnaire's row, never on the progress row.
        QVERIFY(!items[1].sendAnswersButton);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const StatusItem& row = items[2 + i];
            QCOMPARE(row.title, rows[i]);
            QCOMPARE(row.state, StatusState::warning);
            QVERIFY(row.sendAnswersButton);
            QCOMPARE(row.sendAnswersButton->slot,
                     i == 0 ? QuestionnaireSlot::q1 : QuestionnaireSlot::q2);
            QCOMPARE(row.sendAnswersButton->accessibleName(),
                     QStringLiteral("Send answers of Questionnaire %1").arg(i + 1));
        }
        if (!rows.isEmpty()) {
            const StatusItem& first = items[2];
            QCOMPARE(first.detail2, line);
            QCOMPARE(first.sendAnswersButton->look.text, pillText);
            QCOMPARE(first.sendAnswersButton->look.showsSpinner, sending);
            QCOMPARE(first.sendAnswersButton->look.isEnabled, pillEnabled);
            // The variant map form of the first unsent row must carry the warning symbol, the pill
            // flag and the slot text "q1".
            const QVariantMap shown = first.toVariant();
            QCOMPARE(shown.value("symbol").toString(),
                     QStringLiteral("exclamationmark.triangle.fill"));
            QCOMPARE(shown.value("showsSendAnswersButton").toBool(), true);
            QCOMPARE(shown.value("answersSlot").toString(), QStringLiteral("q1"));
        }
    }

    // "Send answers": one upload per press however often it is pressed while one goes, the
    // spinner meanwhile, the same submission as the ending's "Try again" (the stored set, the
    // participant's current device, a new closing report), and the outcome: the row gone and the
    // mark saved gone when Korvix took the answers, else the row stays with its red line.
    void sendAnswersOncePerPress_data() {
        QTest::addColumn<bool>("uploaded");
        QTest::addColumn<bool>("reportTaken");
        QTest::newRow("taken") << true << true;
        QTest::newRow("refused") << false << true;
        QTest::newRow("the report fails") << true << false;
    }
    void sendAnswersOncePerPress() {
        QFETCH(bool, uploaded);
        QFETCH(bool, reportTaken);
        // The answers count as taken only when both the upload and the following status report
        // succeed. In "the report fails" row, the upload succeeds but the answers stay unsent.
        const bool sent = uploaded && reportTaken;
        Participant* ada = add(4, QStringLiteral("P-1"), 12.0);
        ada->setPhase(Phase::presentation);
        ada->setLatestKorvixQuestionnaireSlotRaw(QStringLiteral("q2"));
        auto* set = new Answers(QUuid::createUuid(), {});
        set->setNotSentToKorvix(true);
        ada->setQuestionnaire2(set);
        // Saved now, so the later hasChanges check shows whether the send's outcome itself was
        // saved.
        QVERIFY(context().save().ok());
        m_service->submission.holds = true;
        // The answer the double gives to the status report that follows the upload.
        m_service->questionnaireStatus.answer = reportTaken;

        m_sheet->sendAnswers(QStringLiteral("q2"));
        // The second press arrives while the first upload is held and sends nothing more.
        m_sheet->sendAnswers(QStringLiteral("q2"));
        QCOMPARE(m_service->submission.calls.size(), 1);
        QVERIFY(m_sheet->isSendingAnswers(QuestionnaireSlot::q2));
        // The q2 row is the last participant item. While its upload runs, its pill shows the
        // spinner and is disabled.
        const StatusItem going = m_sheet->checklist().participantStatusItems().last();
        QVERIFY(going.sendAnswersButton->look.showsSpinner);
        QVERIFY(!going.sendAnswersButton->look.isEnabled);
        // The upload uses the participant's current device, the requested slot, the same stored
        // answer-set object, and the uppercase id text as participant id.
        const auto& upload = m_service->submission.calls.first();
        QCOMPARE(upload.deviceId, 4);
        QCOMPARE(upload.slot, QStringLiteral("q2"));
        QCOMPARE(upload.answers, set);
        QCOMPARE(upload.participant.participantId, uppercaseUuidText(adaId));

        // Ending the upload ends the sending state and sends one status report. Its state is
        // "submitted" or "failed" by the upload result, even when that report is then refused.
        QVERIFY(m_service->submission.resume(uploaded));
        QVERIFY(!m_sheet->isSendingAnswers(QuestionnaireSlot::q2));
        QCOMPARE(m_service->questionnaireStatus.calls.size(), 1);
        QCOMPARE(m_service->questionnaireStatus.calls.first().state,
                 QString(uploaded ? "submitted" : "failed"));
        // No stage move: the q2 move went with the first attempt.
        QVERIFY(m_service->stageMove.calls.isEmpty());
        // The not-sent mark clears only when both steps succeed, and whatever the outcome, it is
        // saved at once.
        QCOMPARE(set->notSentToKorvix(), !sent);
        QVERIFY(!context().hasChanges());
        QCOMPARE(m_sheet->answersSendFailed(QuestionnaireSlot::q2), !sent);
        const QList<StatusItem> items = m_sheet->checklist().participantStatusItems();
        // On success the unsent row disappears and the progress row returns to good; otherwise the
        // row stays with the failure line.
        QCOMPARE(items.size(), sent ? 2 : 3);
        QCOMPARE(items[1].state, sent ? StatusState::good : StatusState::warning);
        if (!sent) {
            QCOMPARE(items[2].detail2, OptionalText("Still not sent to Korvix. Try again."));
            // Pressed again: it goes again, with the next report number.
            m_service->submission.holds = false;
            m_service->submission.answer = true;
            m_service->questionnaireStatus.answer = true;
            m_sheet->sendAnswers(QStringLiteral("q2"));
            QCOMPARE(m_service->submission.calls.size(), 2);
            QCOMPARE(m_service->questionnaireStatus.calls.last().sequence, 2);
            QVERIFY(!set->notSentToKorvix());
            QCOMPARE(m_sheet->checklist().participantStatusItems().size(), 2);
        }
    }

    // Nothing goes for answers Korvix has, nor without a device.
    void nothingToSend() {
        Participant* ada = add(std::nullopt, QStringLiteral("P-1"), 12.0);
        auto* set = new Answers(QUuid::createUuid(), {});
        set->setNotSentToKorvix(true);
        ada->setQuestionnaire1(set);
        auto* sent = new Answers(QUuid::createUuid(), {});
        ada->setQuestionnaire2(sent);
        // q1 is unsent but there is no device, so nothing is uploaded.
        m_sheet->sendAnswers(QStringLiteral("q1"));
        ada->setDeviceID(4);
        // A device is now assigned, but q2's answers were never marked unsent, so again nothing
        // goes.
        m_sheet->sendAnswers(QStringLiteral("q2"));
        // "q0" and "lunch" name no questionnaire slot, so neither sends anything.
        m_sheet->sendAnswers(QStringLiteral("q0"));
        m_sheet->sendAnswers(QStringLiteral("lunch"));
        QVERIFY(m_service->submission.calls.isEmpty());
        QVERIFY(!m_sheet->isSendingAnswers(QuestionnaireSlot::q1));
    }

    // The app ended with answers Korvix had not taken: a sheet on the store opened anew shows
    // them and sends them, and the store remembers they went.
    void notSentAfterARestart() {
        Participant* ada = add(4, QStringLiteral("P-1"), 12.0);
        ada->setLatestKorvixQuestionnaireSlotRaw(QStringLiteral("q1"));
        auto* set = new Answers(QUuid::createUuid(), {});
        // The id is copied before the reopen, because the set object is not used afterwards. The
        // upload is matched to the stored set by id instead.
        const QUuid setId = set->id();
        set->setNotSentToKorvix(true);
        ada->setQuestionnaire1(set);
        QVERIFY(context().save().ok());
        // Closes the store and opens it again with a new sheet, so all that remains is what was
        // saved.
        reopenStore();
        Participant* read = context().fetchAll<Participant>().first();
        // The new sheet has no participant until one is set; the reopened store holds just the one
        // participant added above.
        m_sheet->setParticipant(read);
        QList<StatusItem> items = m_sheet->checklist().participantStatusItems();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[1].state, StatusState::warning);
        QCOMPARE(items[2].title, QStringLiteral("Questionnaire 1 not sent to Korvix"));

        m_service->submission.answer = true;
        m_service->questionnaireStatus.answer = true;
        m_sheet->sendAnswers(QStringLiteral("q1"));
        QCOMPARE(m_service->submission.calls.size(), 1);
        QCOMPARE(m_service->submission.calls.first().answers->id(), setId);
        QCOMPARE(m_sheet->checklist().participantStatusItems().size(), 2);
        // A second reopen proves the cleared not-sent mark reached the store, not just the objects
        // in memory.
        reopenStore();
        QVERIFY(context().fetchAll<Participant>().first()->unsentQuestionnaireSlots().isEmpty());
    }

    // --- Recording actions ---

    void startResultRule_data() {
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("status");
        QTest::addColumn<OptionalText>("error");
        QTest::addColumn<bool>("failed");
        // A start counts as successful only when accepted, with status "confirmed" or "pending",
        // and with no error text. The device-disagreed status, any error, or a refusal each mark
        // it failed.
        QTest::newRow("confirmed") << true << "confirmed" << OptionalText() << false;
        QTest::newRow("pending") << true << "pending" << OptionalText() << false;
        QTest::newRow("device disagreed")
            << true << "intent_recorded_device_disagreed" << OptionalText() << true;
        QTest::newRow("accepted with error") << true << "confirmed" << OptionalText("odd") << true;
        QTest::newRow("refused") << false << "failed" << OptionalText("Korvix said no") << true;
        QTest::newRow("not accepted, no error") << false << "pending" << OptionalText() << true;
    }
    void startResultRule() {
        QFETCH(bool, accepted);
        QFETCH(QString, status);
        QFETCH(OptionalText, error);
        QFETCH(bool, failed);
        add(4, QStringLiteral("P-1"), 12.0);
        m_service->recording.answer = {accepted, true, status, std::nullopt, error};
        // Starting is followed by an availability lookup, so an answer is set for it to complete.
        m_service->availabilityRefresh.answer = {false, true, std::nullopt, std::nullopt};
        m_sheet->startRecording();
        QCOMPARE(m_sheet->lastStartFailed(), failed);
        // A failed start turns the start pill into "Retry"; otherwise it stays "Start".
        QCOMPARE(m_sheet->startPill().text,
                 failed ? QStringLiteral("Retry") : QStringLiteral("Start"));
        // The next good start clears it.
        m_service->recording.answer = {true, true, QStringLiteral("confirmed"), std::nullopt,
                                       std::nullopt};
        m_sheet->startRecording();
        QVERIFY(!m_sheet->lastStartFailed());
    }

    // The failure is known before the availability is read again, and the spinner stays until
    // that read is back; two taps send one request.
    void startSequence() {
        add(4, QStringLiteral("P-1"), 12.0);
        // Both the start request and the lookup after it are held, so each stage can be checked in
        // turn.
        m_service->recording.holds = true;
        m_service->availabilityRefresh.holds = true;
        m_sheet->startRecording();
        // The second tap comes while the first request is pending and sends nothing.
        m_sheet->startRecording();
        QCOMPARE(m_service->recording.calls.size(), 1);
        QCOMPARE(m_service->recording.calls.first().deviceId, 4);
        QVERIFY(m_service->recording.calls.first().recording);
        QVERIFY(m_sheet->isStartingRecording());
        // The device-disagreed result is recorded as a failure at once, while the follow-up
        // availability lookup is still held.
        QVERIFY(m_service->recording.resume({true, true,
                                             QStringLiteral("intent_recorded_device_disagreed"),
                                             std::nullopt, std::nullopt}));
        QVERIFY(m_sheet->lastStartFailed());
        QCOMPARE(m_service->availabilityRefresh.heldCount(), 1);
        QVERIFY(m_sheet->isStartingRecording());
        // During that lookup, the pill reads "Starting" in orange with a spinner.
        QCOMPARE(m_sheet->startPill(), (PillLook{.text = "Starting",
                                                 .showsSpinner = true,
                                                 .foreground = "orange",
                                                 .fill = "gray",
                                                 .fillOpacity = 0.12,
                                                 .outline = "orange",
                                                 .outlineOpacity = 0.35}));
        // Only when the lookup returns does the starting state end.
        QVERIFY(m_service->availabilityRefresh.resume({false, true, std::nullopt, std::nullopt}));
        QVERIFY(!m_sheet->isStartingRecording());
    }

    void stopSendsOnce() {
        add(4, QStringLiteral("P-1"), 12.0);
        m_service->recording.holds = true;
        // A second stop while the first is held sends nothing. The request carries recording
        // false.
        m_sheet->stopRecording();
        m_sheet->stopRecording();
        QCOMPARE(m_service->recording.calls.size(), 1);
        QVERIFY(!m_service->recording.calls.first().recording);
        // A refused stop ends the stopping state and does not set the start-failure flag.
        QVERIFY(m_service->recording.resume(
            {false, false, QStringLiteral("failed"), std::nullopt, QStringLiteral("no")}));
        QVERIFY(!m_sheet->isStoppingRecording());
        QVERIFY(!m_sheet->lastStartFailed());
    }

    // A revision that reports the device recording ends both spinners; one that does not leaves
    // them.
    void revisionClearsSpinnersOnlyWhenRecording() {
        add(4, QStringLiteral("P-1"), 12.0);
        m_service->recording.holds = true;
        // Start and stop are both left pending, so both spinners are on when the revisions arrive.
        m_sheet->startRecording();
        m_sheet->stopRecording();
        // A revision for device 4 with no recording status leaves both spinners on.
        m_service->publishStatus(
            StatusFixture{.tsMs = 1, .devices = {DeviceFixture{.deviceId = 4}}}.toJson());
        QVERIFY(m_sheet->isStartingRecording());
        QVERIFY(m_sheet->isStoppingRecording());
        // This revision, with tsMs 2, reports device 4 online and acquiring. The stored
        // availability becomes recording, and both spinners end.
        m_service->publishStatus(StatusFixture{
            .tsMs = 2,
            .devices = {DeviceFixture{.deviceId = 4,
                                      .recordingStatus =
                                          RecordingFixture{.status = "online", .acquiring = true}}}}
                                     .toJson());
        QVERIFY(m_sheet->recordingAvailability()->isRecording);
        QVERIFY(!m_sheet->isStartingRecording());
        QVERIFY(!m_sheet->isStoppingRecording());
    }

    void pills_data() {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("lastFailed");
        QTest::addColumn<QStringList>("start"); // text, symbol, foreground, fill, outline
        QTest::addColumn<QStringList>("stop");  // text, foreground, fill, outline, enabled
        QTest::newRow("connected, idle")
            << true << false << false
            << QStringList{"Start", "record.circle", "blue", "blue 0.12", "blue 0.35"}
            << QStringList{"Stop", "secondary", "gray 0.12", "gray 0.25", "disabled"};
        QTest::newRow("connected, recording")
            << true << true << false
            << QStringList{"Start", "record.circle", "blue", "blue 0.12", "blue 0.35"}
            << QStringList{"Stop", "red", "red 0.1", "red 0.3", "enabled"};
        QTest::newRow("disconnected, recording")
            << false << true << false
            << QStringList{"Start", "record.circle", "secondary", "gray 0.12", "gray 0.25"}
            << QStringList{"Stop", "secondary", "gray 0.12", "gray 0.25", "disabled"};
        QTest::newRow("last start failed")
            << true << false << true
            << QStringList{"Retry", "arrow.clockwise.circle", "orange", "orange 0.15",
                           "orange 0.35"}
            << QStringList{"Stop", "secondary", "gray 0.12", "gray 0.25", "disabled"};
        QTest::newRow("failed, disconnected")
            << false << false << true
            << QStringList{"Retry", "arrow.clockwise.circle", "orange", "orange 0.15",
                           "orange 0.35"}
            << QStringList{"Stop", "secondary", "gray 0.12", "gray 0.25", "disabled"};
    }
    void pills() {
        QFETCH(bool, connected);
        QFETCH(bool, recording);
        QFETCH(bool, lastFailed);
        QFETCH(QStringList, start);
        QFETCH(QStringList, stop);
        add(4, QStringLiteral("P-1"), 12.0);
        // For the failure rows, a refused start is made first, with an availability answer so its
        // lookup completes and the pill shows "Retry".
        if (lastFailed) {
            m_service->recording.answer = {false, true, QStringLiteral("failed"), std::nullopt,
                                           QStringLiteral("no")};
            m_service->availabilityRefresh.answer = {false, true, std::nullopt, std::nullopt};
            m_sheet->startRecording();
        }
        // The availability under test is stored after the failed start, so it is the one the pills
        // read.
        m_service->availabilityRefresh.answer = {recording, true, std::nullopt, std::nullopt};
        QCoro::waitFor(m_sheet->refreshRecordingAvailability());
        m_service->setConnectionState(connected ? ConnectionState::connected()
                                                : ConnectionState::disconnected());
        const auto s = m_sheet->startPill();
        // Fill and outline are joined with their opacity as "color opacity"; QString::number gives
        // "0.12" for 0.12 and "0.1" for 0.1, matching the table text.
        QCOMPARE((QStringList{s.text, s.symbol, s.foreground,
                              s.fill + " " + QString::number(s.fillOpacity),
                              s.outline + " " + QString::number(s.outlineOpacity)}),
                 start);
        QVERIFY(s.isEnabled);
        const auto p = m_sheet->stopPill();
        QCOMPARE((QStringList{p.text, p.foreground, p.fill + " " + QString::number(p.fillOpacity),
                              p.outline + " " + QString::number(p.outlineOpacity),
                              p.isEnabled ? "enabled" : "disabled"}),
                 stop);
    }

    // --- Study-info resend ---

    void resendSendsTheRoundedDistance_data() {
        QTest::addColumn<double>("distance");
        QTest::addColumn<QString>("text");
        // The study-info distance text rounds halves up: 12.5 gives "13" and 0.5 gives "1", while
        // 12.4 gives "12".
        QTest::newRow("12.5") << 12.5 << "13";
        QTest::newRow("12.4") << 12.4 << "12";
        QTest::newRow("12") << 12.0 << "12";
        QTest::newRow("0.5") << 0.5 << "1";
    }
    void resendSendsTheRoundedDistance() {
        QFETCH(double, distance);
        QFETCH(QString, text);
        // Code and name are given with spaces, which the resend sends trimmed.
        Participant* ada = add(4, QStringLiteral(" P-1 "), distance);
        ada->setName(QStringLiteral(" Ada "));
        ada->setPhase(Phase::anticipation);
        ada->setQueuePosition(3);
        m_service->wearerUpdate.answer = {true, std::nullopt};
        m_sheet->resendStudyInfo();
        QCOMPARE(m_service->wearerUpdate.calls.size(), 1);
        const WearerUpdate& sent = m_service->wearerUpdate.calls.first();
        QCOMPARE(sent.deviceId, 4);
        // The wearer update's participant code is the uppercase id text, while its participant id
        // is the trimmed code.
        QCOMPARE(sent.participantCode, uppercaseUuidText(adaId));
        QCOMPARE(sent.participantId, OptionalText("P-1"));
        QCOMPARE(sent.wearerName, QStringLiteral("Ada"));
        QCOMPARE(sent.queuePosition, std::optional<qint64>(3));
        QCOMPARE(sent.stage, std::optional(Phase::anticipation));
        // The centimetre value is sent unrounded, as a float; only the study-info text is rounded.
        QCOMPARE(sent.electrodeDistanceCm, std::optional(float(distance)));
        QVERIFY(sent.studyInfo);
        QCOMPARE(sent.studyInfo->electrodeDistance, OptionalText(text));
        // A resend carries neither metadata nor a picture.
        QVERIFY(!sent.metadata);
        QVERIFY(!sent.profileImageDataUrl);
        // A successful resend is followed by one availability lookup, and leaves no error.
        QCOMPARE(m_service->availabilityRefresh.calls.size(), 1);
        QVERIFY(!m_sheet->studyInfoResendError());
    }

    void failedResendShowsItsLineUntilTheNext() {
        add(4, QStringLiteral("P-1"), 12.0);
        m_service->wearerUpdate.answer = {false, std::nullopt};
        // A refused resend sets the failure line on the study-info row and starts no availability
        // lookup.
        m_sheet->resendStudyInfo();
        QCOMPARE(m_sheet->checklist().studyInfoStatusItem().detail2,
                 OptionalText("Couldn't resend study info. Try again."));
        QVERIFY(m_service->availabilityRefresh.calls.isEmpty());
        QVERIFY(!m_sheet->isResendingStudyInfo());
        m_service->wearerUpdate.holds = true;
        m_sheet->resendStudyInfo();
        // The second tap comes while the held retry is pending, so the count is two: the refused
        // one and this retry.
        m_sheet->resendStudyInfo();
        QCOMPARE(m_service->wearerUpdate.calls.size(), 2);
        // The failure line is cleared as soon as the retry starts, and the pill reads "Retrying"
        // and is disabled.
        QVERIFY(!m_sheet->checklist().studyInfoStatusItem().detail2);
        QCOMPARE(m_sheet->resendPill().text, QStringLiteral("Retrying"));
        QVERIFY(!m_sheet->resendPill().isEnabled);
        QVERIFY(m_service->wearerUpdate.resume({true, std::nullopt}));
        QVERIFY(!m_sheet->checklist().studyInfoStatusItem().detail2);
    }

    // --- Comments ---

    void commentLimit_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        const QString flag = QString::fromUtf8("\xF0\x9F\x87\xB3\xF0\x9F\x87\xB1"); // NL flag
        const QString wave = QString::fromUtf8("\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD"); // skin tone
        // Comments are cut to 500 user-perceived characters. 600 letters keep 500. In the later
        // rows, 499 letters plus one multi-code-point character makes exactly 500, so it stays
        // whole and whatever follows is dropped.
        QTest::newRow("600 letters") << QString(600, 'a') << QString(500, 'a');
        QTest::newRow("500 letters") << QString(500, 'a') << QString(500, 'a');
        QTest::newRow("flag is one") << QString(499, 'a') + flag + "b" << QString(499, 'a') + flag;
        QTest::newRow("skin tone is one")
            << QString(498, 'a') + wave + wave << QString(498, 'a') + wave + wave;
        // The letter with its combining mark counts as one character, so it is character 500 and
        // "xyz" is cut.
        QTest::newRow("combining accent")
            << QString(499, 'a') + "e\u0301xyz" << QString(499, 'a') + "e\u0301";
    }
    void commentLimit() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        m_sheet->setCommentText(typed);
        QCOMPARE(m_sheet->commentText(), kept);
    }

    void noteValues_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<OptionalText>("code");
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<TextMap>("value");
        const QString id = uppercaseUuidText(adaId);
        // The note's phase names differ from the enum: presentation is "active", anticipation
        // "acclimation", onboarding "preparation". The name is sent as stored, leading space
        // included, while the code is trimmed and left out when blank.
        QTest::newRow("with code") << " Ada" << OptionalText(" P-1 ") << Phase::presentation
                                   << TextMap{{"participant_id", id},
                                              {"participant_name", " Ada"},
                                              {"phase", "active"},
                                              {"participant_code", "P-1"}};
        QTest::newRow("blank code")
            << "Ada" << OptionalText("  ") << Phase::anticipation
            << TextMap{
                   {"participant_id", id}, {"participant_name", "Ada"}, {"phase", "acclimation"}};
        QTest::newRow("no code") << "Ada" << OptionalText() << Phase::onboarding
                                 << TextMap{{"participant_id", id},
                                            {"participant_name", "Ada"},
                                            {"phase", "preparation"}};
    }
    void noteValues() {
        QFETCH(QString, name);
        QFETCH(OptionalText, code);
        QFETCH(Phase, phase);
        QFETCH(TextMap, value);
        Participant* ada = add(4, code, 12.0);
        ada->setName(name);
        ada->setPhase(phase);
        m_service->note.answer = true;
        // The comment is trimmed before it is sent, and cleared after a successful send.
        m_sheet->setCommentText(QStringLiteral("  Loose strap \n"));
        QVERIFY(m_sheet->canSendComment());
        m_sheet->sendComment();
        QCOMPARE(m_service->note.calls.size(), 1);
        QCOMPARE(m_service->note.calls.first().text, QStringLiteral("Loose strap"));
        QCOMPARE(m_service->note.calls.first().value, std::optional(value));
        QCOMPARE(m_sheet->commentText(), QString());
    }

    void commentKeptWhenRefusedAndSentOnce() {
        add(4, QStringLiteral("P-1"), 12.0);
        // A whitespace-only comment cannot be sent.
        m_sheet->setCommentText(QStringLiteral(" \n "));
        QVERIFY(!m_sheet->canSendComment());
        m_sheet->setCommentText(QStringLiteral("Check strap"));
        m_service->note.holds = true;
        m_sheet->sendComment();
        // The second tap comes while the first note is held and sends nothing; sending stays
        // impossible until it ends.
        m_sheet->sendComment();
        QCOMPARE(m_service->note.calls.size(), 1);
        QVERIFY(!m_sheet->canSendComment());
        // Text typed during the send is what remains after the refusal, and it can be sent again.
        m_sheet->setCommentText(QStringLiteral("Check strap again"));
        QVERIFY(m_service->note.resume(false));
        QCOMPARE(m_sheet->commentText(), QStringLiteral("Check strap again"));
        QVERIFY(m_sheet->canSendComment());
    }

    void noCommentWithoutDevice() {
        // Without a device, a non-blank comment still cannot be sent, and pressing send does
        // nothing.
        add(std::nullopt, QStringLiteral("P-1"), 12.0);
        m_sheet->setCommentText(QStringLiteral("Hello"));
        QVERIFY(!m_sheet->canSendComment());
        m_sheet->sendComment();
        QVERIFY(m_service->note.calls.isEmpty());
    }

    // --- Editing and saving ---

    // What a save stores and sends, by what was stored and what was edited.
    void saves_data() {
        QTest::addColumn<bool>("storedPicture");
        QTest::addColumn<OptionalText>("storedEmoji");
        QTest::addColumn<QString>("edit"); // "name", "emoji", "photo", "emoji then photo", ...
        QTest::addColumn<OptionalText>("code");
        QTest::addColumn<OptionalDistance>("distance");
        QTest::addColumn<QString>("identity");
        QTest::addColumn<bool>("hasPicture");
        QTest::addColumn<OptionalText>("emoji");
        QTest::addColumn<QString>("dataUrl");
        QTest::addColumn<QString>("codeMetadata");
        QTest::addColumn<OptionalText>("studyInfo");
        const OptionalText smile(QStringLiteral("\U0001F642"));
        // identity is the expected visual-identity metadata, and dataUrl the picture text the
        // stubbed encoders return ("photo", "emoji" or none). When both a picture and an emoji are
        // stored, the photo wins. Choosing an emoji drops a stored picture, and among the avatar
        // edits, the last step wins.
        QTest::newRow("name only, nothing stored")
            << false << OptionalText() << "name" << OptionalText("P-1") << OptionalDistance(12.0)
            << "none" << false << OptionalText() << "<none>"
            << "P-1" << OptionalText("12");
        QTest::newRow("name only keeps the photo")
            << true << OptionalText() << "name" << OptionalText(" P-1 ") << OptionalDistance(12.5)
            << "photo" << true << OptionalText() << "photo"
            << "P-1" << OptionalText();
        QTest::newRow("picture and emoji stored: photo wins")
            << true << smile << "name" << OptionalText() << OptionalDistance() << "photo" << true
            << OptionalText() << "photo"
            << "<absent>" << OptionalText();
        QTest::newRow("emoji chosen") << true << OptionalText() << "emoji" << OptionalText("  ")
                                      << OptionalDistance() << "emoji" << false << smile << "emoji"
                                      << "<absent>" << OptionalText();
        QTest::newRow("emoji then photo")
            << false << OptionalText() << "emoji then photo" << OptionalText() << OptionalDistance()
            << "photo" << true << OptionalText() << "photo"
            << "<absent>" << OptionalText();
        QTest::newRow("photo then emoji")
            << false << OptionalText() << "photo then emoji" << OptionalText() << OptionalDistance()
            << "emoji" << false << smile << "emoji"
            << "<absent>" << OptionalText();
    }
    void saves() {
        QFETCH(bool, storedPicture);
        QFETCH(OptionalText, storedEmoji);
        QFETCH(QString, edit);
        QFETCH(OptionalText, code);
        QFETCH(OptionalDistance, distance);
        QFETCH(QString, identity);
        QFETCH(bool, hasPicture);
        QFETCH(OptionalText, emoji);
        QFETCH(QString, dataUrl);
        QFETCH(QString, codeMetadata);
        QFETCH(OptionalText, studyInfo);
        // The stored state is saved first, so the hasChanges check after the edit reflects only
        // the edit's own save.
        Participant* ada = add(4, code, distance);
        if (storedPicture) {
            ada->setPicture(solidImage(40, 30));
        }
        ada->setEmoji(storedEmoji);
        QVERIFY(context().save().ok());
        // Stub encoders return set texts, so the sent picture text shows which encoder ran without
        // real image data.
        m_sheet->setEncoders([](const QImage&) { return OptionalText("photo"); },
                             [](const QString&) { return OptionalText("emoji"); });
        m_service->wearerUpdate.answer = {true, std::nullopt};

        const QString smile = QStringLiteral("\U0001F642");
        // A name edit saves through editOrSave on the active name field; the avatar path uses two
        // taps, one to open the options and one to save.
        if (edit == "name") {
            m_sheet->beginEditing(StatusViewController::EditField::name);
            m_sheet->setEditedParticipantName(QStringLiteral("  Ada Lovelace \n"));
            m_sheet->editOrSave(QStringLiteral("name"));
        } else {
            m_sheet->avatarButtonTapped();
            QVERIFY(m_sheet->showAvatarEditOptions());
            for (const QString& step : edit.split(" then ")) {
                if (step == "emoji") {
                    m_sheet->chooseEmoji(smile);
                } else {
                    m_sheet->takePhoto();
                    QVERIFY(m_sheet->showCamera());
                    m_sheet->setCapturedPicture(solidImage(40, 30, Qt::red));
                    m_sheet->cameraDismissed();
                }
            }
            // After the steps, the avatar edit is still open; it is saved only by the second
            // avatar tap.
            QCOMPARE(m_sheet->activeParticipantEditField(),
                     std::optional(StatusViewController::EditField::avatar));
            m_sheet->avatarButtonTapped();
        }
        QCOMPARE(m_sheet->participantEditStatus(), OptionalText("Saved"));
        QVERIFY(!m_sheet->activeParticipantEditField());
        QVERIFY(!context().hasChanges());
        QCOMPARE(ada->pictureData().has_value(), hasPicture);
        QCOMPARE(ada->emoji(), emoji);
        QCOMPARE(m_service->wearerUpdate.calls.size(), 1);
        const WearerUpdate& sent = m_service->wearerUpdate.calls.first();
        QCOMPARE(sent.wearerName, ada->name());
        // The edit-source metadata takes one set value for saves from this sheet.
        QCOMPARE(metadataText(sent, "edit_source"), QStringLiteral("vantaline_status"));
        QCOMPARE(metadataText(sent, "visual_identity"), identity);
        QCOMPARE(metadataText(sent, "emoji"), identity == "emoji" ? smile : "<absent>");
        // Both the participant_id and participant_code metadata carry the trimmed code, and are
        // absent when the code is missing or blank.
        QCOMPARE(metadataText(sent, "participant_id"), codeMetadata);
        QCOMPARE(metadataText(sent, "participant_code"), codeMetadata);
        QCOMPARE(sent.profileImageDataUrl.value_or("<none>"), dataUrl);
        QCOMPARE(sent.participantId, code);
        QCOMPARE(sent.participantCode, uppercaseUuidText(adaId));
        QCOMPARE(sent.studyInfo ? sent.studyInfo->electrodeDistance : OptionalText(), studyInfo);
        // The centimetre distance is sent exactly when one is stored.
        QCOMPARE(sent.electrodeDistanceCm.has_value(), distance.has_value());
    }

    // A new photo goes to Korvix through the participant pictures' encoder: scaled to at most 480
    // points as JPEG; an emoji as a 256 x 256 PNG. The store keeps the photo as taken.
    void pictureDataUrls_data() {
        QTest::addColumn<QSize>("taken");
        QTest::addColumn<QSize>("sent");
        QTest::newRow("4000 x 3000") << QSize(4000, 3000) << QSize(480, 360);
        QTest::newRow("3000 x 4000") << QSize(3000, 4000) << QSize(360, 480);
        QTest::newRow("400 x 300") << QSize(400, 300) << QSize(400, 300);
    }
    void pictureDataUrls() {
        QFETCH(QSize, taken);
        QFETCH(QSize, sent);
        Participant* ada = add(4, QStringLiteral("P-1"), 12.0);
        m_service->wearerUpdate.answer = {true, std::nullopt};
        // The real encoders are used here. The first tap opens the avatar options, and the last
        // tap saves.
        m_sheet->avatarButtonTapped();
        m_sheet->takePhoto();
        m_sheet->setCapturedPicture(solidImage(taken.width(), taken.height()));
        m_sheet->cameraDismissed();
        m_sheet->avatarButtonTapped();
        QCOMPARE(m_sheet->participantEditStatus(), OptionalText("Saved"));
        // The store keeps the photo at its captured size; only the sent copy is scaled.
        QCOMPARE(ada->picture().size(), taken);
        const QString prefix = QStringLiteral("data:image/jpeg;base64,");
        const OptionalText url = m_service->wearerUpdate.calls.last().profileImageDataUrl;
        QVERIFY(url && url->startsWith(prefix));
        // The data URL is decoded back into an image. Worked example: 4000 x 3000 has its longer
        // side scaled to 480, giving 480 x 360. A 400 x 300 photo is already within the limit and
        // is sent as is.
        const QImage decoded =
            QImage::fromData(QByteArray::fromBase64(url->mid(prefix.size()).toLatin1()), "JPEG");
        QCOMPARE(decoded.size(), sent);

        m_sheet->avatarButtonTapped();
        // The first emoji choice is encoded as a 256 x 256 PNG data URL.
        m_sheet->chooseEmoji(StatusViewController::emojiChoices().first());
        m_sheet->avatarButtonTapped();
        const OptionalText emoji = m_service->wearerUpdate.calls.last().profileImageDataUrl;
        const QString pngPrefix = QStringLiteral("data:image/png;base64,");
        QVERIFY(emoji && emoji->startsWith(pngPrefix));
        QCOMPARE(
            QImage::fromData(QByteArray::fromBase64(emoji->mid(pngPrefix.size()).toLatin1()), "PNG")
                .size(),
            QSize(256, 256));
    }

    // A name saved alone leaves the stored JPEG byte for byte as it was; a new photo replaces it.
    void storedPictureReencodedOnlyWhenNew() {
        Participant* ada = add(4, QStringLiteral("P-1"), 12.0);
        QImage noisy(64, 48, QImage::Format_RGB32);
        // The pixel pattern varies from point to point, so a lossy re-encode is unlikely to
        // reproduce the stored bytes.
        for (int y = 0; y < noisy.height(); ++y) {
            for (int x = 0; x < noisy.width(); ++x) {
                noisy.setPixel(x, y, qRgb((x * 37) % 256, (y * 91) % 256, (x * y) % 256));
            }
        }
        ada->setPicture(noisy);
        QVERIFY(context().save().ok());
        // The bytes as first saved, kept to compare after the name-only saves.
        const QByteArray stored = *ada->pictureData();
        m_service->wearerUpdate.answer = {true, std::nullopt};
        // Three name saves in a row, each completing with "Saved", must leave the stored picture
        // bytes as they were.
        for (int round = 0; round < 3; ++round) {
            m_sheet->beginEditing(StatusViewController::EditField::name);
            m_sheet->setEditedParticipantName(QStringLiteral("Ada %1").arg(round));
            m_sheet->editOrSave(QStringLiteral("name"));
            QCOMPARE(m_sheet->participantEditStatus(), OptionalText("Saved"));
        }
        QCOMPARE(*ada->pictureData(), stored);
        m_sheet->avatarButtonTapped();
        m_sheet->takePhoto();
        m_sheet->setCapturedPicture(solidImage(20, 20, Qt::yellow));
        m_sheet->cameraDismissed();
        m_sheet->avatarButtonTapped();
        // A new photo replaces the stored bytes and size.
        QVERIFY(*ada->pictureData() != stored);
        QCOMPARE(ada->picture().size(), QSize(20, 20));
    }

    void saveOutcomes_data() {
        QTest::addColumn<OptionalDevice>("deviceId");
        QTest::addColumn<bool>("korvixAccepts");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("requests");
        // A refusal still saves locally and reports that the sync failed. Without a device there
        // is no request, and the status is plain "Saved".
        QTest::newRow("accepted") << OptionalDevice(4) << true << "Saved" << 1;
        QTest::newRow("refused") << OptionalDevice(4) << false
                                 << "Saved locally; Korvix sync failed" << 1;
        QTest::newRow("no device") << OptionalDevice() << false << "Saved" << 0;
    }
    void saveOutcomes() {
        QFETCH(OptionalDevice, deviceId);
        QFETCH(bool, korvixAccepts);
        QFETCH(QString, status);
        QFETCH(int, requests);
        Participant* ada = add(deviceId, QStringLiteral("P-1"), 12.0);
        m_service->wearerUpdate.answer = {korvixAccepts, std::nullopt};
        m_sheet->beginEditing(StatusViewController::EditField::name);
        m_sheet->setEditedParticipantName(QStringLiteral("Bea"));
        m_sheet->editOrSave(QStringLiteral("name"));
        QCOMPARE(m_sheet->participantEditStatus(), OptionalText(status));
        // The name is stored in each outcome, and the editing and saving states end.
        QCOMPARE(ada->name(), QStringLiteral("Bea"));
        QVERIFY(!context().hasChanges());
        QCOMPARE(m_service->wearerUpdate.calls.size(), requests);
        QVERIFY(!m_sheet->activeParticipantEditField());
        QVERIFY(!m_sheet->isSavingParticipantDetails());
    }

    // While Korvix is asked, the checkmark is disabled; a blank name is refused at once.
    void savingStateAndBlankName() {
        add(4, QStringLiteral("P-1"), 12.0);
        m_sheet->beginEditing(StatusViewController::EditField::name);
        QVERIFY(m_sheet->canSaveParticipantDetails());
        // A whitespace-only name disables saving.
        m_sheet->setEditedParticipantName(QStringLiteral("  \n"));
        QVERIFY(!m_sheet->canSaveParticipantDetails());
        // Saving anyway is refused locally: the name field stays open, the status says a name is
        // needed, and no request goes out.
        m_sheet->editOrSave(QStringLiteral("name"));
        QCOMPARE(m_sheet->participantEditStatus(), OptionalText("Name is required"));
        QCOMPARE(m_sheet->activeParticipantEditField(),
                 std::optional(StatusViewController::EditField::name));
        QVERIFY(m_service->wearerUpdate.calls.isEmpty());

        m_sheet->setEditedParticipantName(QStringLiteral("Bea"));
        m_service->wearerUpdate.holds = true;
        m_sheet->editOrSave(QStringLiteral("name"));
        // While the held update runs, the sheet is saving, saving again is disabled, and the
        // earlier status is cleared.
        QVERIFY(m_sheet->isSavingParticipantDetails());
        QVERIFY(!m_sheet->canSaveParticipantDetails());
        QVERIFY(!m_sheet->participantEditStatus());
        QVERIFY(m_service->wearerUpdate.resume({true, std::nullopt}));
        QCOMPARE(m_sheet->participantEditStatus(), OptionalText("Saved"));
    }

    // The name field takes the focus on the next turn of the event loop, not at once.
    void nameFocusFollowsTheEdit() {
        add(4, QStringLiteral("P-1"), 12.0);
        QSignalSpy focus(m_sheet.get(), &StatusViewController::nameFocusRequested);
        // Begins the edit through the text form of the field name.
        m_sheet->beginEditing(QStringLiteral("name"));
        // Right after the call, no field has focus; the focus arrives once the event loop turns,
        // and the signal is sent once.
        QCOMPARE(m_sheet->focusedEditFieldText(), QString());
        QTRY_COMPARE(m_sheet->focusedEditFieldText(), QStringLiteral("name"));
        QCOMPARE(focus.size(), 1);
        // Moving to the avatar edit clears the name focus and makes avatar the active field.
        m_sheet->avatarButtonTapped();
        QCOMPARE(m_sheet->focusedEditFieldText(), QString());
        QCOMPARE(m_sheet->activeParticipantEditFieldText(), QStringLiteral("avatar"));
    }

    // Cancelling the camera without a photo or emoji ends the avatar edit, the stored picture
    // untouched; the emoji rule keeps one character and drops the picture.
    void cameraAndEmojiRules() {
        Participant* ada = add(4, QStringLiteral("P-1"), 12.0);
        ada->setEmoji(QStringLiteral("\U0001F525"));
        QVERIFY(context().save().ok());
        m_sheet->avatarButtonTapped();
        m_sheet->takePhoto();
        // A null capture counts as no photo. Dismissing the camera then ends the avatar edit and
        // closes the camera, and the stored emoji is untouched.
        m_sheet->setCapturedPicture(QImage());
        m_sheet->cameraDismissed();
        QVERIFY(!m_sheet->activeParticipantEditField());
        QVERIFY(!m_sheet->showCamera());
        QCOMPARE(ada->emoji(), OptionalText("\U0001F525"));

        m_sheet->avatarButtonTapped();
        m_sheet->takePhoto();
        m_sheet->setCapturedPicture(solidImage(10, 10));
        // The input has three code points, of which the first two form one character; only that
        // first character is kept.
        m_sheet->setEditedEmoji(QStringLiteral("\U0001F44B\U0001F3FD\U0001F642"));
        QCOMPARE(m_sheet->editedEmoji(), QStringLiteral("\U0001F44B\U0001F3FD"));
        // Choosing an emoji drops the captured picture from the edit.
        QVERIFY(m_sheet->editedPicture().isNull());
        // Cancelling ends the edit and puts the edited emoji back to the stored one.
        m_sheet->cancelEditing();
        QVERIFY(!m_sheet->activeParticipantEditField());
        QCOMPARE(m_sheet->editedEmoji(), QStringLiteral("\U0001F525"));
        // The emoji choices are a list of 18 entries; one entry is checked by its text.
        QCOMPARE(StatusViewController::emojiChoices().size(), 18);
        QCOMPARE(StatusViewController::emojiChoices().at(16), QStringLiteral("\u26A1\uFE0F"));
    }

private:
    ModelContext& context() { return m_fixture->context(); }

    // The store closed and opened again, as at the next launch, with a new sheet on it.
    void reopenStore() {
        // The sheet is destroyed before the container it reads from, and the container is closed
        // before a new one is opened on the same folder. Objects fetched before the reopen are not
        // used afterwards.
        m_sheet.reset();
        m_fixture->container.reset();
        m_fixture->container = openTestStore();
        m_sheet = std::make_unique<StatusViewController>();
        m_fixture->wire(*m_sheet);
    }

    // Inserts a participant with the constant id, the name "Ada" and the blue color, then sets the
    // device, code and distance. The participant is saved at once, aborting the run if that fails,
    // because the tests read stored state. The sheet is then pointed at the participant.
    Participant* add(OptionalDevice deviceId, OptionalText code, OptionalDistance distance) {
        auto* participant =
            new Participant(adaId, QStringLiteral("Ada"), Participant::blue(), std::nullopt);
        participant->setDeviceID(deviceId);
        participant->setParticipantCode(code);
        participant->setElectrodeDistanceCm(distance);
        context().insert(participant);
        if (!context().save().ok()) {
            qFatal("could not save the participant");
        }
        m_sheet->setParticipant(participant);
        return participant;
    }

    std::unique_ptr<ScreenFixture> m_fixture;
    // Points into m_fixture, so it is valid only between init() and cleanup().
    KorvixServiceDouble* m_service = nullptr; // the fixture's
    std::unique_ptr<StatusViewController> m_sheet;
};

// Creates the application object and runs the test class. The moc include after it is needed
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestStatusView)
#include "tst_statusview.moc"
