// A new participant registered on Korvix: the wearer goes first, with picture and metadata; once
// Korvix has them the intake answers go up with a closing report, and Korvix's answer decides
// whether the tablet's copy goes or stays with the participant; answers of a registration Korvix
// did not get wait for a resend and then go up once; and a registration ends quietly when its
// workflow goes away.
#include "KorvixServiceDouble.h"
#include "StartedTask.h"
#include "StoreFixture.h"
#include "store/UuidText.h"
#include "store/WearerRegistrations.h"
#include "workflows/IntakeRegistration.h"
#include "workflows/QuestionnaireStatusReports.h"

#include <QSignalSpy>

#include <QtTest>
#include <memory>

namespace {

KorvixStudyInfoReadiness readiness(const QString& status) {
    KorvixStudyInfoReadiness result;
    result.provisioningStatus = status;
    return result;
}

QString metadataText(const JSONValueMap& metadata, const QString& key) {
    const JSONValue value = metadata.value(key);
    return value.kind() == JSONValue::Kind::String ? value.stringValue()
                                                   : QStringLiteral("<not a string>");
}

} // namespace

class TestIntakeRegistration : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_store = std::make_unique<StoreFixture>();
        m_service = std::make_unique<KorvixServiceDouble>();
        m_service->questionnaireStatus.answer = true;
        m_service->availabilityWait.answer.isRecording = true;
        m_service->availabilityWait.answer.studyInfoReadiness = readiness("verified");
        m_reports.setKorvixService(m_service.get());
        m_registrations = std::make_unique<WearerRegistrations>();
        WearerRegistrations::install(m_registrations.get());
        m_workflow = std::make_unique<IntakeRegistration>();
        m_workflow->setKorvixService(m_service.get());
        m_workflow->setStatusReports(&m_reports);
    }
    void cleanup() {
        m_workflow.reset();
        m_service->releaseHeld();
        WearerRegistrations::install(nullptr);
        m_registrations.reset();
        m_service.reset();
        m_store.reset();
    }

    // The registration: the wearer with picture and metadata, then (once Korvix has them) the
    // upload and its report, the tablet's copy removed or kept, and the wait for the recording,
    // which the screen sees the upload's outcome before.
    void registration_data() {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<bool>("uploadTaken");
        QTest::addColumn<bool>("withPhoto");
        QTest::newRow("registered, answers taken: removed") << true << true << false;
        QTest::newRow("registered, answers refused: kept") << true << false << false;
        QTest::newRow("registered with a photo") << true << true << true;
        QTest::newRow("not registered: the answers wait") << false << true << false;
    }
    void registration() {
        QFETCH(bool, registered);
        QFETCH(bool, uploadTaken);
        QFETCH(bool, withPhoto);
        m_service->wearerUpdate.answer = {registered, readiness("pending")};
        m_service->submission.answer = uploadTaken;
        m_service->availabilityWait.holds = true;
        Participant* bo = participant();
        QPointer<Answers> answers = answerSet();
        QImage photo;
        if (withPhoto) {
            photo = QImage(1200, 900, QImage::Format_RGB32);
            photo.fill(Qt::darkGreen);
        }
        QSignalSpy changes(m_workflow.get(), &IntakeRegistration::changed);
        auto run = startTask(m_workflow->registerParticipant({bo, answers, 5, photo, "4"}));

        // The wearer, registered before the update went.
        QVERIFY(m_registrations->isPending(bo, 5));
        QCOMPARE(m_service->wearerUpdate.calls.size(), 1);
        const WearerUpdate& update = m_service->wearerUpdate.calls[0];
        compareWearerDetails(update, bo);
        if (QTest::currentTestFailed()) {
            return;
        }
        const JSONValueMap& metadata = *update.metadata;
        QCOMPARE(metadataText(metadata, "participant_id"), QString("0042"));
        QCOMPARE(metadataText(metadata, "intake_source"), QString("vantaline_q0"));
        QCOMPARE(metadataText(metadata, "electrode_distance_cm"), QString("4.0"));
        QCOMPARE(metadataText(metadata, "visual_identity"), QString(withPhoto ? "photo" : "emoji"));
        QCOMPARE(metadata.contains("emoji"), !withPhoto);
        QVERIFY(update.profileImageDataUrl->startsWith(withPhoto ? "data:image/jpeg;base64,"
                                                                 : "data:image/png;base64,"));
        QVERIFY(m_workflow->canResend());

        if (!registered) {
            QVERIFY(run->done);
            QVERIFY(!run->value.registered);
            QCOMPARE(run->value.uploaded, std::nullopt);
            QCOMPARE(m_workflow->studyInfoReadiness()->provisioningStatus, QString("pending"));
            // Stored with the participant until Korvix has them.
            QVERIFY(answers && !answers->isDeleted());
            QCOMPARE(bo->questionnaire0(), answers.data());
            QVERIFY(!m_workflow->answersKept());
            QVERIFY(m_service->submission.calls.isEmpty());
            QVERIFY(m_service->questionnaireStatus.calls.isEmpty());
            QVERIFY(m_service->availabilityWait.calls.isEmpty());
            QVERIFY(!context()->hasChanges());
            return;
        }

        // Uploaded and reported; the screen hears of it while the recording is awaited.
        QCOMPARE(m_service->availabilityWait.heldCount(), 1);
        QVERIFY(!run->done);
        QVERIFY(changes.size() >= 3);
        QCOMPARE(m_service->submission.calls.size(), 1);
        const auto& upload = m_service->submission.calls[0];
        QCOMPARE(upload.deviceId, 5);
        QCOMPARE(upload.slot, QString("q0"));
        QCOMPARE(upload.status, std::optional<QString>("completed"));
        const ParticipantReference reference{uppercaseUuidText(bo->id()), QString("0042"), "Bo"};
        QCOMPARE(upload.participant, reference);
        QCOMPARE(m_service->questionnaireStatus.calls.size(), 1);
        const auto& report = m_service->questionnaireStatus.calls[0];
        QCOMPARE(report.deviceId, 5);
        QCOMPARE(report.slot, QString("q0"));
        QCOMPARE(report.participantId, uppercaseUuidText(bo->id()));
        QCOMPARE(report.state, QString(uploadTaken ? "submitted" : "failed"));
        QCOMPARE(report.answeredQuestionIds, (QStringList{"B", "A"}));
        QCOMPARE(report.errorCode,
                 uploadTaken ? std::nullopt : std::optional<QString>("submit_rejected"));
        QCOMPARE(report.errorMessage,
                 uploadTaken ? std::nullopt
                             : std::optional<QString>("Korvix rejected the Q0 submission"));
        QCOMPARE(m_reports.sequences().value("5-q0"), report.sequence);
        QCOMPARE(m_workflow->answersKept(), !uploadTaken);
        if (uploadTaken) {
            QVERIFY(!answers || answers->isDeleted());
            QVERIFY(context()->fetchAll<Answers>().isEmpty());
        } else {
            QVERIFY(answers && !answers->isDeleted());
            QCOMPARE(bo->questionnaire0(), answers.data());
        }
        QVERIFY(!context()->hasChanges());
        QCOMPARE(m_workflow->studyInfoReadiness()->provisioningStatus, QString("pending"));

        // Ten seconds at most for the recording; its readiness is the latest word.
        const auto& wait = m_service->availabilityWait.calls[0];
        QCOMPARE(wait.deviceId, 5);
        QCOMPARE(wait.participant, reference);
        QCOMPARE(wait.timeout, std::chrono::milliseconds(10000));
        m_service->availabilityWait.release();
        QVERIFY(run->done);
        QVERIFY(run->value.registered);
        QCOMPARE(run->value.uploaded, uploadTaken);
        QVERIFY(run->value.availability.isRecording);
        QCOMPARE(m_workflow->studyInfoReadiness()->provisioningStatus, QString("verified"));
        QVERIFY(m_workflow->canResend());
    }

    // After a registration Korvix did not get: the resend (no picture, no metadata) and then the
    // waiting answers, which go up once; a refused resend uploads nothing, and the answers still
    // go up after a later one goes through.
    void resend_data() {
        QTest::addColumn<bool>("resendTaken");
        QTest::addColumn<bool>("uploadTaken");
        QTest::newRow("resent, answers taken") << true << true;
        QTest::newRow("resent, answers refused") << true << false;
        QTest::newRow("resend refused, then taken") << false << true;
    }
    void resend() {
        QFETCH(bool, resendTaken);
        QFETCH(bool, uploadTaken);
        m_service->wearerUpdate.answer = {false, std::nullopt};
        m_service->submission.answer = uploadTaken;
        Participant* bo = participant();
        QPointer<Answers> answers = answerSet();
        QVERIFY(startTask(m_workflow->registerParticipant({bo, answers, 5, QImage(), "4"}))->done);

        m_service->wearerUpdate.answer = {resendTaken, readiness("ready")};
        auto resent = startTask(m_workflow->resend());
        QVERIFY(resent->done);
        QCOMPARE(resent->value.didSucceed, resendTaken);
        QCOMPARE(m_workflow->studyInfoReadiness()->provisioningStatus, QString("ready"));
        QCOMPARE(m_workflow->canResend(), !resendTaken);
        QCOMPARE(m_service->wearerUpdate.calls.size(), 2);
        const WearerUpdate& update = m_service->wearerUpdate.calls[1];
        compareWearerDetails(update, bo);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(update.profileImageDataUrl, std::nullopt);
        QVERIFY(!update.metadata);
        QVERIFY(m_service->submission.calls.isEmpty());
        if (!resendTaken) {
            m_service->wearerUpdate.answer = {true, std::nullopt};
            QVERIFY(startTask(m_workflow->resend())->value.didSucceed);
        }

        auto uploaded = startTask(m_workflow->uploadWaitingAnswers());
        QVERIFY(uploaded->done);
        QCOMPARE(uploaded->value, std::optional<bool>(uploadTaken));
        QCOMPARE(m_service->submission.calls.size(), 1);
        QCOMPARE(m_service->submission.calls[0].slot, QString("q0"));
        QCOMPARE(m_service->submission.calls[0].participant.participantCode, QString("0042"));
        QCOMPARE(m_service->questionnaireStatus.calls.size(), 1);
        QCOMPARE(m_service->questionnaireStatus.calls[0].state,
                 QString(uploadTaken ? "submitted" : "failed"));
        QCOMPARE(answers && !answers->isDeleted(), !uploadTaken);
        QCOMPARE(m_workflow->answersKept(), !uploadTaken);
        QVERIFY(!context()->hasChanges());
        // Once.
        QCOMPARE(startTask(m_workflow->uploadWaitingAnswers())->value, std::nullopt);
        QCOMPARE(m_service->submission.calls.size(), 1);
        // Nothing more to resend.
        QVERIFY(!startTask(m_workflow->resend())->value.didSucceed);
        QCOMPARE(m_service->wearerUpdate.calls.size(), resendTaken ? 2 : 3);
    }

    // A registration that went through leaves no answers waiting: its resend uploads nothing.
    void aResendAfterARegistrationUploadsNothingMore() {
        m_service->wearerUpdate.answer = {true, std::nullopt};
        m_service->submission.answer = false;
        QVERIFY(startTask(
                    m_workflow->registerParticipant({participant(), answerSet(), 5, QImage(), "4"}))
                    ->value.registered);
        QVERIFY(startTask(m_workflow->resend())->value.didSucceed);
        QVERIFY(!m_workflow->canResend());
        QCOMPARE(startTask(m_workflow->uploadWaitingAnswers())->value, std::nullopt);
        QCOMPARE(m_service->wearerUpdate.calls.size(), 2);
        QCOMPARE(m_service->submission.calls.size(), 1);
    }

    // Without a service nothing goes out, and the answers wait with the participant.
    void withoutAServiceNothingGoesOut() {
        m_workflow->setKorvixService(nullptr);
        Participant* bo = participant();
        QPointer<Answers> answers = answerSet();
        auto run = startTask(m_workflow->registerParticipant({bo, answers, 5, QImage(), "4"}));
        QVERIFY(run->done);
        QVERIFY(!run->value.registered);
        QCOMPARE(bo->questionnaire0(), answers.data());
        QVERIFY(m_service->wearerUpdate.calls.isEmpty());
        QCOMPARE(startTask(m_workflow->uploadWaitingAnswers())->value, std::nullopt);
        QVERIFY(m_service->submission.calls.isEmpty());
    }

    // The screen goes away with its workflow while the upload is out: the registration ends
    // without reporting or touching the answers.
    void aRegistrationEndsWithItsWorkflow() {
        m_service->wearerUpdate.answer = {true, std::nullopt};
        m_service->submission.holds = true;
        QPointer<Answers> answers = answerSet();
        auto run =
            startTask(m_workflow->registerParticipant({participant(), answers, 5, QImage(), "4"}));
        QCOMPARE(m_service->submission.heldCount(), 1);
        m_workflow.reset();
        QVERIFY(m_service->submission.resume(true));
        QVERIFY(run->done);
        QVERIFY(answers && !answers->isDeleted());
        QVERIFY(m_service->questionnaireStatus.calls.isEmpty());
        QVERIFY(m_service->availabilityWait.calls.isEmpty());
    }

