// A whole intake on the real service against the fake Korvix peer on loopback: the device list
// from Korvix's status, then the add as it reaches the wire (the wearer body with its metadata,
// stage, study information and emoji picture, the intake answers' upload and its report), and
// the answers of an add Korvix missed, sent after the resend that gets the participant through.
#include "ControlTesting.h"
#include "StatusFixtures.h"
#include "ThroughKorvixFixture.h"
#include "runner/ActualQuestionnaireController.h"
#include "runner/Q0Intake.h"
#include "store/UuidText.h"

#include <QImage>
#include <QtTest>

namespace {

int indexOfVisible(const ActualQuestionnaireController& runner, const QString& id) {
    const QList<Question> visible = runner.visibleQuestions();
    for (int i = 0; i < visible.size(); ++i) {
        if (visible[i].id == id) {
            return i;
        }
    }
    return -1;
}

void answer(ActualQuestionnaireController& runner, const QString& id, const QString& text) {
    const int index = indexOfVisible(runner, id);
    runner.setCurrentQuestion(index);
    runner.loadDrafts(index);
    runner.setDraftAnswer(text);
    runner.saveCurrentAnswer();
}

} // namespace

class TestIntakeThroughKorvix : public QObject {
    Q_OBJECT

private slots:
    void init() { m_harness = std::make_unique<ThroughKorvixFixture>(); }
    void cleanup() {
        m_runner.reset();
        m_harness.reset();
    }

    void aWholeIntakeWithAnEmoji() {
        openAnsweredIntake();
        if (QTest::currentTestFailed()) {
            return;
        }
        Q0Intake& intake = *m_runner->intake();
        intake.addQ0Participant();
        const QString wearerPath = korvixpath::deviceControlPath(4, QStringLiteral("wearer"));
        QVERIFY(m_harness->waitForRequests(wearerPath, 1));
        const QString answersPath =
            korvixpath::deviceControlPath(4, QStringLiteral("questionnaire"));
        QVERIFY(m_harness->waitForRequests(answersPath, 1));
        // The recording wait polls on the test's clock: run it to its end.
        QVERIFY(advanceUntil([&] { return intake.q0ShowPostAddControls(); }));

        Participant* p = m_harness->context().fetchAll<Participant>().first();
        const Json wearer = lastBody(m_harness->peer, wearerPath);
        QCOMPARE(wearer["participant_id"], Json("0042"));
        QCOMPARE(wearer["wearer_name"], Json("Robin"));
        QCOMPARE(wearer["stage"], Json("preparation"));
        QCOMPARE(wearer["study_info"], Json::parse("{\"electrode_distance\":\"4\"}"));
        QCOMPARE(wearer["electrode_distance_cm"], Json(4));
        const Json& metadata = wearer["metadata"];
        QCOMPARE(metadata["intake_source"], Json("vantaline_q0"));
        QCOMPARE(metadata["visual_identity"], Json("emoji"));
        QCOMPARE(metadata["emoji"], Json("\U0001F680"));
        QCOMPARE(metadata["participant_id"], Json("0042"));
        QCOMPARE(metadata["vantaline_participant_uuid"],
                 Json(uppercaseUuidText(p->id()).toStdString()));
        const std::string picture = wearer["profile_image_data_url"].get<std::string>();
        QVERIFY(picture.rfind("data:image/png;base64,", 0) == 0);
        QImage png;
        QVERIFY(png.loadFromData(
            QByteArray::fromBase64(QByteArray::fromStdString(picture.substr(22))), "PNG"));
        QCOMPARE(png.size(), QSize(256, 256));
        QCOMPARE(wearer["picture_data_url"], wearer["profile_image_data_url"]);

        // The answers went up, the report says submitted, and the tablet's copy is gone.
        const Json upload = lastBody(m_harness->peer, answersPath);
        QCOMPARE(upload["questionnaire_id"], Json("q0"));
        const QString statusPath =
            korvixpath::deviceControlPath(4, QStringLiteral("questionnaire_status"));
        QTRY_VERIFY(!m_harness->peer.requests(statusPath).isEmpty());
        QTRY_COMPARE(lastBody(m_harness->peer, statusPath)["state"], Json("submitted"));
        QVERIFY(m_harness->context().fetchAll<Answers>().isEmpty());
        QCOMPARE(p->name(), QString("Robin"));
        QCOMPARE(p->deviceID(), std::optional<qint64>(4));
    }

