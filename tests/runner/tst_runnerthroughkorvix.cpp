// The questionnaire runner on the real service against the fake Korvix peer on loopback: what
// reaches Korvix, body by body, when a q2 is answered to "Save answers" with a device, when
// Korvix refuses the upload, on each way of leaving early, and that nothing is sent without a
// device (whose standard-output line names the participant only when private logging is on).
#include "ControlTesting.h"
#include "StandardOutputCapture.h"
#include "ThroughKorvixFixture.h"
#include "catalogue/QuestionnaireCacheStore.h"
#include "platform/Log.h"
#include "runner/ActualQuestionnaireController.h"
#include "store/Participant.h"
#include "store/UuidText.h"

#include <QtTest>
#include <memory>

using Controller = ActualQuestionnaireController;

namespace {

// The uuid and its text must agree: the text form is expected in idempotency keys and in the
// upload's participant_id.
const QUuid annId = QUuid::fromString(QStringLiteral("33333333-3333-4333-8333-333333333333"));
const QString annIdText = QStringLiteral("33333333-3333-4333-8333-333333333333");
// All four paths belong to device 7, the device storedAnn(7) assigns, so every device request of a
// test lands on one of them.
const QString reportPath = korvixpath::deviceControlPath(7, QStringLiteral("questionnaire_status"));
const QString uploadPath = korvixpath::deviceControlPath(7, QStringLiteral("questionnaire"));
const QString stagePath = korvixpath::deviceControlPath(7, QStringLiteral("stage"));
const QString wearerPath = korvixpath::deviceControlPath(7, QStringLiteral("wearer"));

// Expects `value` to be a JSON string and returns it as a QString.
QString text(const Json& value) {
    return QString::fromStdString(value.get<std::string>());
}

// The positions of the requests for `path` among all the peer received, in order.
QList<int> indicesOf(const FakeKorvixPeer& peer, const QString& path) {
    const QList<RecordedRequest> all = peer.requests();
    QList<int> indices;
    for (int i = 0; i < all.size(); ++i) {
        if (all[i].path == path) {
            indices.append(i);
        }
    }
    return indices;
}

int firstIndexOf(const FakeKorvixPeer& peer, const QString& path) {
    const QList<int> indices = indicesOf(peer, path);
    // Gives -1 when the peer got no request for `path`.
    return indices.isEmpty() ? -1 : indices.first();
}

// Every request the peer received for one of the device's control paths.
int deviceRequests(const FakeKorvixPeer& peer) {
    int count = 0;
    for (const RecordedRequest& request : peer.requests()) {
        // A request counts when deviceIdOfPath finds a device id in its path, whatever the device.
        count += korvixpath::deviceIdOfPath(request.path).has_value() ? 1 : 0;
    }
    return count;
}

} // namespace

