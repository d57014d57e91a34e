// The new-participant intake against the service double and a temporary store: the free devices
// and the choice among them, the add (checks, local save, wearer, answer upload and report), the
// first recording, discard, and the ending screen's rows and headlines.
#include "RunnerTesting.h"
#include "participants/SharedObjects.h"
#include "platform/OutsideText.h"
#include "runner/AnswerText.h"
#include "runner/Q0EndingStatus.h"
#include "runner/Q0Intake.h"
#include "store/UuidText.h"
#include "store/WearerRegistrations.h"

#include <QImage>
#include <QSignalSpy>
#include <QtTest>

using Controller = ActualQuestionnaireController;
using Recording = Q0Intake::RecordingState;

using runnerTesting::device;

namespace {

// Drives the Q0 intake controller end to end through IntakeFixture, which seeds the service
// double's device lookup, marks the connection as connected and opens the q0 runner. The helpers
// then answer pages the way the researcher does. Each double endpoint (statusRefresh,
// wearerUpdate, submission, availabilityWait, availabilityRefresh, recording, questionnaireStatus)
// records its calls and returns a preset answer. With holds set, an endpoint keeps a call pending
// until resume hands it a result, which lets a test interleave a slow lookup or wearer update with
// other steps. The usual order is to set the double's answers, trigger the intake, then wait with
// a QTRY_ macro, and finally check the intake's properties, the store context and the captured
// calls.
const QString photoYes = QStringLiteral("Yes, they're ok with it");
// These texts must equal the consent question's option texts, since they are stored as the chosen
// option; photoYes leads to the photo capture page and needs a captured image, while emojiNo leads
// to the emoji page.
const QString emojiNo = QStringLiteral("No, they prefer an emoji");
// A single code point; it has to be among the emoji question's options, as
// theEmojiQuestionDrawsItsOptionsAsEmoji checks, and it is the value expected back in the
// participant record and the wearer metadata.
const QString rocket = QStringLiteral("\U0001F680");

// Builds a status holding just the given devices, used both as the lookup's answer and as a pushed
// update through publishStatus; the intake takes its device rows from this list.
KorvixStatusMessage statusWith(const QList<KorvixDevice>& devices) {
    KorvixStatusMessage status;
    status.devices = devices;
    status.participants = QList<KorvixParticipant>();
    return status;
}

// Looks the question up among the currently visible ones and gives -1 when it is hidden or absent.
// Indices move as answers change what is visible (the emoji page appears after an emoji consent),
// so every helper looks the index up again instead of keeping it.
int indexOfVisible(const Controller& runner, const QString& id) {
    const QList<Question> visible = runner.visibleQuestions();
    for (int i = 0; i < visible.size(); ++i) {
        if (visible[i].id == id) {
            return i;
        }
    }
    return -1;
}

// Answers a question as the researcher does: go to its page, type or choose, leave the page.
void answer(Controller& runner, const QString& id, const QString& text) {
    // QVERIFY2 in a void helper returns only from this helper on failure, so the calling test runs
    // on; the id is printed to say which question could not be found.
    const int index = indexOfVisible(runner, id);
    QVERIFY2(index >= 0, qPrintable(id));
    runner.setCurrentQuestion(index);
    // loadDrafts fills the page's draft from the stored answer; setDraftAnswer then replaces that
    // draft, and saveCurrentAnswer writes it into the answer set.
    runner.loadDrafts(index);
    runner.setDraftAnswer(text);
    runner.saveCurrentAnswer();
}

// Passes the last page, as "Done" on it does.
void toTheEnding(Controller& runner) {
    // Jumps straight to the last visible page without passing the pages in between. The tests with
    // missing answers rely on Next from that page opening the ending regardless, so the ending can
    // report what blocks the add.
    const int last = runner.visibleQuestionCount() - 1;
    runner.setCurrentQuestion(last);
    runner.loadDrafts(last);
    runner.proceedToNextPage();
    QVERIFY(runner.showEndingView());
}

// "Next" page by page (skipping what is unanswered) until the ending shows.
void onToTheEnding(Controller& runner) {
    // Capped at 20 presses, so a page that never lets Next through fails the check below instead
    // of looping for ever.
    for (int page = 0; page < 20 && !runner.showEndingView(); ++page) {
        runner.proceedToNextPage();
    }
    QVERIFY(runner.showEndingView());
}

// The row is an index into q0DeviceLabels as shown, not a device id. In the default list row 0 is
// "Device 5" and row 1 is "Lab" (device 3), as fullIntakeWithAnEmoji's label check shows; the
// stored answer becomes the row's device id as text.
void chooseDevice(Controller& runner, int row) {
    const int index = indexOfVisible(runner, "intake_device");
    runner.setCurrentQuestion(index);
    runner.loadDrafts(index);
    runner.selectQ0Device(row);
    runner.saveCurrentAnswer();
}

// Adds the controller under test to the shared runner fixture, which supplies the service double,
// the store context and the runner factory; each test case builds its own fixture, so no state
// crosses cases.
struct IntakeFixture : RunnerFixture {
    // Keeps the controller alive for the whole test; the Q0Intake reference that open() returns is
    // obtained from it.
    std::unique_ptr<Controller> intake;

    // An intake whose device list holds devices 3 ("Lab") and 5.
    Q0Intake& open(const QList<KorvixDevice>& free = {device(3, QStringLiteral("Lab")),
                                                      device(5)}) {
        // Set before the runner is built, because the intake asks for devices as it opens:
        // theFreeDevicesAreOfferedOnceEach sees exactly one lookup after open.
        service.statusRefresh.answer = statusWith(free);
        // Also set before the runner exists, so the intake starts out with a connected service.
        service.setConnectionState(ConnectionState::connected());
        intake = runner(QuestionnaireSlot::q0);
        return *intake->intake();
    }

    // Every answer an add needs, with an emoji and device row `row`.
    void answerAll(int row = 1, const QString& distance = QStringLiteral("4")) {
        // The device comes first, then the pages in question order. The emoji answer only lands
        // because the consent answered just before has made the emoji page visible.
        chooseDevice(*intake, row);
        answer(*intake, "intake_participant_id", "0042");
        answer(*intake, "intake_nickname", "Bo");
        // The distance is stored exactly as typed; the default "4" passes the whole-number check,
        // and callers pass "4.5" or "4,5" to block the add on this page.
        answer(*intake, "intake_electrode_distance_cm", distance);
        answer(*intake, "intake_photo_consent", emojiNo);
        answer(*intake, "intake_emoji_choice", rocket);
    }

    // The answers an add needs but those `skip` names ("device", "id", "nickname", "consent",
    // "emoji"; "photo" consents to a photo and takes none), with device row 0.
    void answerAllBut(const QStringList& skip, const QString& distance) {
        // Row 0 of the default list is device 5, so every non-skipping caller adds on device 5.
        if (!skip.contains("device")) {
            chooseDevice(*intake, 0);
        }
        if (!skip.contains("id")) {
            answer(*intake, "intake_participant_id", "0042");
        }
        if (!skip.contains("nickname")) {
            answer(*intake, "intake_nickname", "Bo");
        }
        // Answered unconditionally, so a bad distance value is the only way this helper fails the
        // distance check.
        answer(*intake, "intake_electrode_distance_cm", distance);
        if (!skip.contains("consent")) {
            // With "photo" in skip, the consent says yes to a photo while no image is ever
            // captured, which leaves the picture check unmet.
            answer(*intake, "intake_photo_consent", skip.contains("photo") ? photoYes : emojiNo);
        }
        // The emoji page is only answered after an emoji consent: with no consent or a photo
        // consent, that answer is left out.
        if (!skip.contains("consent") && !skip.contains("photo") && !skip.contains("emoji")) {
            answer(*intake, "intake_emoji_choice", rocket);
        }
    }

    // Korvix answers the add in full: wearer confirmed, answers accepted, not recording.
    void korvixAccepts(bool answersAccepted = true) {
        // Confirmed, with no study-info readiness in the reply, so the ending falls back to other
        // sources for that row.
        service.wearerUpdate.answer = WearerUpdateResult{true, std::nullopt};
        // false makes the double refuse the answer upload, the case in which the answers stay in
        // the store linked to the participant.
        service.submission.answer = answersAccepted;
        // A default availability for the wait that follows the add, so nothing reports recording
        // and the state stays Idle.
        service.availabilityWait.answer = RecordingAvailability{};
    }
};

// A metadata value that must be a JSON string; anything else reads as "<not a string>".
QString metadataText(const JSONValueMap& metadata, const QString& key) {
    // Keeps each metadata check a single QString comparison: a number or any other kind in place
    // of a string fails against the expected text instead of being converted to it.
    const JSONValue value = metadata.value(key);
    return value.kind() == JSONValue::Kind::String ? value.stringValue()
                                                   : QStringLiteral("<not a string>");
}

// Decodes the base64 body only when the URL starts with the expected prefix; otherwise the result
// is empty and the image load after it fails. For "data:image/png;base64,AAAA" the prefix has 22
// characters, so mid(22) gives "AAAA" to decode.
QByteArray dataOf(const QString& url, const QString& prefix) {
    return url.startsWith(prefix) ? QByteArray::fromBase64(url.mid(prefix.size()).toLatin1())
                                  : QByteArray();
}

} // namespace

