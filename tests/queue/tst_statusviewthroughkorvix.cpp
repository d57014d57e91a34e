// The participant status sheet on the real service against the fake Korvix peer on loopback, on
// the manual clock: starting (accepted, refused, not confirmed by the device, tapped twice) and
// stopping the recording, resending the study information, saving an edited name (Korvix
// accepting, refusing, and the store refusing), comments, and a revision changing what an open
// sheet shows.
#include "StatusFixtures.h"
#include "ThroughKorvixFixture.h"
#include "queue/StatusViewController.h"
#include "store/Participant.h"
#include "store/UuidText.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <functional>

using namespace std::chrono_literals;

namespace {

// A fixed id, so the wearer id in each status document and the uuid fields in request bodies can
// be compared against the same text through uppercaseUuidText.
const QUuid adaId = QUuid::fromString(QStringLiteral("44444444-4444-4444-8444-444444444444"));

// Reads a string member of a request body as a QString, so QCOMPARE can match it against the
// QStringLiteral values below.
QString text(const Json& value) {
    return QString::fromStdString(value.get<std::string>());
}

// A second connection to the store's file that makes every change of a participant fail, as a
// full disk or a locked file would, until it is dropped.
class BrokenParticipantTable {
public:
    // Opens a separate named connection on the same SQLite file and adds a BEFORE UPDATE trigger
    // that aborts every UPDATE of Participant, so the store's own connection fails when it saves a
    // change; a failed open or statement ends the run through qFatal.
    explicit BrokenParticipantTable(const QString& path) {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name());
        db.setDatabaseName(path);
        if (!db.open()) {
            qFatal("cannot open the store a second time");
        }
        run(QStringLiteral("CREATE TRIGGER refuse_participant_update BEFORE UPDATE ON Participant "
                           "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    }
    // The inner scope drops the handle returned by database() before removeDatabase runs, because
    // Qt warns about removing a connection that is still referenced.
    ~BrokenParticipantTable() {
        { QSqlDatabase::database(name()).close(); }
        QSqlDatabase::removeDatabase(name());
    }
    // Dropping the trigger lets later updates through the store's own connection succeed again.
    void mend() { run(QStringLiteral("DROP TRIGGER refuse_participant_update")); }
    QString storedName() {
        QSqlQuery query(QSqlDatabase::database(name()));
        if (!query.exec(QStringLiteral("SELECT name FROM Participant")) || !query.next()) {
            return QStringLiteral("<none>");
        }
        return query.value(0).toString();
    }

private:
    // One fixed connection name is how the constructor, destructor, mend and the queries all reach
    // the same connection.
    static QString name() { return QStringLiteral("broken-participant-table"); }
    // Any failing statement stops the run with the driver's error, so a trigger that did not take
    // effect cannot quietly let a test pass.
    void run(const QString& sql) {
        QSqlQuery query(QSqlDatabase::database(name()));
        if (!query.exec(sql)) {
            qFatal("%s", qPrintable(query.lastError().text()));
        }
    }
};

// Started without being awaited; the shared flag outlives the caller's frame because the coroutine
// holds its own copy, and runUntil polls it until the task completes.
QCoro::Task<> finish(QCoro::Task<> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
}

} // namespace

class TestStatusViewThroughKorvix : public QObject {
    Q_OBJECT

private slots:
    // Each test starts from a stored Ada on device 5, a peer serving and streaming the same
    // status, and a sheet whose appearance task has finished, so its checklist is already filled.
    void init() {
        m_harness = std::make_unique<ThroughKorvixFixture>();
        // Set before anything is sent, so every control request in the tests meets a peer set to
        // acknowledge controls.
        m_harness->peer.setAcknowledgesControls(true);
        m_ada = new Participant(adaId, QStringLiteral("Ada"), Participant::blue(), std::nullopt);
        m_ada->setDeviceID(5);
        m_ada->setParticipantCode(QStringLiteral("P-017"));
        m_ada->setElectrodeDistanceCm(12.5);
        m_ada->setPhase(Phase::anticipation);
        m_ada->setQueuePosition(2);
        context().insert(m_ada);
        QVERIFY(context().save().ok());
        // No recording status and tick 0, so the timestamp equals the clock's current time; the
        // same document is both served by the peer and handed to startConnected.
        const Json status = adaStatus({}, 0);
        m_harness->peer.setStatusDocument(status);
        QVERIFY(m_harness->startConnected(status));
        m_sheet = std::make_unique<StatusViewController>();
        m_harness->wire(*m_sheet);
        m_sheet->setParticipant(m_ada);
        const auto appeared = std::make_shared<bool>(false);
        finish(m_sheet->appearanceTask(), appeared);
        QVERIFY(runUntil([&] { return *appeared; }));
    }
    // The sheet is released first, while the harness it was wired to still exists.
    void cleanup() {
        m_sheet.reset();
        m_harness.reset();
    }