class TestRunnerThroughKorvix : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. It gives a fresh harness whose peer
    // acknowledges controls, and a cache at version 6 in "en" where q1, q2 and q3 each hold the
    // same two open questions A and B, so every slot has exactly two pages.
    void init() {
        m_harness = std::make_unique<ThroughKorvixFixture>();
        m_harness->peer.setAcknowledgesControls(true);
        m_cache = std::make_unique<QuestionnaireCacheStore>();
        const Json questions = Json::parse(R"([{"id":"A","text":"A?","type":"open"},
                                                {"id":"B","text":"B?","type":"open"}])");
        Json slotList = Json::array();
        for (const char* slot : {"q1", "q2", "q3"}) {
            slotList.push_back(Json{{"id", slot}, {"title", slot}, {"questions", questions}});
        }
        m_cache->merge(QuestionnairePayload::fromJson(
            Json{{"version", 6}, {"language", "en"}, {"title", "T"}, {"slots", slotList}}));
        m_cache->setActiveLanguage(QStringLiteral("en"));
        QVERIFY(m_harness->startConnected());
    }
    // The runner goes first and the harness before the cache. Private logging is switched off
    // again so a row that turned it on cannot reach the next test.
    void cleanup() {
        m_runner.reset();
        // The runner's last coroutines, drained with the harness, may still read the cache.
        m_harness.reset();
        m_cache.reset();
        Log::setRevealsPrivateValues(false);
    }

    // q2 from its first page to "Save answers": the start report, the upload of both answers,
    // the closing report, the move of the device to the presentation stage and the wearer
    // update, in that order, with the protection of the move kept once all went through.
    void q2SavedWithADevice() {
        // Device 7 sends every request of this test to the paths above.
        Participant* ann = storedAnn(7);
        openRunner(QuestionnaireSlot::q2, ann);
        // setupQuestionnaire alone sends the start report, before any answer: in_progress, with A,
        // the first page, as the last question.
        QVERIFY(m_harness->waitForRequests(reportPath, 1));
        const Json started = m_harness->peer.requests(reportPath).first().json();
        QCOMPARE(keysOf(started),
                 QStringList({"slot", "state", "answered_question_ids", "last_question_id",
                              "idempotency_key", "source", "client"}));
        QCOMPARE(text(started["state"]), QStringLiteral("in_progress"));
        QCOMPARE(text(started["last_question_id"]), QStringLiteral("A"));
        // The key is "qstat-", device, slot, participant uuid and a sequence number: 1 for the
        // start report, 2 for the closing one, 3 for a report after a retry.
        QCOMPARE(text(started["idempotency_key"]), "qstat-7-q2-" + annIdText + "-1");

        answerEveryPage();
        QSignalSpy exits(m_runner.get(), &Controller::exitRequested);
        m_runner->finishQuestionnaire();
        // The wearer update is the last request of the sequence; once it has arrived,
        // exitRequested must fire exactly once.
        QVERIFY(m_harness->waitForRequests(wearerPath, 1));
        QTRY_COMPARE(exits.count(), 1);

        const Json upload = lastBody(m_harness->peer, uploadPath);
        QCOMPARE(text(upload["questionnaire_id"]), QStringLiteral("q2"));
        QCOMPARE(text(upload["status"]), QStringLiteral("completed"));
        QCOMPARE(text(upload["questionnaire"]["participant_id"]), annIdText);
        QCOMPARE(text(upload["questionnaire"]["participant_name"]), QStringLiteral("Ann"));
        // Answers are keyed q1, q2 by page position in the upload, each with its question id and
        // the typed draft as selected_text.
        QCOMPARE(text(upload["questionnaire"]["q1"]["id"]), QStringLiteral("A"));
        QCOMPARE(text(upload["questionnaire"]["q1"]["selected_text"]), QStringLiteral("first"));
        QCOMPARE(text(upload["questionnaire"]["q2"]["id"]), QStringLiteral("B"));
        QCOMPARE(text(upload["questionnaire"]["q2"]["selected_text"]), QStringLiteral("second"));

        // The closing report is awaited on its own, and only its count of two is fixed.
        QTRY_COMPARE(m_harness->peer.requests(reportPath).size(), 2);
        const Json closing = lastBody(m_harness->peer, reportPath);
        QCOMPARE(text(closing["state"]), QStringLiteral("submitted"));
        QCOMPARE(closing["answered_question_ids"], Json::parse(R"(["A","B"])"));
        // A closing report after a successful upload lists the answered ids but carries neither
        // last_question_id nor an error.
        QVERIFY(!closing.contains("last_question_id"));
        QVERIFY(!closing.contains("error_code"));
        QCOMPARE(text(closing["idempotency_key"]), "qstat-7-q2-" + annIdText + "-2");

        const Json move = lastBody(m_harness->peer, stagePath);
        QCOMPARE(text(move["stage"]), QStringLiteral("active"));
        // participant_id and participant_code both carry the participant code S-01, not the uuid,
        // and queue_position is left out although storedAnn sets position 2.
        QCOMPARE(text(move["value"]["participant_id"]), QStringLiteral("S-01"));
        QCOMPARE(text(move["value"]["participant_code"]), QStringLiteral("S-01"));
        QCOMPARE(text(move["value"]["participant_name"]), QStringLiteral("Ann"));
        QVERIFY(!move["value"].contains("queue_position"));

        const Json wearer = lastBody(m_harness->peer, wearerPath);
        QCOMPARE(text(wearer["participant_id"]), QStringLiteral("S-01"));
        QCOMPARE(text(wearer["wearer_name"]), QStringLiteral("Ann"));
        QCOMPARE(text(wearer["stage"]), QStringLiteral("active"));
        QCOMPARE(text(wearer["metadata"]["vantaline_participant_uuid"]), annIdText);

        const FakeKorvixPeer& peer = m_harness->peer;
        // The upload precedes the last report and the move, and the move precedes the wearer
        // update.
        QVERIFY(firstIndexOf(peer, uploadPath) < indicesOf(peer, reportPath).last());
        QVERIFY(firstIndexOf(peer, uploadPath) < firstIndexOf(peer, stagePath));
        QVERIFY(firstIndexOf(peer, stagePath) < firstIndexOf(peer, wearerPath));
        // After everything went through, device 7 is still protected at the presentation phase,
        // and the participant's own phase reads "active".
        QCOMPARE(m_harness->service->protectedLocalStageMovesByDeviceId().value(7).phase,
                 Phase::presentation);
        QCOMPARE(ann->currentPhase(), QStringLiteral("active"));
        QCOMPARE(peer.requests(uploadPath).size(), 1);
    }

    // Korvix refuses the upload: the closing report says "submit_rejected", the device still
    // moves to presentation; when the move is refused too, its protection is cleared and no
    // wearer update follows. The ending stays, and "Try again" sends the same upload (the same
    // idempotency key) once, with a new report and no second move.
    void refusedUpload_data() {
        QTest::addColumn<bool>("moveRefused");
        QTest::newRow("the move goes through") << false;
        QTest::newRow("the move is refused too") << true;
    }
    void refusedUpload() {
        QFETCH(bool, moveRefused);
        // A 500 with an error body refuses the upload; the closing report is expected to carry the
        // same "submit_rejected" code.
        m_harness->peer.setReply(
            uploadPath, FakeReply::raw(500, R"({"error":"submit_rejected"})", "application/json"));
        if (moveRefused) {
            m_harness->peer.setReply(stagePath, FakeReply::raw(500, "no"));
        }
        Participant* ann = storedAnn(7);
        openRunner(QuestionnaireSlot::q2, ann);
        answerEveryPage();
        QSignalSpy exits(m_runner.get(), &Controller::exitRequested);
        m_runner->finishQuestionnaire();
        // The failure is set asynchronously, hence the polling, and it must not request an exit.
        QTRY_VERIFY(m_runner->submissionFailed());
        QCOMPARE(exits.count(), 0);
        QTRY_COMPARE(m_harness->peer.requests(reportPath).size(), 2);

        const Json closing = lastBody(m_harness->peer, reportPath);
        QCOMPARE(text(closing["state"]), QStringLiteral("failed"));
        QCOMPARE(text(closing["error_code"]), QStringLiteral("submit_rejected"));
        QCOMPARE(text(closing["error_message"]),
                 QStringLiteral("Korvix rejected the questionnaire submission"));
        QCOMPARE(closing["answered_question_ids"], Json::parse(R"(["A","B"])"));
        QCOMPARE(text(closing["idempotency_key"]), "qstat-7-q2-" + annIdText + "-2");
        // The move is sent once, even though the upload was refused.
        QCOMPARE(m_harness->peer.requests(stagePath).size(), 1);
        QCOMPARE(text(lastBody(m_harness->peer, stagePath)["stage"]), QStringLiteral("active"));
        if (moveRefused) {
            // A refused move removes device 7 from the protected moves and leaves out the wearer
            // update.
            QVERIFY(!m_harness->service->protectedLocalStageMovesByDeviceId().contains(7));
            QVERIFY(m_harness->peer.requests(wearerPath).isEmpty());
        } else {
            QVERIFY(m_harness->waitForRequests(wearerPath, 1));
            QCOMPARE(m_harness->service->protectedLocalStageMovesByDeviceId().value(7).phase,
                     Phase::presentation);
        }
        // The answers stay on the tablet whatever Korvix said.
        QCOMPARE(ann->questionnaire2(), m_runner->questionnaireToSave());

        // Dropping the canned reply lets the peer answer the retry normally.
        m_harness->peer.clearReply(uploadPath);
        // The current number of wearer updates is kept, because the retry must not add any.
        const int wearerUpdates = int(m_harness->peer.requests(wearerPath).size());
        m_runner->tryAgainSubmission();
        // isSubmitting is already true right after the call, before any reply arrives.
        QVERIFY(m_runner->isSubmitting());
        QTRY_COMPARE(exits.count(), 1);
        const QList<RecordedRequest> uploads = m_harness->peer.requests(uploadPath);
        QCOMPARE(uploads.size(), 2);
        // The retry sends the same key and the same questionnaire body as the refused upload.
        QCOMPARE(uploads[1].json()["idempotency_key"], uploads[0].json()["idempotency_key"]);
        QCOMPARE(uploads[1].json()["questionnaire"], uploads[0].json()["questionnaire"]);
        QCOMPARE(m_harness->peer.requests(reportPath).size(), 3);
        const Json retried = lastBody(m_harness->peer, reportPath);
        QCOMPARE(text(retried["state"]), QStringLiteral("submitted"));
        // The retry's report takes the next sequence number, 3.
        QCOMPARE(text(retried["idempotency_key"]), "qstat-7-q2-" + annIdText + "-3");
        // Settling gives any late request time to arrive before the counts are confirmed
        // unchanged.
        PeerHarness::settle();
        QCOMPARE(m_harness->peer.requests(uploadPath).size(), 2);
        QCOMPARE(m_harness->peer.requests(stagePath).size(), 1);
        QCOMPARE(m_harness->peer.requests(wearerPath).size(), wearerUpdates);
    }

    // Each way of leaving before "Save answers" sends one closing report with its code and
    // message and the next sequence number; no upload, no move.
    void closePaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("errorCode");
        QTest::addColumn<QString>("errorMessage");
        QTest::newRow("close button") << "close"
                                      << "questionnaire_closed"
                                      << "Questionnaire closed before final submission.";
        QTest::newRow("home button") << "home"
                                     << "questionnaire_home"
                                     << "Questionnaire closed with the home button.";
        QTest::newRow("back on the first page") << "back"
                                                << "questionnaire_back"
                                                << "Questionnaire closed from the first page.";
    }
    void closePaths() {
        QFETCH(QString, path);
        QFETCH(QString, errorCode);
        QFETCH(QString, errorMessage);
        Participant* ann = storedAnn(7);
        // q1 is opened here, so the closing report names slot q1.
        openRunner(QuestionnaireSlot::q1, ann);
        QVERIFY(m_harness->waitForRequests(reportPath, 1));
        // An answer only typed on the first page, never confirmed with Next, is still expected in
        // answered_question_ids.
        m_runner->setDraftAnswer(QStringLiteral("typed"));
        if (path == "close") {
            m_runner->closeBeforeFinalSubmission();
        } else if (path == "home") {
            m_runner->closeWithHomeButton();
        } else {
            // Going back on the first page leaves the questionnaire.
            m_runner->goToPreviousPage();
        }
        QVERIFY(m_harness->waitForRequests(reportPath, 2));
        const Json closing = lastBody(m_harness->peer, reportPath);
        QCOMPARE(text(closing["slot"]), QStringLiteral("q1"));
        QCOMPARE(text(closing["state"]), QStringLiteral("failed"));
        QCOMPARE(text(closing["error_code"]), errorCode);
        QCOMPARE(text(closing["error_message"]), errorMessage);
        QCOMPARE(closing["answered_question_ids"], Json::parse(R"(["A"])"));
        QCOMPARE(text(closing["last_question_id"]), QStringLiteral("A"));
        // Sequence 2: the closing report follows the start report directly.
        QCOMPARE(text(closing["idempotency_key"]), "qstat-7-q1-" + annIdText + "-2");
        // After settling, still only the two reports have arrived, and no upload or move.
        PeerHarness::settle();
        QCOMPARE(m_harness->peer.requests(reportPath).size(), 2);
        QVERIFY(m_harness->peer.requests(uploadPath).isEmpty());
        QVERIFY(m_harness->peer.requests(stagePath).isEmpty());
    }

    // Without a device nothing reaches Korvix, from the start to "Save answers"; the line that
    // says so names the participant only when private values are revealed.
    void withoutADeviceNothingIsSent_data() {
        QTest::addColumn<bool>("reveals");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("private logging off")
            << false
            << QByteArray("[Korvix] skipped questionnaire sync for <private>; no device "
                          "is assigned\n");
        QTest::newRow("private logging on")
            << true
            << QByteArray("[Korvix] skipped questionnaire sync for Ann; no device is "
                          "assigned\n");
    }
    void withoutADeviceNothingIsSent() {
        QFETCH(bool, reveals);
        QFETCH(QByteArray, line);
        // Set before the run, so the line written when finishing follows it.
        Log::setRevealsPrivateValues(reveals);
        // std::nullopt leaves Ann without a device.
        Participant* ann = storedAnn(std::nullopt);
        openRunner(QuestionnaireSlot::q2, ann);
        answerEveryPage();
        QSignalSpy exits(m_runner.get(), &Controller::exitRequested);
        QByteArray written;
        {
            // The text is read while the capture is still alive, at the end of the inner scope.
            StandardOutputCapture output;
            m_runner->finishQuestionnaire();
            written = output.text();
        }
        // Checked without waiting: without a device the exit is already requested here.
        QCOMPARE(exits.count(), 1);
        QVERIFY2(written.contains(line), written.constData());
        // The other form of the name must not appear anywhere in the output.
        QVERIFY(!written.contains(reveals ? "<private>" : "Ann"));
        PeerHarness::settle();
        // No request reached any device path, not even the start report.
        QCOMPARE(deviceRequests(m_harness->peer), 0);
        QCOMPARE(ann->questionnaire2(), m_runner->questionnaireToSave());
        // The answers are still stored locally and Ann's phase still becomes "active".
        QCOMPARE(ann->currentPhase(), QStringLiteral("active"));
    }