// Each private slot is one Qt Test case. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row, reading the row's columns with QFETCH.
class IntakeTest : public QObject {
    Q_OBJECT

private slots:
    void theFreeDevicesAreOfferedOnceEach();
    void theTappedRowDecidesTheDevice();
    void storedIdsAreNeverReadAsLabels();
    void aHugeAliasIsOfferedCut();
    void theEmojiQuestionDrawsItsOptionsAsEmoji();
    void deviceLabels_data();
    void deviceLabels();
    void aChosenDeviceThatVanishes();
    void afterTheAddStatusChangesLeaveTheChoice();
    void pagedThroughTheChoiceHoldsAtTheEnding();
    void aLookupThatReturnsAfterTheAddChangesNothing_data();
    void aLookupThatReturnsAfterTheAddChangesNothing();

    void fullIntakeWithAnEmoji();
    void aPhotoIsSentScaledAndStoredWhole();
    void aRejectedUploadKeepsTheAnswers();
    void addChecks_data();
    void addChecks();
    void aFailedSaveAndItsRetryInsertOnce();
    void aFailedWearerUpdateThenAResend();
    void aResendUploadsTheWaitingAnswersOnce_data();
    void aResendUploadsTheWaitingAnswersOnce();
    void aResendAfterASuccessfulAddUploadsNothingMore();

    void recordingStart_data();
    void recordingStart();
    void aDoubleTapSendsOneCommand();
    void aFailedStopSaysSo();
    void discardRemovesTheAnswersAndLeaves();

    void theEndingSaysWhyTheAddWaits_data();
    void theEndingSaysWhyTheAddWaits();
    void backToThePagesAndOnAgain();
    void aDeviceGoneLeadsToTheDevicePage();
    void noWayBackOnceAdded();

    void statusRows_data();
    void statusRows();
    void headlines();
    void theStudyInfoRowFallsBackToTheWearer_data();
    void theStudyInfoRowFallsBackToTheWearer();
};

// --- Devices ---

void IntakeTest::theFreeDevicesAreOfferedOnceEach() {
    IntakeFixture f;
    // Device 5 is listed twice, once with no alias and once as "Again"; only one row remains for
    // it, labelled "Again".
    Q0Intake& intake = f.open({device(5), device(3, QStringLiteral("Lab")), device(5, "Again")});
    // QTRY_ spins the event loop until the asynchronous lookup has finished or the timeout passes.
    QTRY_VERIFY(!intake.isLoadingQ0Devices());
    // The opening asks once; the lookup is not repeated for the duplicate.
    QCOMPARE(f.service.statusRefresh.calls.size(), 1);
    // In the service's display order; the later entry of device 5 is dropped.
    QCOMPARE(f.intake->q0DeviceLabels(), QStringList({"Again", "Lab"}));
}

void IntakeTest::theTappedRowDecidesTheDevice() {
    IntakeFixture f;
    // Two free devices with one alias: the second row stays the second device.
    Q0Intake& intake =
        f.open({device(4, QStringLiteral("Twin")), device(9, QStringLiteral("Twin"))});
    // Two rows with the same label: the text alone cannot tell the devices apart, so the stored
    // choice has to follow the row index.
    QTRY_COMPARE(f.intake->q0DeviceLabels().size(), 2);
    chooseDevice(*f.intake, 1);
    // The stored answer is the device id as text, not the label shown.
    QCOMPARE(storedAnswer(*f.intake, "intake_device"), QVariant("9"));
    QCOMPARE(intake.selectedQ0DeviceID(), std::optional<qint64>(9));
    // Back on the page, the row chosen is still the one marked.
    const int page = indexOfVisible(*f.intake, "intake_device");
    f.intake->setCurrentQuestion(page);
    f.intake->loadDrafts(page);
    // Only row 1 is marked even though both rows read "Twin", so the mark follows the chosen
    // device rather than the label text.
    QVERIFY(f.intake->isQ0DeviceSelected(1));
    QVERIFY(!f.intake->isQ0DeviceSelected(0));
}

void IntakeTest::storedIdsAreNeverReadAsLabels() {
    IntakeFixture f;
    // Device 12's alias is "7"; device 7 is free too.
    Q0Intake& intake = f.open({device(7), device(12, QStringLiteral("7"))});
    QTRY_COMPARE(f.intake->q0DeviceLabels().size(), 2);
    // The row is found by label, since the row order is the intake's, not the order given here.
    const int row = f.intake->q0DeviceLabels().indexOf("Device 7");
    chooseDevice(*f.intake, row);
    // Another page is answered in between, so the device answer is read back after the intake has
    // left the page and saved elsewhere.
    answer(*f.intake, "intake_nickname", "Bo");
    QCOMPARE(storedAnswer(*f.intake, "intake_device"), QVariant("7"));
    QCOMPARE(intake.selectedQ0DeviceID(), std::optional<qint64>(7));
    const int page = indexOfVisible(*f.intake, "intake_device");
    f.intake->setCurrentQuestion(page);
    f.intake->loadDrafts(page);
    // The draft on return shows the label for the stored id, not the raw id text.
    QCOMPARE(f.intake->draftAnswer(), QString("Device 7"));
    QCOMPARE(intake.selectedQ0DeviceID(), std::optional<qint64>(7));
}

// An alias is a host's text, of any length: the row shows as much as it can, and the row still
// chooses its device.
void IntakeTest::aHugeAliasIsOfferedCut() {
    IntakeFixture f;
    // Twelve characters repeated 90,000 times, 1,080,000 characters in all.
    const QString huge = QStringLiteral("Chest strap ").repeated(90'000);
    Q0Intake& intake = f.open({device(4, huge), device(9, QStringLiteral("Lab"))});
    QTRY_COMPARE(f.intake->q0DeviceLabels().size(), 2);
    // The row shows a plain left cut at outsideText::maxShownCharacters; the short alias is
    // untouched.
    QCOMPARE(f.intake->q0DeviceLabels(),
             QStringList({huge.left(outsideText::maxShownCharacters), "Lab"}));
    chooseDevice(*f.intake, 0);
    // Choosing the row with the cut label still resolves to device 4 and stores "4".
    QCOMPARE(intake.selectedQ0DeviceID(), std::optional<qint64>(4));
    QCOMPARE(storedAnswer(*f.intake, "intake_device"), QVariant("4"));
}

// The emoji question's options are drawn in the colour emoji font; no other question's are.
void IntakeTest::theEmojiQuestionDrawsItsOptionsAsEmoji() {
    IntakeFixture f;
    f.open();
    // Consents to an emoji, which makes the emoji page visible; the current page is still the
    // consent page, so its options are plain text.
    answer(*f.intake, "intake_photo_consent", emojiNo);
    QVERIFY(!f.intake->answerOptionsAreEmoji());
    const int page = indexOfVisible(*f.intake, "intake_emoji_choice");
    QVERIFY(page >= 0);
    f.intake->setCurrentQuestion(page);
    // Only the page change is made, with no loadDrafts, so the flag follows the current question
    // directly.
    QVERIFY(f.intake->answerOptionsAreEmoji());
    QVERIFY(f.intake->answerOptions().contains(rocket));
    f.intake->setCurrentQuestion(indexOfVisible(*f.intake, "intake_photo_consent"));
    // Going back to the consent page turns the flag off again.
    QVERIFY(!f.intake->answerOptionsAreEmoji());
}

// Each row pairs a text that may come back as the device answer with the id answerText::deviceID
// should find, an invalid QVariant meaning none. Only device 3 "Lab" is offered: an offered label
// maps to its device, "Device <n>" or a bare number maps to n even when n is not offered, and
// digits inside other words find nothing.
void IntakeTest::deviceLabels_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QVariant>("id");
    QTest::newRow("an offered device's label") << "Lab" << QVariant(qint64(3));
    QTest::newRow("Device <n>") << "Device 12" << QVariant(qint64(12));
    // Surrounding spaces are ignored, so " 8 " reads as id 8.
    QTest::newRow("a plain id") << " 8 " << QVariant(qint64(8));
    QTest::newRow("a vanished label that mentions a number") << "Lab 2 device" << QVariant();
    QTest::newRow("a label with a number after other words") << "Bench device 4" << QVariant();
    // The whole text has to match: a trailing letter, or "Devices" in place of "Device", finds
    // nothing.
    QTest::newRow("Device and letters") << "Device 4b" << QVariant();
    QTest::newRow("Devices") << "Devices 4" << QVariant();
}

void IntakeTest::deviceLabels() {
    QFETCH(QString, label);
    QFETCH(QVariant, id);
    const auto found = answerText::deviceID(label, {device(3, QStringLiteral("Lab"))});
    // The optional is wrapped so the none case compares equal to the table's invalid QVariant; the
    // table's ids are qint64 so the variant types match the found value.
    QCOMPARE(found ? QVariant(*found) : QVariant(), id);
}