    // A start the peer accepts: exactly one request with recording set to true, no failure flag,
    // and the pill keeps "Start".
    void startAccepted() {
        QCOMPARE(m_sheet->checklist().recordingStatusItem().title,
                 QStringLiteral("Not currently recording"));
        QVERIFY(m_sheet->canStartRecordingNow());
        m_sheet->startRecording();
        // Checked before any network round runs: the starting flag is raised as soon as
        // startRecording is called.
        QVERIFY(m_sheet->isStartingRecording());
        QVERIFY(runUntil([&] { return !m_sheet->isStartingRecording(); }));
        const auto sent = m_harness->peer.requests(recordingPath());
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().json()["recording"].get<bool>(), true);
        QVERIFY(!m_sheet->lastStartFailed());
        QCOMPARE(m_sheet->startPill().text, QStringLiteral("Start"));
    }

    // Refused by Korvix, or sent but not confirmed by the device: "Retry" in orange, and the
    // service holds the refusal for the board's banner.
    void startFailures_data() {
        // The HTTP status the peer answers with, its body, and whether the service is expected to
        // record a submission error for it.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("recordsError");
        QTest::newRow("refused") << 500 << QByteArray("no") << true;
        // A 200 whose state says the intent was recorded but the device disagreed: the sheet still
        // counts the start as failed, yet the service records no submission error.
        QTest::newRow("device disagreed")
            << 200
            << QByteArray(R"({"ok":true,"state":{"accepted":true,"recording":true,)"
                          R"("status":"intent_recorded_device_disagreed"}})")
            << false;
    }
    void startFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, recordsError);
        // 200 rows go out as a JSON reply; any other status is sent raw with that code.
        m_harness->peer.setReply(recordingPath(), status == 200 ? FakeReply::json(body)
                                                                : FakeReply::raw(status, body));
        m_sheet->startRecording();
        QVERIFY(runUntil([&] { return !m_sheet->isStartingRecording(); }));
        QVERIFY(m_sheet->lastStartFailed());
        const auto look = m_sheet->startPill();
        QCOMPARE(look.text, QStringLiteral("Retry"));
        QCOMPARE(look.foreground, QStringLiteral("orange"));
        QCOMPARE(m_harness->service->lastSubmissionError().has_value(), recordsError);
        // Retrying after Korvix came round clears it.
        m_harness->peer.clearReply(recordingPath());
        m_sheet->startRecording();
        QVERIFY(runUntil([&] { return !m_sheet->isStartingRecording(); }));
        QVERIFY(!m_sheet->lastStartFailed());
    }

    // The second tap comes before any network round; settle(50) gives a late second request time
    // to arrive before the count is taken.
    void doubleTapSendsOneStart() {
        m_sheet->startRecording();
        m_sheet->startRecording();
        QVERIFY(runUntil([&] { return !m_sheet->isStartingRecording(); }));
        m_harness->settle(50);
        QCOMPARE(m_harness->peer.requests(recordingPath()).size(), 1);
    }

    // Stop, offered while the device records; a revision that says it stopped ends the row.
    void stop() {
        // Quality 80 and tick 1 give this document a timestamp one later than init's; the sheet
        // only shows "Recording" once the stream delivers it, hence QTRY_COMPARE.
        pushStatus(RecordingFixture{.status = "online", .acquiring = true}, 80, 1);
        QTRY_COMPARE(m_sheet->checklist().recordingStatusItem().title, QStringLiteral("Recording"));
        QVERIFY(m_sheet->canStopRecordingNow());
        // Swapped in before stopping, so what the peer serves afterwards (online, not acquiring,
        // tick 2) is what turns the row back to "Not currently recording".
        m_harness->peer.setStatusDocument(adaStatus(RecordingFixture{.status = "online"}, 2));
        m_sheet->stopRecording();
        // A second stop while the first is in flight still yields one request, carrying recording
        // set to false.
        m_sheet->stopRecording();
        QVERIFY(runUntil([&] { return !m_sheet->isStoppingRecording(); }));
        const auto sent = m_harness->peer.requests(recordingPath());
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().json()["recording"].get<bool>(), false);
        QCOMPARE(m_sheet->checklist().recordingStatusItem().title,
                 QStringLiteral("Not currently recording"));
    }

    // The resend carries the stored details: the 12.5 cm from init goes out as the text "13"
    // inside study_info and as the number 12.5 at the top level, beside the code, name and stage.
    void studyInfoResend() {
        m_sheet->resendStudyInfo();
        QVERIFY(runUntil([&] { return !m_sheet->isResendingStudyInfo(); }));
        const auto sent = m_harness->peer.requests(wearerPath());
        QCOMPARE(sent.size(), 1);
        const Json body = sent.first().json();
        QCOMPARE(text(body["study_info"]["electrode_distance"]), QStringLiteral("13"));
        QCOMPARE(body["electrode_distance_cm"].get<double>(), 12.5);
        QCOMPARE(text(body["participant_id"]), QStringLiteral("P-017"));
        QCOMPARE(text(body["wearer_name"]), QStringLiteral("Ada"));
        QCOMPARE(text(body["stage"]), QStringLiteral("anticipation"));
        QCOMPARE(text(body["metadata"]["vantaline_participant_uuid"]), uppercaseUuidText(adaId));
        QVERIFY(!m_sheet->studyInfoResendError());

        // A 503 leaves no exception or flag to inspect; the failure shows as the study-info item's
        // second detail line.
        m_harness->peer.setReply(wearerPath(), FakeReply::raw(503, "busy"));
        m_sheet->resendStudyInfo();
        QVERIFY(runUntil([&] { return !m_sheet->isResendingStudyInfo(); }));
        QCOMPARE(m_sheet->checklist().studyInfoStatusItem().detail2,
                 std::optional<QString>("Couldn't resend study info. Try again."));
    }

    // Both rows expect the name saved in the store; only the wording of the status differs with
    // Korvix's answer.
    void editSave_data() {
        QTest::addColumn<bool>("accepts");
        QTest::addColumn<QString>("status");
        QTest::newRow("accepted") << true << "Saved";
        QTest::newRow("refused") << false << "Saved locally; Korvix sync failed";
    }
    void editSave() {
        QFETCH(bool, accepts);
        QFETCH(QString, status);
        // Only the refused row installs a 409 reply on the wearer path; the accepted row uses the
        // peer's default answer.
        if (!accepts) {
            m_harness->peer.setReply(wearerPath(),
                                     FakeReply::error(409, "conflict", QStringLiteral("taken")));
        }
        m_sheet->beginEditing(StatusViewController::EditField::name);
        // Leading spaces and a trailing newline, which the save trims to "Ada King" both in the
        // record and in the sent body.
        m_sheet->setEditedParticipantName(QStringLiteral("  Ada King \n"));
        m_sheet->editOrSave(QStringLiteral("name"));
        QVERIFY(runUntil([&] { return !m_sheet->isSavingParticipantDetails(); }));
        QCOMPARE(m_sheet->participantEditStatus(), std::optional<QString>(status));
        QCOMPARE(m_ada->name(), QStringLiteral("Ada King"));
        // Nothing is left pending in the context in either row: the local save happened even when
        // Korvix refused.
        QVERIFY(!context().hasChanges());
        const auto sent = m_harness->peer.requests(wearerPath());
        QCOMPARE(sent.size(), 1);
        const Json body = sent.first().json();
        QCOMPARE(text(body["wearer_name"]), QStringLiteral("Ada King"));
        QCOMPARE(text(body["metadata"]["edit_source"]), QStringLiteral("vantaline_status"));
        QCOMPARE(text(body["metadata"]["visual_identity"]), QStringLiteral("none"));
        QCOMPARE(text(body["metadata"]["participant_code"]), QStringLiteral("P-017"));
        QVERIFY(!body.contains("study_info")); // 12.5 is not a whole number
        // Only Korvix's refusal leaves a submission error on the service.
        QCOMPARE(m_harness->service->lastSubmissionError().has_value(), !accepts);
    }

    // The store refuses the save: the record goes back to what the store holds and nothing is
    // sent; a later unrelated save does not write the refused name.
    void failedLocalSaveIsRolledBack() {
        // Lives until the end of this test, so every participant update through the store fails
        // until mend().
        BrokenParticipantTable broken(m_harness->container->path());
        m_sheet->beginEditing(StatusViewController::EditField::name);
        m_sheet->setEditedParticipantName(QStringLiteral("Bea"));
        // No runUntil before the checks: the store's refusal is reported at once, the name field
        // stays open with "Bea" for a retry, and the record reads "Ada" again.
        m_sheet->editOrSave(QStringLiteral("name"));
        QCOMPARE(m_sheet->participantEditStatus(),
                 std::optional<QString>("Could not save participant"));
        QCOMPARE(m_sheet->activeParticipantEditField(),
                 std::optional(StatusViewController::EditField::name));
        QCOMPARE(m_sheet->editedParticipantName(), QStringLiteral("Bea"));
        QCOMPARE(m_ada->name(), QStringLiteral("Ada"));
        // Settling before checking shows that nothing was sent late either.
        m_harness->settle(50);
        QVERIFY(m_harness->peer.requests(wearerPath()).isEmpty());

        // An unrelated change saved after mending writes the record as the store holds it, and
        // storedName reading "Ada" shows the refused "Bea" was not left pending.
        broken.mend();
        m_ada->setPhaseEnteredAtMs(1234);
        QVERIFY(context().save().ok());
        QCOMPARE(broken.storedName(), QStringLiteral("Ada"));

        // Trying again once the store works saves and sends.
        m_sheet->editOrSave(QStringLiteral("name"));
        // The retry reuses the edited name still held by the sheet; storedName then reads "Bea"
        // from the file itself.
        QVERIFY(runUntil([&] { return !m_sheet->isSavingParticipantDetails(); }));
        QCOMPARE(m_sheet->participantEditStatus(), std::optional<QString>("Saved"));
        QCOMPARE(broken.storedName(), QStringLiteral("Bea"));
    }

    // The comment goes out trimmed, "  Strap loose  " becoming "Strap loose", and the field
    // empties only after a send that succeeds.
    void notes() {
        m_sheet->setCommentText(QStringLiteral("  Strap loose  "));
        m_sheet->sendComment();
        QVERIFY(runUntil([&] { return !m_sheet->isSendingComment(); }));
        QCOMPARE(m_sheet->commentText(), QString());
        auto sent = m_harness->peer.requests(notesPath());
        QCOMPARE(sent.size(), 1);
        Json body = sent.first().json();
        QCOMPARE(text(body["text"]), QStringLiteral("Strap loose"));
        QCOMPARE(text(body["value"]["participant_id"]), uppercaseUuidText(adaId));
        QCOMPARE(text(body["value"]["participant_code"]), QStringLiteral("P-017"));
        QCOMPARE(text(body["value"]["phase"]), QStringLiteral("acclimation"));

        // After a 500 the typed text stays for another try, and the request count of 2 shows the
        // failed send did reach the peer.
        m_harness->peer.setReply(notesPath(), FakeReply::raw(500, "no"));
        m_sheet->setCommentText(QStringLiteral("Second"));
        m_sheet->sendComment();
        QVERIFY(runUntil([&] { return !m_sheet->isSendingComment(); }));
        QCOMPARE(m_sheet->commentText(), QStringLiteral("Second"));
        QCOMPARE(m_harness->peer.requests(notesPath()).size(), 2);
    }

    // A revision from the stream changes what the open sheet shows, without a lookup.
    void revisionUnderAnOpenSheet() {
        // Before any revision: the document from init has no recording status, so the sheet shows
        // the generic electrode title and online as bad.
        QCOMPARE(m_sheet->checklist().electrodeStatusItem().title,
                 QStringLiteral("Electrode status"));
        QCOMPARE(m_sheet->checklist().onlineState(), StatusState::bad);
        // Quality 50 on a live, acquiring device gives the weak-signal title with "50% signal",
        // not muted, and online, sending and recording all good.
        pushStatus(RecordingFixture{.status = "online", .acquiring = true}, 50, 1);
        QTRY_COMPARE(m_sheet->checklist().electrodeStatusItem().title,
                     QStringLiteral("Weak back electrode signal"));
        QCOMPARE(m_sheet->checklist().electrodeStatusItem().detail,
                 std::optional<QString>("50% signal"));
        QVERIFY(!m_sheet->checklist().electrodeStatusItem().isMuted);
        QCOMPARE(m_sheet->checklist().onlineState(), StatusState::good);
        QCOMPARE(m_sheet->checklist().sendingDataState(), StatusState::good);
        QCOMPARE(m_sheet->checklist().recordingStatusItem().title, QStringLiteral("Recording"));
        // Marked stale at tick 2, online turns bad even though quality 90 now shows the electrode
        // as connected.
        pushStatus(RecordingFixture{.status = "online", .acquiring = true, .stale = true}, 90, 2);
        QTRY_COMPARE(m_sheet->checklist().onlineState(), StatusState::bad);
        QCOMPARE(m_sheet->checklist().electrodeStatusItem().title,
                 QStringLiteral("Back electrode connected"));
    }