private:
    ModelContext& context() { return m_harness->context(); }

    // Ann gets code S-01 and queue position 2 and is inserted and saved in the model context; a
    // std::nullopt `deviceId` leaves her without a device.
    Participant* storedAnn(std::optional<qint64> deviceId) {
        auto* ann = new Participant(annId, QStringLiteral("Ann"), Participant::blue(), {});
        ann->setDeviceID(deviceId);
        ann->setParticipantCode(QStringLiteral("S-01"));
        ann->setQueuePosition(2);
        context().insert(ann);
        context().save();
        return ann;
    }

    void openRunner(QuestionnaireSlot slot, Participant* participant) {
        // setupQuestionnaire starts the run, and with a device it sends the start report.
        m_runner = std::make_unique<Controller>(slot, participant, false, m_harness->service.get(),
                                                &context(), m_cache.get());
        m_runner->setupQuestionnaire();
    }

    // "first" and "second" on the two pages, with Next, to the ending.
    void answerEveryPage() {
        m_runner->setDraftAnswer(QStringLiteral("first"));
        m_runner->proceedToNextPage();
        // After the first Next the second page shows; after the second, the ending shows, where
        // finishQuestionnaire acts as "Save answers".
        QVERIFY(!m_runner->showEndingView());
        m_runner->setDraftAnswer(QStringLiteral("second"));
        m_runner->proceedToNextPage();
        QVERIFY(m_runner->showEndingView());
    }

    // Owned through unique_ptr so cleanup() can tear them down in its own order.
    std::unique_ptr<ThroughKorvixFixture> m_harness;
    std::unique_ptr<QuestionnaireCacheStore> m_cache;
    std::unique_ptr<Controller> m_runner;
};

QTEST_GUILESS_MAIN(TestRunnerThroughKorvix)
#include "tst_runnerthroughkorvix.moc"