void IntakeTest::aChosenDeviceThatVanishes() {
    IntakeFixture f;
    Q0Intake& intake = f.open();
    QTRY_COMPARE(f.intake->q0DeviceLabels().size(), 2);
    // Chosen and still on the device page.
    const int page = indexOfVisible(*f.intake, "intake_device");
    f.intake->setCurrentQuestion(page);
    // Select and save by the "Lab" row, then reload the page so it is back in its draft state, the
    // state the updates below act on.
    f.intake->selectQ0Device(int(f.intake->q0DeviceLabels().indexOf("Lab")));
    f.intake->saveCurrentAnswer();
    f.intake->setCurrentQuestion(page);
    f.intake->loadDrafts(page);
    QCOMPARE(intake.selectedQ0DeviceID(), std::optional<qint64>(3));

    // A renamed device keeps the choice and shows its new label.
    f.service.publishStatus(statusWith({device(3, QStringLiteral("Lab A")), device(5)}));
    QCOMPARE(f.intake->draftAnswer(), QString("Lab A"));
    QVERIFY(intake.q0AddError() == std::nullopt);

    // Someone else takes it.
    f.service.publishStatus(statusWith({device(5)}));
    QCOMPARE(f.intake->draftAnswer(), QString());
    QCOMPARE(storedAnswer(*f.intake, "intake_device"), QVariant());
    QCOMPARE(intake.selectedQ0DeviceID(), std::nullopt);
    QCOMPARE(intake.q0AddErrorText(),
             QString("The selected device is no longer available. Choose another device."));
    // The rows are rebuilt from the pushed status, leaving device 5 alone.
    QCOMPARE(f.intake->q0DeviceLabels(), QStringList({"Device 5"}));
}

void IntakeTest::afterTheAddStatusChangesLeaveTheChoice() {
    IntakeFixture f;
    Q0Intake& intake = f.open();
    QTRY_COMPARE(f.intake->q0DeviceLabels().size(), 2);
    // Row 1 is "Lab", device 3, which the participant is added on.
    f.answerAll(1);
    f.korvixAccepts();
    intake.addQ0Participant();
    QTRY_VERIFY(intake.q0ShowPostAddControls());
    // The device now has a wearer and is no longer free: the list and the choice stay.
    f.service.publishStatus(statusWith({device(3, QStringLiteral("Lab"))}));
    QCOMPARE(f.intake->q0DeviceLabels().size(), 2);
    QCOMPARE(intake.q0AddErrorText(), QString());
}

void IntakeTest::pagedThroughTheChoiceHoldsAtTheEnding() {
    IntakeFixture f;
    // Three free devices; row 1 of this list is device 12, as the stored answer below shows.
    Q0Intake& intake = f.open({device(3, QStringLiteral("Lab")), device(5), device(12)});
    QTRY_COMPARE(f.intake->q0DeviceLabels().size(), 3);
    // Page by page with Next, as the researcher goes.
    f.intake->selectQ0Device(1);
    f.intake->proceedToNextPage();
    // The three text pages in order: participant id, nickname, electrode distance; each draft is
    // saved by the Next after it.
    for (const QString& text : {QString("0017"), QString("Robin"), QString("4")}) {
        f.intake->setDraftAnswer(text);
        f.intake->proceedToNextPage();
    }
    // Choosing the consent by its option text opens the emoji page that follows.
    f.intake->selectSingleChoiceOption(emojiNo);
    f.intake->proceedToNextPage();
    f.intake->selectSingleChoiceOption(rocket);
    f.intake->proceedToNextPage();
    QVERIFY(f.intake->showEndingView());
    QCOMPARE(storedAnswer(*f.intake, "intake_device"), QVariant("12"));
    // The ending screen looks for the devices again when it comes on screen.
    intake.loadQ0Devices(true);
    QTRY_VERIFY(!intake.isLoadingQ0Devices());
    QCOMPARE(intake.selectedQ0DeviceID(), std::optional<qint64>(12));
    QCOMPARE(intake.q0AddErrorText(), QString());
    QVERIFY(intake.canAddParticipant());
}

void IntakeTest::aLookupThatReturnsAfterTheAddChangesNothing_data() {
    // The two moments at which the slow lookup can come back: while the wearer update is still
    // pending, or once the add has finished.
    QTest::addColumn<bool>("duringRegistration");
    QTest::newRow("while the wearer is being registered") << true;
    QTest::newRow("after the add") << false;
}

void IntakeTest::aLookupThatReturnsAfterTheAddChangesNothing() {
    QFETCH(bool, duringRegistration);
    IntakeFixture f;
    Q0Intake& intake = f.open();
    QTRY_COMPARE(f.intake->q0DeviceLabels().size(), 2);
    f.answerAll(0);
    // Refused, the answers stay on the tablet: with their device.
    f.korvixAccepts(false);
    QPointer<Answers> answers = f.intake->questionnaireToSave();
    // The ending screen's lookup goes out and is slow to come back.
    f.service.statusRefresh.holds = true;
    intake.loadQ0Devices(true);
    QTRY_COMPARE(f.service.statusRefresh.heldCount(), 1);
    // Holding the wearer update makes the lookup's answer land mid-registration; without it the
    // add completes first.
    f.service.wearerUpdate.holds = duringRegistration;
    intake.addQ0Participant();
    if (duringRegistration) {
        QTRY_COMPARE(f.service.wearerUpdate.heldCount(), 1);
    } else {
        QTRY_VERIFY(intake.q0ShowPostAddControls());
    }

    // It comes back with device 5 taken, by the participant just added.
    QVERIFY(f.service.statusRefresh.resume(statusWith({device(3, QStringLiteral("Lab"))})));
    QTRY_VERIFY(!intake.isLoadingQ0Devices());
    if (duringRegistration) {
        QVERIFY(f.service.wearerUpdate.resume(WearerUpdateResult{true, std::nullopt}));
        QTRY_VERIFY(intake.q0ShowPostAddControls());
    }
    QCOMPARE(intake.q0AddErrorText(), QString());
    QCOMPARE(intake.selectedQ0DeviceID(), std::optional<qint64>(5));
    QCOMPARE(f.intake->q0DeviceLabels().size(), 2);
    // The refused answers are still alive, still hold device "5", and are the participant's
    // questionnaire0, with only the one upload made.
    QVERIFY(answers && !answers->isDeleted());
    QCOMPARE(storedAnswer(*f.intake, "intake_device"), QVariant("5"));
    QCOMPARE(f.context().fetchAll<Participant>().first()->questionnaire0(), answers.data());
    QCOMPARE(f.service.submission.calls.size(), 1);
}

// --- Adding ---