private:
    ModelContext& context() { return m_harness->context(); }
    // All three paths are device control paths for device 5, the device init gives Ada.
    static QString recordingPath() { return korvixpath::deviceControlPath(5, "recording"); }
    static QString wearerPath() { return korvixpath::deviceControlPath(5, "wearer"); }
    static QString notesPath() { return korvixpath::deviceControlPath(5, "notes"); }

    // Builds one device 5 with the given recording status and quality, and one participant on it
    // whose wearer is Ada with code P-017 at stage anticipation; the timestamp is the clock's time
    // plus tick, so a clock at N with tick 2 stamps N + 2.
    Json adaStatus(std::optional<RecordingFixture> recording, qint64 tick,
                   std::optional<qint64> quality = std::nullopt) {
        StatusFixture status;
        status.tsMs = m_harness->clock.nowMs() + tick;
        status.devices = {
            DeviceFixture{.deviceId = 5, .recordingStatus = recording, .quality = quality}};
        status.participants = QList<ParticipantFixture>{ParticipantFixture{
            .deviceId = 5,
            .stage = QStringLiteral("anticipation"),
            .wearer = WearerFixture{.wearerId = uppercaseUuidText(adaId),
                                    .wearerName = QStringLiteral("Ada"),
                                    .metadata = {{"participant_code", "P-017"}}},
            .studyInfoReadiness = ReadinessFixture{},
        }};
        return status.toJson();
    }

    // Sets the served document and streams the same one, so a later fetch and the streamed
    // revision agree.
    void pushStatus(RecordingFixture recording, qint64 quality, qint64 tick) {
        const Json status = adaStatus(recording, tick, quality);
        m_harness->peer.setStatusDocument(status);
        m_harness->peer.sendStatus(status);
    }

    // Lets the network and the manual clock run (the service's waits and refreshes sleep on
    // it) until `done`.
    bool runUntil(const std::function<bool()>& done) {
        // At most 200 rounds, each advancing the manual clock 50 ms (10 s in all) and letting the
        // peer settle briefly; the last check after the loop still counts a condition reached in
        // the final round.
        for (int round = 0; round < 200; ++round) {
            if (done()) {
                return true;
            }
            m_harness->clock.advance(50ms);
            PeerHarness::settle(5);
        }
        return done();
    }

    std::unique_ptr<ThroughKorvixFixture> m_harness;
    std::unique_ptr<StatusViewController> m_sheet;
    // The record the sheet shows; tests read its name directly to see saves and roll-backs.
    Participant* m_ada = nullptr;
};

// Runs the tests under a core application with no GUI.
QTEST_GUILESS_MAIN(TestStatusViewThroughKorvix)
#include "tst_statusviewthroughkorvix.moc"