    void aResendAfterKorvixWasDownSendsTheAnswersOnce() {
        openAnsweredIntake();
        if (QTest::currentTestFailed()) {
            return;
        }
        Q0Intake& intake = *m_runner->intake();
        QPointer<Answers> answers = m_runner->questionnaireToSave();
        const QString wearerPath = korvixpath::deviceControlPath(4, QStringLiteral("wearer"));
        const QString answersPath =
            korvixpath::deviceControlPath(4, QStringLiteral("questionnaire"));
        // Korvix cannot take the wearer just then.
        m_harness->peer.queueReply(
            wearerPath,
            FakeReply::error(503, "unavailable", QStringLiteral("Korvix is restarting.")));
        intake.addQ0Participant();
        QVERIFY(advanceUntil([&] { return !intake.isAddingQ0Participant(); }));
        QVERIFY(intake.canRetryStudyInfo());
        QVERIFY(!intake.q0ShowPostAddControls());
        QVERIFY(m_harness->peer.requests(answersPath).isEmpty());
        Participant* p = m_harness->context().fetchAll<Participant>().first();
        QCOMPARE(p->questionnaire0(), answers.data());

        // It is back: the resend gets the participant through, and the answers follow, once.
        intake.resendQ0StudyInfo();
        QVERIFY(advanceUntil([&] { return !intake.isResendingQ0StudyInfo(); }));
        QVERIFY(intake.q0ShowPostAddControls());
        QCOMPARE(m_harness->peer.requests(wearerPath).size(), 2);
        QCOMPARE(m_harness->peer.requests(answersPath).size(), 1);
        const Json upload = lastBody(m_harness->peer, answersPath);
        QCOMPARE(upload["questionnaire_id"], Json("q0"));
        const QString statusPath =
            korvixpath::deviceControlPath(4, QStringLiteral("questionnaire_status"));
        QVERIFY(advanceUntil([&] { return !m_harness->peer.requests(statusPath).isEmpty(); }));
        QCOMPARE(lastBody(m_harness->peer, statusPath)["state"], Json("submitted"));
        QVERIFY(!answers || answers->isDeleted());
        QVERIFY(m_harness->context().fetchAll<Answers>().isEmpty());
        advanceUntil([] { return false; });
        QCOMPARE(m_harness->peer.requests(answersPath).size(), 1);
    }

private:
    // Device 4 free on Korvix, the intake open on it and every page answered.
    void openAnsweredIntake() {
        // Device 4 is free; device 6 has a wearer.
        StatusFixture status;
        status.tsMs = m_harness->clock.nowMs();
        status.devices = {
            DeviceFixture{.deviceId = 4, .alias = QStringLiteral("Chest 4")},
            DeviceFixture{.deviceId = 6,
                          .wearer = WearerFixture{.wearerId = QStringLiteral("w-1"),
                                                  .wearerName = QStringLiteral("Ann")}}};
        status.participants = QList<ParticipantFixture>{};
        m_harness->peer.setStatusDocument(status.toJson());
        m_harness->peer.setAcknowledgesControls(true);
        QVERIFY(m_harness->startConnected(status.toJson()));

        m_runner = std::make_unique<ActualQuestionnaireController>(QuestionnaireSlot::q0, nullptr,
                                                                   false, m_harness->service.get(),
                                                                   &m_harness->context(), nullptr);
        m_runner->setupQuestionnaire();
        Q0Intake& intake = *m_runner->intake();
        // The status lookup waits a quarter of a second on the test's clock.
        QVERIFY(advanceUntil([&] { return !intake.isLoadingQ0Devices(); }));
        QCOMPARE(m_runner->q0DeviceLabels(), QStringList({"Chest 4"}));

        const int devicePage = indexOfVisible(*m_runner, "intake_device");
        m_runner->setCurrentQuestion(devicePage);
        m_runner->selectQ0Device(0);
        m_runner->saveCurrentAnswer();
        answer(*m_runner, "intake_participant_id", "0042");
        answer(*m_runner, "intake_nickname", "Robin");
        answer(*m_runner, "intake_electrode_distance_cm", "4");
        answer(*m_runner, "intake_photo_consent", "No, they prefer an emoji");
        answer(*m_runner, "intake_emoji_choice", QStringLiteral("\U0001F680"));
        QVERIFY(intake.canAddParticipant());
    }

    // Moves the test's clock on in steps of 100 ms, letting the network work in between, until
    // `done` holds (at most 20 s of the test's clock).
    template <typename Done>
    bool advanceUntil(Done done) {
        for (int step = 0; step < 200; ++step) {
            if (done()) {
                return true;
            }
            m_harness->clock.advance(std::chrono::milliseconds(100));
            PeerHarness::settle(5);
        }
        return done();
    }

    std::unique_ptr<ThroughKorvixFixture> m_harness;
    std::unique_ptr<ActualQuestionnaireController> m_runner;
};

QTEST_MAIN(TestIntakeThroughKorvix)
#include "tst_intakethroughkorvix.moc"