void IntakeTest::fullIntakeWithAnEmoji() {
    IntakeFixture f;
    Q0Intake& intake = f.open();
    // The default devices in the intake's row order; row 0 is device 5.
    QTRY_COMPARE(f.intake->q0DeviceLabels(), QStringList({"Device 5", "Lab"}));
    f.answerAll(0);
    f.service.wearerUpdate.answer = WearerUpdateResult{true, std::nullopt};
    f.service.submission.answer = true;
    // A verified study-info readiness that allows recording, returned by the wait after the add;
    // the ready headline below depends on it.
    KorvixStudyInfoReadiness verified;
    verified.provisioningStatus = QStringLiteral("verified");
    verified.canStartRecording = true;
    RecordingAvailability ready;
    ready.canStartRecording = true;
    ready.studyInfoReadiness = verified;
    f.service.availabilityWait.answer = ready;
    QVERIFY(intake.canAddParticipant());
    // Taken before the add, because an accepted upload deletes the answer set; the QPointer then
    // goes null or reports isDeleted.
    QPointer<Answers> answers = f.intake->questionnaireToSave();
    // A baseline, so that only the status reports sent by the add itself are counted.
    const int statusReportsBefore = int(f.service.questionnaireStatus.calls.size());

    intake.addQ0Participant();
    QTRY_VERIFY(intake.q0ShowPostAddControls());
    QVERIFY(!intake.isAddingQ0Participant());
    QVERIFY(intake.didAddQ0Participant());

    // Stored locally.
    const QList<Participant*> stored = f.context().fetchAll<Participant>();
    QCOMPARE(stored.size(), 1);
    Participant* p = stored.first();
    QCOMPARE(p->name(), QString("Bo"));
    QCOMPARE(p->participantCode(), std::optional<QString>("0042"));
    // Row 0 of the default list gives device 5.
    QCOMPARE(p->deviceID(), std::optional<qint64>(5));
    QCOMPARE(p->phase(), Phase::onboarding);
    QCOMPARE(p->emoji(), std::optional<QString>(rocket));
    // An emoji participant stores no picture.
    QVERIFY(!p->pictureData());
    QCOMPARE(p->electrodeDistanceCm(), std::optional<double>(4));

    // The wearer on Korvix.
    QCOMPARE(f.service.wearerUpdate.calls.size(), 1);
    const WearerUpdate& update = f.service.wearerUpdate.calls.first();
    QCOMPARE(update.deviceId, 5);
    // The wearer's participantCode is the local participant's UUID as uppercase text, while the
    // typed "0042" travels as participantId.
    QCOMPARE(update.participantCode, uppercaseUuidText(p->id()));
    QCOMPARE(update.wearerName, QString("Bo"));
    QCOMPARE(update.stage, std::optional<Phase>(Phase::onboarding));
    QCOMPARE(update.participantId, std::optional<QString>("0042"));
    QCOMPARE(update.electrodeDistanceCm, std::optional<float>(4.0f));
    QVERIFY(update.studyInfo);
    // The study info carries the distance as the typed text "4", with no comment.
    QCOMPARE(update.studyInfo->electrodeDistance, std::optional<QString>("4"));
    QCOMPARE(update.studyInfo->comment, std::nullopt);
    QVERIFY(update.metadata);
    const JSONValueMap& metadata = *update.metadata;
    // Exactly these five metadata keys; the photo case below drops "emoji".
    QCOMPARE(metadata.keys(), QStringList({"electrode_distance_cm", "emoji", "intake_source",
                                           "participant_id", "visual_identity"}));
    QCOMPARE(metadataText(metadata, "participant_id"), QString("0042"));
    QCOMPARE(metadataText(metadata, "intake_source"), QString("vantaline_q0"));
    // In the metadata the distance is written with one decimal, "4.0", unlike the study info's
    // "4".
    QCOMPARE(metadataText(metadata, "electrode_distance_cm"), QString("4.0"));
    QCOMPARE(metadataText(metadata, "visual_identity"), QString("emoji"));
    QCOMPARE(metadataText(metadata, "emoji"), QString(rocket));
    // Even with an emoji, a profile image is sent: a PNG data URL that decodes to 256 by 256.
    QVERIFY(update.profileImageDataUrl);
    QImage png;
    QVERIFY(png.loadFromData(dataOf(*update.profileImageDataUrl, "data:image/png;base64,"), "PNG"));
    QCOMPARE(png.size(), QSize(256, 256));

    // The answers uploaded, reported, then removed from the tablet.
    QCOMPARE(f.service.submission.calls.size(), 1);
    // The upload is for slot q0 and marked completed, under the participant's uppercase UUID.
    QCOMPARE(f.service.submission.calls.first().slot, QString("q0"));
    QCOMPARE(f.service.submission.calls.first().status, std::optional<QString>("completed"));
    QCOMPARE(f.service.submission.calls.first().participant.participantId,
             uppercaseUuidText(p->id()));
    const auto& report = f.service.questionnaireStatus.calls.last();
    QCOMPARE(int(f.service.questionnaireStatus.calls.size()), statusReportsBefore + 1);
    QCOMPARE(report.state, QString("submitted"));
    QCOMPARE(report.slot, QString("q0"));
    QCOMPARE(report.errorCode, std::nullopt);
    // The report lists the answered questions; the photo capture page, never shown after an emoji
    // consent, is absent.
    QVERIFY(report.answeredQuestionIds.contains("intake_emoji_choice"));
    QVERIFY(!report.answeredQuestionIds.contains("intake_photo_capture"));
    // After an accepted upload the answer set is gone from the store and no kept-answers message
    // shows.
    QVERIFY(!answers || answers->isDeleted());
    QVERIFY(f.context().fetchAll<Answers>().isEmpty());
    QCOMPARE(intake.answersKeptMessage(), QString());

    // Then the recording wait, ten seconds at most.
    QCOMPARE(f.service.availabilityWait.calls.size(), 1);
    // One wait for recording availability, with a 10000 ms timeout.
    QCOMPARE(f.service.availabilityWait.calls.first().timeout, std::chrono::milliseconds(10000));
    QCOMPARE(intake.recordingState(), Recording::Idle);
    // The readiness from that wait is what the intake now holds.
    QCOMPARE(intake.q0StudyInfoReadiness()->provisioningStatus, QString("verified"));
    // The screen still knows who and which device, with the answer set gone.
    QCOMPARE(intake.headline(), QString("Bo is ready. Start recording when you are."));
    QCOMPARE(intake.canRetryStudyInfo(), true);
}

void IntakeTest::aPhotoIsSentScaledAndStoredWhole() {
    IntakeFixture f;
    Q0Intake& intake = f.open();
    QTRY_COMPARE(f.intake->q0DeviceLabels().size(), 2);
    // answerAll leaves an emoji consent and an emoji; the photo consent then replaces the consent,
    // so the participant ends up with a photo and no emoji.
    f.answerAll(0);
    answer(*f.intake, "intake_photo_consent", photoYes);
    // A 4032 by 3024 image, a 4:3 frame.
    QImage photo(4032, 3024, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    // Sets the captured image directly on the controller.
    f.intake->setCapturedCameraImage(photo);
    f.korvixAccepts();
    intake.addQ0Participant();
    QTRY_VERIFY(intake.q0ShowPostAddControls());

    Participant* p = f.context().fetchAll<Participant>().first();
    // The store keeps the image at its full size.
    QCOMPARE(p->picture().size(), QSize(4032, 3024));
    QCOMPARE(p->emoji(), std::nullopt);
    const WearerUpdate& update = f.service.wearerUpdate.calls.first();
    // The metadata names a photo identity and leaves out the emoji key.
    QCOMPARE(metadataText(*update.metadata, "visual_identity"), QString("photo"));
    QVERIFY(!update.metadata->contains("emoji"));
    QImage sent;
    QVERIFY(
        sent.loadFromData(dataOf(*update.profileImageDataUrl, "data:image/jpeg;base64,"), "JPEG"));
    // Sent as JPEG scaled to fit 480 wide: 3024 × 480 / 4032 = 360, so 480 by 360 keeps the 4:3
    // frame.
    QCOMPARE(sent.size(), QSize(480, 360));
}

void IntakeTest::aRejectedUploadKeepsTheAnswers() {
    IntakeFixture f;
    Q0Intake& intake = f.open();
    QTRY_COMPARE(f.intake->q0DeviceLabels().size(), 2);
    f.answerAll(0);
    f.korvixAccepts(false);
    QPointer<Answers> answers = f.intake->questionnaireToSave();
    intake.addQ0Participant();
    QTRY_VERIFY(intake.q0ShowPostAddControls());

    // A refused upload is reported as failed with the submit_rejected code and its message.
    const auto& report = f.service.questionnaireStatus.calls.last();
    QCOMPARE(report.state, QString("failed"));
    QCOMPARE(report.errorCode, std::optional<QString>("submit_rejected"));
    QCOMPARE(report.errorMessage, std::optional<QString>("Korvix rejected the Q0 submission"));
    // Kept, with the participant, and said so.
    QVERIFY(answers && !answers->isDeleted());
    Participant* p = f.context().fetchAll<Participant>().first();
    QCOMPARE(p->questionnaire0(), answers.data());
    QVERIFY(!intake.answersKeptMessage().isEmpty());
    QCOMPARE(intake.q0AddErrorText(), QString());
    // Still there after a reopen of the store: the link and the answers were saved.
    QVERIFY(!f.context().hasChanges());
}

void IntakeTest::addChecks_data() {
    QTest::addColumn<QStringList>("skip");
    QTest::addColumn<QString>("distance");
    QTest::addColumn<QString>("message");
    // The four messages in the order the intake checks them.
    const QString device = "Choose a device before adding this participant.";
    const QString names = "Participant id and nickname are required.";
    const QString picture = "Choose a photo or emoji before adding this participant.";
    const QString distance = "Enter the electrode distance as a positive whole number.";
    // Each check wins over the ones after it.
    QTest::newRow("no device, no name, no picture")
        << QStringList{"device", "nickname", "emoji"} << "4" << device;
    QTest::newRow("no id, no picture") << QStringList{"id", "emoji"} << "4" << names;
    QTest::newRow("no nickname") << QStringList{"nickname"} << "4" << names;
    // No emoji together with a bad distance gives the picture message, so the picture check comes
    // before the distance check.
    QTest::newRow("no emoji, bad distance") << QStringList{"emoji"} << "4,5" << picture;
    QTest::newRow("photo consent without a photo") << QStringList{"photo"} << "4" << picture;
    // A decimal comma, zero and a negative number all fail the positive whole-number check.
    QTest::newRow("decimal comma") << QStringList{} << "4,5" << distance;
    QTest::newRow("zero") << QStringList{} << "0" << distance;
    QTest::newRow("negative") << QStringList{} << "-2" << distance;
}

void IntakeTest::addChecks() {
    QFETCH(QStringList, skip);
    QFETCH(QString, distance);
    QFETCH(QString, message);
    IntakeFixture f;
    Q0Intake& intake = f.open();
    QTRY_COMPARE(f.intake->q0DeviceLabels().size(), 2);
    f.answerAllBut(skip, distance);
    f.korvixAccepts();
    // The add is already refused before the press.
    QVERIFY(!intake.canAddParticipant());
    // Pressed anyway: the first failing check's message shows, and nothing is stored or sent.
    intake.addQ0Participant();
    QTRY_COMPARE(intake.q0AddErrorText(), message);
    QVERIFY(!intake.isAddingQ0Participant());
    QVERIFY(!intake.didAddQ0Participant());
    QVERIFY(f.context().fetchAll<Participant>().isEmpty());
    QVERIFY(f.service.wearerUpdate.calls.isEmpty());
}

void IntakeTest::aFailedSaveAndItsRetryInsertOnce() {
    IntakeFixture f;
    Q0Intake& intake = f.open();
    QTRY_COMPARE(f.intake->q0DeviceLabels().size(), 2);
    f.answerAll(0);
    f.korvixAccepts();
    // Another record with the intake participant's id makes the save fail.
    Participant* clash =
        new Participant(f.intake->participant()->id(), "Other", Participant::blue(), std::nullopt);
    f.context().insert(clash);
    intake.addQ0Participant();
    // The store's reason follows the prefix, hence the check that the text is longer than the
    // prefix alone.
    QTRY_VERIFY(intake.q0AddErrorText().startsWith("Could not save participant: "));
    QVERIFY(intake.q0AddErrorText().size() > QString("Could not save participant: ").size());
    QVERIFY(!intake.didAddQ0Participant());
    // The wearer update comes after the local save, so a failed save sends nothing.
    QVERIFY(f.service.wearerUpdate.calls.isEmpty());

    // With the clash removed, a second press stores exactly one participant, with no leftover from
    // the failed try, and sends one wearer update.
    f.context().remove(clash);
    intake.addQ0Participant();
    QTRY_VERIFY(intake.q0ShowPostAddControls());
    const QList<Participant*> stored = f.context().fetchAll<Participant>();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first()->name(), QString("Bo"));
    QCOMPARE(f.service.wearerUpdate.calls.size(), 1);
}