private:
    ModelContext* context() { return &m_store->context(); }

    // The wearer's details that a registration and a resend both send for Bo (see participant()).
    static void compareWearerDetails(const WearerUpdate& update, const Participant* bo) {
        QCOMPARE(update.deviceId, 5);
        QCOMPARE(update.participantCode, uppercaseUuidText(bo->id()));
        QCOMPARE(update.wearerName, QString("Bo"));
        QCOMPARE(update.stage, std::optional<Phase>(Phase::onboarding));
        QCOMPARE(update.participantId, std::optional<QString>("0042"));
        QCOMPARE(update.electrodeDistanceCm, std::optional<float>(4.0f));
        QCOMPARE(update.studyInfo->electrodeDistance, std::optional<QString>("4"));
    }

    // Bo, as the intake saves them: study code 0042, an emoji, 4 cm, stored.
    Participant* participant() {
        auto* bo = new Participant(QUuid::createUuid(), QStringLiteral("Bo"), Participant::blue(),
                                   std::nullopt);
        bo->setParticipantCode(QStringLiteral("0042"));
        bo->setDeviceID(5);
        bo->setEmoji(QStringLiteral("🚀"));
        bo->setElectrodeDistanceCm(4);
        context()->insert(bo);
        context()->save();
        return bo;
    }

    // Stored rows B (answered), A (an empty text, present) and C (no answer), in that order.
    Answers* answerSet() {
        auto* answers = new Answers(
            QUuid::createUuid(),
            {new Answer("B", "B?", std::nullopt, std::nullopt, std::nullopt, QString("b")),
             new Answer("A", "A?", std::nullopt, std::nullopt, std::nullopt, QString()),
             new Answer("C", "C?", std::nullopt, std::nullopt, std::nullopt, std::nullopt)});
        context()->insert(answers);
        context()->save();
        return answers;
    }

    std::unique_ptr<StoreFixture> m_store;
    std::unique_ptr<KorvixServiceDouble> m_service;
    QuestionnaireStatusReports m_reports;
    std::unique_ptr<WearerRegistrations> m_registrations;
    std::unique_ptr<IntakeRegistration> m_workflow;
};

QTEST_MAIN(TestIntakeRegistration)
#include "tst_intakeregistration.moc"