void IntakeTest::aFailedWearerUpdateThenAResend() {
    IntakeFixture f;
    Q0Intake& intake = f.open();
    QTRY_COMPARE(f.intake->q0DeviceLabels().size(), 2);
    f.answerAll(0);
    // The wearer update comes back unconfirmed.
    f.service.wearerUpdate.answer = WearerUpdateResult{false, std::nullopt};
    QPointer<Answers> answers = f.intake->questionnaireToSave();
    // The reconciliation keeps the participant while its wearer is not on Korvix.
    WearerRegistrations registrations;
    // Installed as shared objects for the intake to find; the scope guard uninstalls them on every
    // way out of the test, a failing QVERIFY's return included.
    SharedObjects{.wearerRegistrations = &registrations}.install();
    auto uninstall = qScopeGuard([] { SharedObjects::uninstall(); });
    intake.addQ0Participant();
    QTRY_VERIFY(!intake.isAddingQ0Participant());
    // The participant is stored and registered as pending on device 5.
    QVERIFY(registrations.isPending(f.context().fetchAll<Participant>().first(), 5));
    QCOMPARE(intake.q0AddErrorText(),
             QString("Participant was saved locally, but Korvix did not receive their details. "
                     "Reconnect before starting recording."));
    // Counted as added, though the post-add controls stay hidden and a resend is offered instead.
    QVERIFY(intake.didAddQ0Participant());
    QVERIFY(!intake.q0ShowPostAddControls());
    QVERIFY(intake.canRetryStudyInfo());
    // No upload goes out while the wearer is unconfirmed.
    QVERIFY(f.service.submission.calls.isEmpty());
    QVERIFY(answers && !answers->isDeleted());
    // No second add is offered.
    QVERIFY(!intake.canAddParticipant());

    // A resend that fails, then one that succeeds: no picture, no metadata.
    intake.resendQ0StudyInfo();
    QTRY_COMPARE(f.service.wearerUpdate.calls.size(), 2);
    QTRY_VERIFY(!intake.isResendingQ0StudyInfo());
    QCOMPARE(intake.q0AddErrorText(),
             QString("Participant was saved locally, but Korvix did not receive their details. "
                     "Try again."));
    f.service.wearerUpdate.answer = WearerUpdateResult{true, std::nullopt};
    intake.resendQ0StudyInfo();
    QTRY_VERIFY(intake.q0ShowPostAddControls());
    const WearerUpdate& resend = f.service.wearerUpdate.calls.last();
    // The resend carries neither picture nor metadata, only the id, the study info and the
    // distance.
    QCOMPARE(resend.profileImageDataUrl, std::nullopt);
    QVERIFY(!resend.metadata);
    QCOMPARE(resend.participantId, std::optional<QString>("0042"));
    QCOMPARE(resend.studyInfo->electrodeDistance, std::optional<QString>("4"));
    QCOMPARE(resend.electrodeDistanceCm, std::optional<float>(4.0f));
    // Once confirmed, no further resend is offered and recording stays Idle.
    QVERIFY(!intake.canRetryStudyInfo());
    QCOMPARE(intake.recordingState(), Recording::Idle);
    // The answers went up once Korvix had the participant; refused, they stay on the tablet.
    QCOMPARE(f.service.submission.calls.size(), 1);
    QVERIFY(answers && !answers->isDeleted());
}

void IntakeTest::aResendUploadsTheWaitingAnswersOnce_data() {
    QTest::addColumn<bool>("accepted");
    QTest::newRow("Korvix takes the answers") << true;
    QTest::newRow("Korvix refuses the answers") << false;
}

void IntakeTest::aResendUploadsTheWaitingAnswersOnce() {
    QFETCH(bool, accepted);
    IntakeFixture f;
    Q0Intake& intake = f.open();
    QTRY_COMPARE(f.intake->q0DeviceLabels().size(), 2);
    f.answerAll(0);
    f.service.wearerUpdate.answer = WearerUpdateResult{false, std::nullopt};
    f.service.submission.answer = accepted;
    QPointer<Answers> answers = f.intake->questionnaireToSave();
    intake.addQ0Participant();
    QTRY_VERIFY(!intake.isAddingQ0Participant());
    // The wearer update failed, so a resend is offered.
    QVERIFY(intake.canRetryStudyInfo());
    // Korvix has no participant to take them yet: they wait, stored with the participant.
    Participant* p = f.context().fetchAll<Participant>().first();
    QCOMPARE(p->questionnaire0(), answers.data());
    QVERIFY(!f.context().hasChanges());
    QVERIFY(f.service.submission.calls.isEmpty());
    // A baseline, so the report from the resend's upload can be counted on its own.
    const qsizetype reportsBefore = f.service.questionnaireStatus.calls.size();

    f.service.wearerUpdate.answer = WearerUpdateResult{true, std::nullopt};
    intake.resendQ0StudyInfo();
    QTRY_VERIFY(!intake.isResendingQ0StudyInfo());
    QVERIFY(intake.q0ShowPostAddControls());
    // The confirmed resend triggers the one upload, for device 5, slot q0, completed, under the
    // participant's UUID and code.
    QCOMPARE(f.service.submission.calls.size(), 1);
    const auto& upload = f.service.submission.calls.first();
    QCOMPARE(upload.deviceId, 5);
    QCOMPARE(upload.slot, QString("q0"));
    QCOMPARE(upload.status, std::optional<QString>("completed"));
    QCOMPARE(upload.participant.participantId, uppercaseUuidText(p->id()));
    QCOMPARE(upload.participant.participantCode, std::optional<QString>("0042"));
    // QTRY_, since the report may follow the upload's reply later.
    QTRY_COMPARE(f.service.questionnaireStatus.calls.size(), reportsBefore + 1);
    const auto& report = f.service.questionnaireStatus.calls.last();
    // The report follows the upload's outcome: submitted when taken, failed when refused.
    QCOMPARE(report.state, accepted ? QString("submitted") : QString("failed"));
    QVERIFY(report.answeredQuestionIds.contains("intake_nickname"));
    if (accepted) {
        QVERIFY(!answers || answers->isDeleted());
        QVERIFY(f.context().fetchAll<Answers>().isEmpty());
        QCOMPARE(intake.answersKeptMessage(), QString());
    } else {
        QVERIFY(answers && !answers->isDeleted());
        QCOMPARE(p->questionnaire0(), answers.data());
        QVERIFY(!intake.answersKeptMessage().isEmpty());
    }
    // Either way the context holds no pending changes afterwards.
    QVERIFY(!f.context().hasChanges());
    // Once: no resend is offered any more, and one asked for sends nothing.
    QVERIFY(!intake.canRetryStudyInfo());
    // A further resend asks for nothing: still two wearer updates and one upload.
    intake.resendQ0StudyInfo();
    QCOMPARE(f.service.wearerUpdate.calls.size(), 2);
    QCOMPARE(f.service.submission.calls.size(), 1);
}

void IntakeTest::aResendAfterASuccessfulAddUploadsNothingMore() {
    IntakeFixture f;
    Q0Intake& intake = f.open();
    QTRY_COMPARE(f.intake->q0DeviceLabels().size(), 2);
    f.answerAll(0);
    f.korvixAccepts(false);
    intake.addQ0Participant();
    QTRY_VERIFY(intake.q0ShowPostAddControls());
    QCOMPARE(f.service.submission.calls.size(), 1);
    // A resend after a full add sends a second wearer update but no second upload, even though the
    // first upload was refused and its answers were kept.
    intake.resendQ0StudyInfo();
    QTRY_VERIFY(!intake.isResendingQ0StudyInfo());
    QVERIFY(!intake.canRetryStudyInfo());
    QCOMPARE(f.service.wearerUpdate.calls.size(), 2);
    QCOMPARE(f.service.submission.calls.size(), 1);
}

// --- Recording ---

namespace {

// An intake whose participant has been added.
void addParticipant(IntakeFixture& f) {
    // Default devices, row 0 (device 5), every answer given and everything accepted, so recording
    // starts from the post-add controls.
    Q0Intake& intake = f.open();
    QTRY_COMPARE(f.intake->q0DeviceLabels().size(), 2);
    f.answerAll(0);
    f.korvixAccepts();
    intake.addQ0Participant();
    QTRY_VERIFY(intake.q0ShowPostAddControls());
}

// A command result with requestedRecording set; the same helper answers both start and stop
// commands in the tests below.
RecordingStartResult startResult(bool accepted, const QString& status,
                                 const std::optional<QString>& error = {}) {
    RecordingStartResult result;
    result.accepted = accepted;
    result.requestedRecording = true;
    result.status = status;
    result.errorMessage = error;
    return result;
}

} // namespace

// Columns: what the availability refresh reports (isRecording, canStart, blockingMessage), the
// command double's result, how many commands go out, and the resulting state and failure message.
void IntakeTest::recordingStart_data() {
    QTest::addColumn<bool>("isRecording");
    QTest::addColumn<bool>("canStart");
    QTest::addColumn<QString>("blocking");
    QTest::addColumn<RecordingStartResult>("result");
    QTest::addColumn<int>("commands");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("message");
    // Already recording: the state moves to Recording with no command sent.
    QTest::newRow("already recording: no command")
        << true << true << "" << RecordingStartResult{} << 0 << int(Recording::Recording) << "";
    QTest::newRow("accepted") << false << true << "" << startResult(true, "ok") << 1
                              << int(Recording::Recording) << "";
    // A pending status counts as started too.
    QTest::newRow("accepted, pending") << false << true << "" << startResult(true, "pending") << 1
                                       << int(Recording::Recording) << "";
    QTest::newRow("refused") << false << true << ""
                             << startResult(false, "error", QString("Gateway busy.")) << 1
                             << int(Recording::Failed) << "Gateway busy.";
    // Accepted, but the status says the device disagreed: a failure with a fixed message.
    QTest::newRow("the device disagreed")
        << false << true << "" << startResult(true, "intent_recorded_device_disagreed") << 1
        << int(Recording::Failed) << "Korvix sent the command, but the device did not confirm it";
    // Cannot start: no command goes out and the service's blocking message is shown; the next row
    // has none and gets the fallback text.
    QTest::newRow("not ready, with Korvix's reason")
        << false << false << "The device is offline or out of range." << RecordingStartResult{} << 0
        << int(Recording::Failed) << "The device is offline or out of range.";
    QTest::newRow("not ready") << false << false << "" << RecordingStartResult{} << 0
                               << int(Recording::Failed)
                               << "Korvix isn't ready for recording on this device yet.";
}

void IntakeTest::recordingStart() {
    QFETCH(bool, isRecording);
    QFETCH(bool, canStart);
    QFETCH(QString, blocking);
    QFETCH(RecordingStartResult, result);
    QFETCH(int, commands);
    QFETCH(int, state);
    QFETCH(QString, message);
    IntakeFixture f;
    addParticipant(f);
    Q0Intake& intake = *f.intake->intake();
    RecordingAvailability availability;
    availability.isRecording = isRecording;
    availability.canStartRecording = canStart;
    // blockingMessage stays unset when the row has none, which is what selects the fallback text.
    if (!blocking.isEmpty()) {
        availability.blockingMessage = blocking;
    }
    f.service.availabilityRefresh.answer = availability;
    // The refresh is consulted before any command, so with canStart false the command's answer
    // goes unused.
    f.service.recording.answer = result;
    intake.startQ0RecordingAfterAdd();
    // Waits until the Starting state has been left.
    QTRY_VERIFY(intake.recordingState() != Recording::Starting);
    QCOMPARE(int(intake.recordingState()), state);
    QCOMPARE(intake.recordingFailureMessage(), message);
    QCOMPARE(int(f.service.recording.calls.size()), commands);
    if (commands > 0) {
        // The command targets the participant's device 5 and asks to record.
        QCOMPARE(f.service.recording.calls.first().deviceId, 5);
        QVERIFY(f.service.recording.calls.first().recording);
    }
    if (state == int(Recording::Failed)) {
        // Every failed start gives this headline.
        QCOMPARE(intake.headline(), QString("Couldn't start recording."));
    }
}

void IntakeTest::aDoubleTapSendsOneCommand() {
    IntakeFixture f;
    addParticipant(f);
    Q0Intake& intake = *f.intake->intake();
    // Built from the struct's members in order; here it lets a start go out.
    f.service.availabilityRefresh.answer = RecordingAvailability{false, true, {}, {}};
    // The command stays pending, so the repeated taps below land while it is in flight.
    f.service.recording.holds = true;
    intake.startQ0RecordingAfterAdd();
    // A second tap before anything has answered.
    intake.startQ0RecordingAfterAdd();
    QTRY_COMPARE(f.service.recording.heldCount(), 1);
    // A third tap, and a stop, while the command is pending.
    intake.startQ0RecordingAfterAdd();
    // A stop during the start does nothing either.
    intake.stopQ0Recording();
    // Only one availability refresh went out for all the taps.
    QCOMPARE(f.service.availabilityRefresh.calls.size(), 1);
    QVERIFY(f.service.recording.resume(startResult(true, "ok")));
    QTRY_COMPARE(intake.recordingState(), Recording::Recording);
    QCOMPARE(f.service.recording.calls.size(), 1);

    // The same for the stop.
    intake.stopQ0Recording();
    // Two stops in a row, with the stop command held in the same way.
    intake.stopQ0Recording();
    QTRY_COMPARE(f.service.recording.heldCount(), 1);
    // The headline while the stop is pending.
    QCOMPARE(intake.headline(), QString("Sending stop command…"));
    QVERIFY(f.service.recording.resume(startResult(true, "ok")));
    QTRY_COMPARE(intake.recordingState(), Recording::Idle);
    QCOMPARE(f.service.recording.calls.size(), 2);
    // Two commands in all; the second asks to stop recording.
    QVERIFY(!f.service.recording.calls.last().recording);
}

void IntakeTest::aFailedStopSaysSo() {
    IntakeFixture f;
    addParticipant(f);
    Q0Intake& intake = *f.intake->intake();
    // Already recording, so the start reaches Recording without a command, and the failing answer
    // set next is used only by the stop.
    f.service.availabilityRefresh.answer = RecordingAvailability{true, false, {}, {}};
    intake.startQ0RecordingAfterAdd();
    QTRY_COMPARE(intake.recordingState(), Recording::Recording);
    f.service.recording.answer = startResult(false, "error", QString("No gateway."));
    intake.stopQ0Recording();
    // The failed stop leaves the Failed state with its own headline and the service's message.
    QTRY_COMPARE(intake.recordingState(), Recording::Failed);
    QCOMPARE(intake.headline(), QString("Couldn't stop recording."));
    QCOMPARE(intake.recordingFailureMessage(), QString("No gateway."));
    // Its way on is a new start, which clears the stop's headline.
    f.service.recording.answer = startResult(false, "error", QString("Still no gateway."));
    f.service.availabilityRefresh.answer = RecordingAvailability{false, true, {}, {}};
    // Restarting from the failed stop replaces the stop headline with the start one and shows the
    // new message.
    intake.startQ0RecordingAfterAdd();
    QTRY_COMPARE(intake.recordingFailureMessage(), QString("Still no gateway."));
    QCOMPARE(intake.headline(), QString("Couldn't start recording."));
}

void IntakeTest::discardRemovesTheAnswersAndLeaves() {
    IntakeFixture f;
    Q0Intake& intake = f.open();
    QTRY_COMPARE(f.intake->q0DeviceLabels().size(), 2);
    f.answerAll(0);
    // An image is captured, to check that discard drops it too.
    QImage photo(10, 10, QImage::Format_RGB32);
    photo.fill(Qt::red);
    f.intake->setCapturedCameraImage(photo);
    // Counts exitRequested, the request to leave the intake.
    QSignalSpy exits(f.intake.get(), &Controller::exitRequested);
    QPointer<Answers> answers = f.intake->questionnaireToSave();
    // Discard deletes the answer set, leaves no participant and no pending changes in the store,
    // drops the image, asks to leave exactly once and sends nothing to the service.
    intake.discardQuestionnaireAnswers();
    QCOMPARE(exits.count(), 1);
    QVERIFY(!answers || answers->isDeleted());
    QVERIFY(f.context().fetchAll<Answers>().isEmpty());
    QVERIFY(!f.context().hasChanges());
    QVERIFY(f.context().fetchAll<Participant>().isEmpty());
    QVERIFY(!f.intake->hasCapturedCameraImage());
    QCOMPARE(f.intake->participant(), nullptr);
    QVERIFY(f.service.wearerUpdate.calls.isEmpty());
}

// --- The way back to the pages ---

void IntakeTest::theEndingSaysWhyTheAddWaits_data() {
    // Each row: the answers skipped, the distance, the reason the ending gives and the question
    // returnToPages leads to; both are empty when nothing blocks.
    QTest::addColumn<QStringList>("skip");
    QTest::addColumn<QString>("distance");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("question");
    const QString names = "Participant id and nickname are required.";
    const QString picture = "Choose a photo or emoji before adding this participant.";
    // Device and id both missing: the device reason and page win.
    QTest::newRow("no device") << QStringList{"device", "id"} << "4"
                               << "Choose a device before adding this participant."
                               << "intake_device";
    // Id and emoji missing: the names reason points at the id page.
    QTest::newRow("no participant id")
        << QStringList{"id", "emoji"} << "4" << names << "intake_participant_id";
    QTest::newRow("no nickname") << QStringList{"nickname"} << "4" << names << "intake_nickname";
    // Without a consent, the picture reason points at the consent page.
    QTest::newRow("no consent") << QStringList{"consent"} << "4" << picture
                                << "intake_photo_consent";
    QTest::newRow("emoji consent, no emoji")
        << QStringList{"emoji"} << "4" << picture << "intake_emoji_choice";
    // A photo consent without a photo points at the capture page.
    QTest::newRow("photo consent, no photo")
        << QStringList{"photo"} << "4" << picture << "intake_photo_capture";
    // A decimal point fails just like a decimal comma.
    QTest::newRow("a distance with a decimal point")
        << QStringList{} << "4.5"
        << "Enter the electrode distance as a positive whole number."
        << "intake_electrode_distance_cm";
    // With nothing blocking, the way back leads to the last visible page.
    QTest::newRow("every answer there") << QStringList{} << "4"
                                        << ""
                                        << "";
}

void IntakeTest::theEndingSaysWhyTheAddWaits() {
    QFETCH(QStringList, skip);
    QFETCH(QString, distance);
    QFETCH(QString, reason);
    QFETCH(QString, question);
    IntakeFixture f;
    Q0Intake& intake = f.open();
    QTRY_COMPARE(f.intake->q0DeviceLabels().size(), 2);
    f.answerAllBut(skip, distance);
    toTheEnding(*f.intake);
    // The add is allowed exactly when there is no reason.
    QCOMPARE(intake.canAddParticipant(), reason.isEmpty());
    QCOMPARE(intake.addBlockedReason(), reason);
    QCOMPARE(intake.addBlockedQuestion(), question);
    QVERIFY(intake.canReturnToPages());

    // The way to the page that puts it right, every answer kept.
    const QVariant nickname = storedAnswer(*f.intake, "intake_nickname");
    intake.returnToPages(question);
    QVERIFY(!f.intake->showEndingView());
    // With no question named, the current page is the last visible one.
    QCOMPARE(f.intake->currentQuestionData().id,
             question.isEmpty() ? f.intake->visibleQuestions().last().id : question);
    QCOMPARE(storedAnswer(*f.intake, "intake_nickname"), nickname);
    QCOMPARE(storedAnswer(*f.intake, "intake_electrode_distance_cm"), QVariant(distance));
    QVERIFY(f.context().fetchAll<Participant>().isEmpty());
    QVERIFY(f.service.wearerUpdate.calls.isEmpty());
}

void IntakeTest::backToThePagesAndOnAgain() {
    IntakeFixture f;
    Q0Intake& intake = f.open();
    QTRY_COMPARE(f.intake->q0DeviceLabels().size(), 2);
    // A decimal distance blocks the add on the distance page.
    f.answerAll(0, QStringLiteral("4.5"));
    toTheEnding(*f.intake);
    QCOMPARE(intake.addBlockedQuestion(), QString("intake_electrode_distance_cm"));

    intake.returnToPages(intake.addBlockedQuestion());
    // The draft on that page still holds "4.5".
    QCOMPARE(f.intake->draftAnswer(), QString("4.5"));
    // Corrected in the draft only; the Next presses that follow save it as they leave the page.
    f.intake->setDraftAnswer("4");
    onToTheEnding(*f.intake);
    QVERIFY(intake.canAddParticipant());
    QCOMPARE(intake.addBlockedReason(), QString());
    // The later answers are kept through the way back.
    QCOMPARE(storedAnswer(*f.intake, "intake_emoji_choice"), QVariant(rocket));

    // Back without a reason: to the last page, and on again.
    intake.returnToPages();
    // The last page is the emoji page, its draft the stored emoji.
    QCOMPARE(f.intake->currentQuestionData().id, QString("intake_emoji_choice"));
    QCOMPARE(f.intake->draftAnswer(), rocket);
    onToTheEnding(*f.intake);

    f.korvixAccepts();
    intake.addQ0Participant();
    QTRY_VERIFY(intake.q0ShowPostAddControls());
    // The corrected distance is the one sent with the wearer.
    QCOMPARE(f.service.wearerUpdate.calls.first().studyInfo->electrodeDistance,
             std::optional<QString>("4"));
}

void IntakeTest::aDeviceGoneLeadsToTheDevicePage() {
    IntakeFixture f;
    Q0Intake& intake = f.open();
    QTRY_COMPARE(f.intake->q0DeviceLabels().size(), 2);
    f.answerAll(0);
    toTheEnding(*f.intake);
    // Device 5 is taken by someone else while the ending screen shows.
    f.service.publishStatus(statusWith({device(3, QStringLiteral("Lab")), device(8)}));
    const QString gone = "The selected device is no longer available. Choose another device.";
    QCOMPARE(intake.q0AddErrorText(), gone);
    QVERIFY(!intake.canAddParticipant());
    QCOMPARE(intake.addBlockedReason(), gone);
    // The lost device blocks the add with the same text and points at the device page.
    QCOMPARE(intake.addBlockedQuestion(), QString("intake_device"));

    intake.returnToPages(intake.addBlockedQuestion());
    QCOMPARE(f.intake->currentQuestionData().id, QString("intake_device"));
    // Device 8 is chosen by its label, since rows are not in the order given.
    f.intake->selectQ0Device(int(f.intake->q0DeviceLabels().indexOf("Device 8")));
    // Another device chosen: the message has nothing left to say.
    QCOMPARE(intake.q0AddErrorText(), QString());
    onToTheEnding(*f.intake);
    QVERIFY(intake.canAddParticipant());
    // The new device is the one stored.
    QCOMPARE(storedAnswer(*f.intake, "intake_device"), QVariant("8"));
}

void IntakeTest::noWayBackOnceAdded() {
    IntakeFixture f;
    Q0Intake& intake = f.open();
    QTRY_COMPARE(f.intake->q0DeviceLabels().size(), 2);
    f.answerAll(0);
    toTheEnding(*f.intake);
    f.korvixAccepts();
    // The wearer update is held, so the add is still running below.
    f.service.wearerUpdate.holds = true;
    intake.addQ0Participant();
    QTRY_COMPARE(f.service.wearerUpdate.heldCount(), 1);
    // Neither while it is being added nor afterwards.
    QVERIFY(!intake.canReturnToPages());
    intake.returnToPages();
    QVERIFY(f.intake->showEndingView());
    // Even an unconfirmed wearer counts as added: the way back stays closed and no blocking reason
    // is given.
    QVERIFY(f.service.wearerUpdate.resume(WearerUpdateResult{false, std::nullopt}));
    QTRY_VERIFY(!intake.isAddingQ0Participant());
    QVERIFY(!intake.canReturnToPages());
    QCOMPARE(intake.addBlockedReason(), QString());
    intake.returnToPages();
    QVERIFY(f.intake->showEndingView());
}

// --- The ending screen ---

void IntakeTest::statusRows_data() {
    // Columns: an index into the five ending status items, the device (none, or device 5), and the
    // expected title, detail, state name and muted flag.
    QTest::addColumn<int>("row");
    QTest::addColumn<std::optional<KorvixDevice>>("device");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("muted");

    // Device 5 with a recording status built from the arguments, plus optional signal quality and
    // heart rate.
    const auto withRecording = [](const QString& status, bool stale, bool acquiring,
                                  std::optional<qint64> quality = {},
                                  std::optional<qint64> hr = {}) {
        KorvixDevice d = device(5);
        KorvixRecordingStatus recording;
        recording.status = status;
        recording.stale = stale;
        recording.acquiring = acquiring;
        d.recordingStatus = recording;
        d.quality = quality;
        d.hrBpm = hr;
        return std::optional<KorvixDevice>(d);
    };
    const std::optional<KorvixDevice> none;
    // Row 1 is the device's online status; with no device it is unknown.
    QTest::newRow("no device") << 1 << none << "Online status unknown"
                               << ""
                               << "unknown" << false;
    // A stale recording status reads as offline even when it says online.
    QTest::newRow("stale beats online")
        << 1 << withRecording("online", true, true) << "Device offline"
        << ""
        << "bad" << false;
    // "online" matches anywhere in the status and in any letter case.
    QTest::newRow("online anywhere, any case")
        << 1 << withRecording("Gateway_ONLINE", false, true) << "Device online"
        << ""
        << "good" << false;
    // Any other status is unclear, and its text becomes the detail with underscores turned into
    // spaces and each word capitalised: "no_SIGNAL yet" becomes "No Signal Yet".
    QTest::newRow("unclear, capitalised")
        << 1 << withRecording("no_SIGNAL yet", false, true) << "Device status unclear"
        << "No Signal Yet"
        << "unknown" << false;
    // Row 3 is heart rate; a reading of 61 shows as "61 bpm".
    QTest::newRow("heart rate") << 3 << withRecording("online", false, true, 80, 61)
                                << "Heart rate detected"
                                << "61 bpm"
                                << "good" << false;
    // A reading of 0 counts as no reading at all.
    QTest::newRow("heart rate 0") << 3 << withRecording("online", false, true, 80, 0)
                                  << "No heart-rate reading"
                                  << ""
                                  << "unknown" << false;
    // Not acquiring mutes the row but keeps its content.
    QTest::newRow("not acquiring: muted")
        << 3 << withRecording("online", false, false, 80, 61) << "Heart rate detected"
        << "61 bpm"
        << "good" << true;
    // Row 4 is the back electrode; a device with no recording status gives an unknown, muted row.
    QTest::newRow("no recording status: muted")
        << 4 << std::optional<KorvixDevice>(device(5)) << "Electrode status unknown"
        << ""
        << "unknown" << true;
    // Quality bands: 75 and above is good, 45 to 74 needs checking, below 45 is poor; the pairs
    // 75/74 and 45/44 pin both edges.
    QTest::newRow("quality 75") << 4 << withRecording("online", false, true, 75)
                                << "Back electrode connected"
                                << "75% signal quality"
                                << "good" << false;
    QTest::newRow("quality 74") << 4 << withRecording("online", false, true, 74)
                                << "Back electrode need checking"
                                << "74% signal quality"
                                << "unknown" << false;
    QTest::newRow("quality 45") << 4 << withRecording("online", false, true, 45)
                                << "Back electrode need checking"
                                << "45% signal quality"
                                << "unknown" << false;
    QTest::newRow("quality 44") << 4 << withRecording("online", false, true, 44)
                                << "Poor back electrode contact"
                                << "44% signal quality"
                                << "bad" << false;
    // A negative quality is shown as it stands and falls in the poor band.
    QTest::newRow("quality negative")
        << 4 << withRecording("online", false, true, -3) << "Poor back electrode contact"
        << "-3% signal quality"
        << "bad" << false;
}

void IntakeTest::statusRows() {
    QFETCH(int, row);
    QFETCH(std::optional<KorvixDevice>, device);
    QFETCH(QString, title);
    QFETCH(QString, detail);
    QFETCH(QString, state);
    QFETCH(bool, muted);
    // Connected, with no study-info readiness.
    const QList<Q0StatusItem> items =
        q0EndingStatus::statusItems(ConnectionState::connected(), device, std::nullopt);
    // There are always five items, whatever the device.
    QCOMPARE(items.size(), 5);
    QCOMPARE(items[row].title, title);
    QCOMPARE(items[row].detail.value_or(QString()), detail);
    QCOMPARE(q0EndingStatus::stateName(items[row].state), state);
    QCOMPARE(items[row].isMuted, muted);
}

void IntakeTest::headlines() {
    const auto rows = [](const ConnectionState& connection,
                         const std::optional<KorvixStudyInfoReadiness>& readiness) {
        return q0EndingStatus::statusItems(connection, std::nullopt, readiness);
    };
    // Row 0 is the connection: an error shows with its text as detail, in the bad state, not
    // muted.
    QCOMPARE(rows(ConnectionState::error("Refused"), std::nullopt)[0],
             (Q0StatusItem{"Korvix error", QString("Refused"), Q0StatusState::bad, false}));
    QCOMPARE(rows(ConnectionState::connecting(), std::nullopt)[0].title,
             QString("Connecting to Korvix"));
    // Row 2 is Study Info: with no readiness it is not verified and waits for the add.
    QCOMPARE(rows(ConnectionState(), std::nullopt)[2],
             (Q0StatusItem{"Study Info not verified", QString("Will be sent after adding"),
                           Q0StatusState::unknown, false}));
    // Verified, but recording is not allowed: the proof counts as stale, and the blocking message
    // becomes the detail.
    KorvixStudyInfoReadiness stale;
    stale.provisioningStatus = "verified";
    stale.canStartRecording = false;
    stale.blockingMessage = QString("Proof is old.");
    QCOMPARE(rows(ConnectionState(), stale)[2],
             (Q0StatusItem{"Study Info verified proof is stale", QString("Proof is old."),
                           Q0StatusState::unknown, false}));
    KorvixStudyInfoReadiness failed;
    failed.provisioningStatus = "failed";
    // A failed provisioning status puts the row in the bad state.
    QCOMPARE(rows(ConnectionState(), failed)[2].state, Q0StatusState::bad);

    // Before the add, an empty nickname leaves two spaces.
    IntakeFixture f;
    Q0Intake& intake = f.open();
    QCOMPARE(intake.headline(), QString("Add  as a new participant?"));
    // The symbol and tint given with the pre-add headline.
    QCOMPARE(intake.headlineSymbol(), QString("checkmark.seal.fill"));
    QCOMPARE(intake.headlineTint(), QString("blue"));
}

void IntakeTest::theStudyInfoRowFallsBackToTheWearer_data() {
    QTest::addColumn<QString>("fromTheAdd");  // the readiness Korvix answered the add with
    QTest::addColumn<QString>("onTheWearer"); // the readiness on the status's wearer; "-": none
    QTest::addColumn<QString>("title");
    // Readiness from the add's reply wins over the wearer's in the status.
    QTest::newRow("Korvix's answer to the add wins") << "sending"
                                                     << "verified"
                                                     << "Study Info sending to device";
    // Without one from the add, the readiness on the wearer in the pushed status is used.
    QTest::newRow("the wearer's, from the status") << ""
                                                   << "verified"
                                                   << "Study Info verified";
    // A wearer with no readiness, or no wearer at all, leaves the row not verified.
    QTest::newRow("a wearer without one") << ""
                                          << ""
                                          << "Study Info not verified";
    QTest::newRow("no wearer") << ""
                               << "-"
                               << "Study Info not verified";
}

void IntakeTest::theStudyInfoRowFallsBackToTheWearer() {
    QFETCH(QString, fromTheAdd);
    QFETCH(QString, onTheWearer);
    QFETCH(QString, title);
    // A readiness with the given provisioning status that allows recording.
    const auto readiness = [](const QString& status) {
        KorvixStudyInfoReadiness r;
        r.provisioningStatus = status;
        r.canStartRecording = true;
        return r;
    };
    IntakeFixture f;
    Q0Intake& intake = f.open();
    QTRY_COMPARE(f.intake->q0DeviceLabels().size(), 2);
    f.answerAll(0);
    f.korvixAccepts();
    // An empty fromTheAdd keeps the fixture's reply, which has no readiness.
    if (!fromTheAdd.isEmpty()) {
        f.service.wearerUpdate.answer = WearerUpdateResult{true, readiness(fromTheAdd)};
    }
    intake.addQ0Participant();
    QTRY_VERIFY(intake.q0ShowPostAddControls());

    // Device 5 is published after the add, with a wearer that has or lacks a readiness, or with no
    // wearer at all.
    KorvixDevice worn = device(5);
    if (onTheWearer != "-") {
        KorvixWearer wearer;
        wearer.wearerName = QStringLiteral("Bo");
        if (!onTheWearer.isEmpty()) {
            wearer.studyInfoReadiness = readiness(onTheWearer);
        }
        worn.wearer = wearer;
    }
    f.service.publishStatus(statusWith({device(3, QStringLiteral("Lab")), worn}));
    // statusItemList gives the items as variant maps; index 2 is the Study Info row.
    QCOMPARE(intake.statusItemList().at(2).toMap().value("title").toString(), title);
}

// Generates a main that builds the application object and runs every slot of IntakeTest; the moc
// include that follows is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(IntakeTest)
#include "tst_intake.moc"
