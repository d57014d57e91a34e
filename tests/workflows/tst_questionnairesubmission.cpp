// A finished questionnaire handed to Korvix: finishing links, stores and exports the answers
// and hands over a submission only with a device; the first attempt uploads, reports by the
// upload's result and, after q2, moves the participant to presentation whatever that result;
// a retry is the same upload with a new report and no move; the report is part of the outcome
// but does not hold up the move; and an attempt outlives its workflow object. The set's marks:
// not sent to Korvix from the save that links it (with a device) until an attempt succeeds,
// export pending until the file is written; stored answers sent again as they are stored, and
// the exports a kill left unwritten written at the next start.
#include "KorvixServiceDouble.h"
#include "StandardOutputCapture.h"
#include "StartedTask.h"
#include "StoreFixture.h"
#include "store/UuidText.h"
#include "workflows/QuestionnaireSubmission.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

Q_DECLARE_METATYPE(QuestionnaireSlot)

namespace {

struct Export {
    const Answers* answers = nullptr;
    QuestionnaireSlot slot = QuestionnaireSlot::q0;
    const Participant* participant = nullptr;
};

} // namespace

class TestQuestionnaireSubmission : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_store = std::make_unique<StoreFixture>();
        m_service = std::make_unique<KorvixServiceDouble>();
        m_service->questionnaireStatus.answer = true;
        m_exports.clear();
        m_submission = std::make_unique<QuestionnaireSubmission>();
        m_submission->setKorvixService(m_service.get());
        m_submission->setModelContext(context());
        m_exportWrites = true;
        m_submission->setExporter(
            [this](const Answers* answers, QuestionnaireSlot slot, const Participant* participant) {
                m_exports.append({answers, slot, participant});
                return m_exportWrites;
            });
    }
    void cleanup() {
        m_submission.reset();
        m_service->releaseHeld();
        m_service.reset();
        m_store.reset();
    }

    // Finishing: the slot's fields, the mirrors, the store and the export, and a submission
    // handed over only for a participant with a device.
    void finishing_data() {
        QTest::addColumn<QuestionnaireSlot>("slot");
        QTest::addColumn<bool>("withDevice");
        QTest::addColumn<bool>("isNew");
        QTest::newRow("q1 with a device") << QuestionnaireSlot::q1 << true << false;
        QTest::newRow("q2 with a device") << QuestionnaireSlot::q2 << true << false;
        QTest::newRow("q3 with a device") << QuestionnaireSlot::q3 << true << false;
        QTest::newRow("q2 without a device") << QuestionnaireSlot::q2 << false << false;
        QTest::newRow("q1, a new participant") << QuestionnaireSlot::q1 << false << true;
    }
    void finishing() {
        QFETCH(QuestionnaireSlot, slot);
        QFETCH(bool, withDevice);
        QFETCH(bool, isNew);
        Participant* ann = participant(withDevice ? std::optional<qint64>(7) : std::nullopt, isNew);
        ann->setActiveKorvixQuestionnaireSlotRaw(questionnaireSlot::rawValue(slot));
        auto* answers = answerSet();
        std::optional<SubmittedQuestionnaire> handed;
        QByteArray written;
        {
            StandardOutputCapture output;
            handed = m_submission->finish(ann, answers, slot, isNew);
            written = output.text();
        }
        const bool isQ2 = slot == QuestionnaireSlot::q2;
        QCOMPARE(slot == QuestionnaireSlot::q1 ? ann->questionnaire1() : nullptr,
                 slot == QuestionnaireSlot::q1 ? answers : nullptr);
        QCOMPARE(isQ2 ? ann->questionnaire2() : nullptr, isQ2 ? answers : nullptr);
        QCOMPARE(ann->currentPhase(), QString(isQ2 ? "active" : "preparation"));
        QCOMPARE(ann->queuePosition(), isQ2 ? std::nullopt : std::optional<qint64>(3));
        QCOMPARE(ann->latestKorvixQuestionnaireSlotRaw(), questionnaireSlot::rawValue(slot));
        QVERIFY(!ann->activeKorvixQuestionnaireSlotRaw());
        // Stored, a new participant too, and nothing left to save.
        QVERIFY(context()->fetchAll<Participant>().contains(ann));
        QVERIFY(!context()->hasChanges());
        QCOMPARE(m_exports.size(), 1);
        QCOMPARE(m_exports[0].answers, answers);
        QCOMPARE(m_exports[0].slot, slot);
        QCOMPARE(m_exports[0].participant, ann);

        QCOMPARE(handed.has_value(), withDevice);
        QCOMPARE(written.contains("skipped questionnaire sync"), !withDevice);
        if (withDevice) {
            QCOMPARE(handed->deviceId, 7);
            QCOMPARE(handed->slot, questionnaireSlot::rawValue(slot));
            QCOMPARE(handed->participantId, uppercaseUuidText(ann->id()));
            QCOMPARE(handed->participantCode, QString("S-01"));
            QCOMPARE(handed->participantName, QString("Ann"));
            QCOMPARE(handed->electrodeDistanceCm, 4.5);
            QCOMPARE(handed->isQ2, isQ2);
        }
        // Only a q2 with a device protects its move, before anything is sent.
        QCOMPARE(m_service->protectionCalls.size(), isQ2 && withDevice ? 1 : 0);
        if (isQ2 && withDevice) {
            QCOMPARE(m_service->protectedPhases.value(7), Phase::presentation);
        }
        QVERIFY(m_service->submission.calls.isEmpty());
        QVERIFY(m_service->questionnaireStatus.calls.isEmpty());
    }

    // The first attempt: one upload, one report by its result, and after q2 the move (and the
    // resend when the move went through) whatever the upload's result. Success needs both the
    // upload and the report.
    void firstAttempt_data() {
        QTest::addColumn<QuestionnaireSlot>("slot");
        QTest::addColumn<bool>("uploaded");
        QTest::addColumn<bool>("reportTaken");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<bool>("resent");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<int>("resends");
        QTest::addColumn<bool>("protectionStays");
        QTest::newRow("q1, all taken")
            << QuestionnaireSlot::q1 << true << true << true << true << true << 0 << false;
        QTest::newRow("q1, upload refused")
            << QuestionnaireSlot::q1 << false << true << true << true << false << 0 << false;
        QTest::newRow("q3, report refused")
            << QuestionnaireSlot::q3 << true << false << true << true << false << 0 << false;
        QTest::newRow("q2, all taken")
            << QuestionnaireSlot::q2 << true << true << true << true << true << 1 << true;
        QTest::newRow("q2, upload refused: the move still goes")
            << QuestionnaireSlot::q2 << false << true << true << true << false << 1 << true;
        QTest::newRow("q2, move refused: no resend")
            << QuestionnaireSlot::q2 << true << true << false << true << true << 0 << false;
        QTest::newRow("q2, resend refused")
            << QuestionnaireSlot::q2 << true << true << true << false << true << 1 << false;
        QTest::newRow("q2, nothing reaches Korvix")
            << QuestionnaireSlot::q2 << false << false << false << false << false << 0 << false;
    }
    void firstAttempt() {
        QFETCH(QuestionnaireSlot, slot);
        QFETCH(bool, uploaded);
        QFETCH(bool, reportTaken);
        QFETCH(bool, moved);
        QFETCH(bool, resent);
        QFETCH(bool, succeeded);
        QFETCH(int, resends);
        QFETCH(bool, protectionStays);
        m_service->submission.answer = uploaded;
        m_service->questionnaireStatus.answer = reportTaken;
        m_service->stageMove.answer = moved;
        m_service->wearerUpdate.answer.didSucceed = resent;
        Participant* ann = participant(7);
        ann->setParticipantCode(QString("  "));
        auto* answers = answerSet();
        auto handed = m_submission->finish(ann, answers, slot, false);
        QVERIFY(handed);
        auto run = startTask(m_submission->submit(*handed));
        QVERIFY(run->done);
        QCOMPARE(run->value.uploaded, uploaded);
        QCOMPARE(run->value.reported, reportTaken);
        QCOMPARE(run->value.succeeded(), succeeded);

        const QString slotText = questionnaireSlot::rawValue(slot);
        const auto& uploads = m_service->submission.calls;
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads[0].deviceId, 7);
        QCOMPARE(uploads[0].slot, slotText);
        QCOMPARE(uploads[0].participant.participantId, uppercaseUuidText(ann->id()));
        QCOMPARE(uploads[0].participant.participantName, QString("Ann"));
        QCOMPARE(uploads[0].answers, answers);
        QCOMPARE(uploads[0].status, QString("completed"));

        const auto& reports = m_service->questionnaireStatus.calls;
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports[0].state, QString(uploaded ? "submitted" : "failed"));
        // Present answers in the set's order, an empty text included.
        QCOMPARE(reports[0].answeredQuestionIds, (QStringList{"B", "A"}));
        QCOMPARE(reports[0].lastQuestionId, std::nullopt);
        QCOMPARE(reports[0].errorCode,
                 uploaded ? std::nullopt : std::optional<QString>("submit_rejected"));
        QCOMPARE(reports[0].errorMessage,
                 uploaded ? std::nullopt
                          : std::optional<QString>("Korvix rejected the questionnaire submission"));
        QCOMPARE(reports[0].sequence, 1);
        QCOMPARE(run->value.reportKey, "7-" + slotText);
        QCOMPARE(run->value.reportSequence, 1);

        const bool isQ2 = slot == QuestionnaireSlot::q2;
        QCOMPARE(m_service->stageMove.calls.size(), isQ2 ? 1 : 0);
        QCOMPARE(m_service->wearerUpdate.calls.size(), resends);
        QCOMPARE(run->value.moved, isQ2 ? std::optional<bool>(moved) : std::nullopt);
        if (isQ2) {
            const auto& move = m_service->stageMove.calls[0];
            QCOMPARE(move.to, Phase::presentation);
            // A blank code: the mover's id is the UUID text; the code goes as it is stored.
            QCOMPARE(move.participant->participantId, uppercaseUuidText(ann->id()));
            QCOMPARE(move.participant->participantCode, QString("  "));
            QCOMPARE(move.queuePosition, std::nullopt);
            QCOMPARE(m_service->protectedPhases.contains(7), protectionStays);
        }
        if (resends > 0) {
            const WearerUpdate& update = m_service->wearerUpdate.calls[0];
            QCOMPARE(update.deviceId, 7);
            QCOMPARE(update.participantCode, uppercaseUuidText(ann->id()));
            QCOMPARE(update.participantId, QString("  "));
            QCOMPARE(update.wearerName, QString("Ann"));
            QCOMPARE(update.stage, Phase::presentation);
            QCOMPARE(update.electrodeDistanceCm, 4.5f);
            QVERIFY(!update.queuePosition);
        }
    }

    // "Try again": the same upload (same set, same participant), a report with the next number,
    // and no second move or resend after q2.
    void retry_data() {
        QTest::addColumn<bool>("uploaded");
        QTest::addColumn<bool>("reportTaken");
        QTest::newRow("Korvix is back") << true << true;
        QTest::newRow("still refused") << false << true;
        QTest::newRow("the report still fails") << true << false;
    }
    void retry() {
        QFETCH(bool, uploaded);
        QFETCH(bool, reportTaken);
        m_service->submission.answer = false;
        m_service->questionnaireStatus.answer = false;
        m_service->stageMove.answer = true;
        m_service->wearerUpdate.answer.didSucceed = true;
        Participant* ann = participant(7);
        auto* answers = answerSet();
        auto handed = m_submission->finish(ann, answers, QuestionnaireSlot::q2, false);
        auto first = startTask(m_submission->submit(*handed));
        QVERIFY(first->done);
        QVERIFY(!first->value.succeeded());

        m_service->submission.answer = uploaded;
        m_service->questionnaireStatus.answer = reportTaken;
        auto second = startTask(m_submission->resubmit(*handed));
        QVERIFY(second->done);
        QCOMPARE(second->value.succeeded(), uploaded && reportTaken);
        QCOMPARE(second->value.moved, std::nullopt);
        const auto& uploads = m_service->submission.calls;
        QCOMPARE(uploads.size(), 2);
        QCOMPARE(uploads[1].answers, uploads[0].answers);
        QCOMPARE(uploads[1].participant, uploads[0].participant);
        QCOMPARE(uploads[1].slot, QString("q2"));
        const auto& reports = m_service->questionnaireStatus.calls;
        QCOMPARE(reports.size(), 2);
        QCOMPARE(reports[1].state, QString(uploaded ? "submitted" : "failed"));
        QCOMPARE(reports[1].sequence, 2);
        QCOMPARE(second->value.reportSequence, 2);
        QCOMPARE(m_service->stageMove.calls.size(), 1);
        QCOMPARE(m_service->wearerUpdate.calls.size(), 1);
    }

    // The move goes while the report is still on its way; the outcome waits for both.
    void theMoveDoesNotWaitForTheReport() {
        m_service->submission.answer = true;
        m_service->questionnaireStatus.holds = true;
        m_service->stageMove.answer = true;
        m_service->wearerUpdate.answer.didSucceed = true;
        auto handed =
            m_submission->finish(participant(7), answerSet(), QuestionnaireSlot::q2, false);
        auto run = startTask(m_submission->submit(*handed));
        QCOMPARE(m_service->questionnaireStatus.heldCount(), 1);
        QCOMPARE(m_service->stageMove.calls.size(), 1);
        QCOMPARE(m_service->wearerUpdate.calls.size(), 1);
        QVERIFY(!run->done);
        QVERIFY(m_service->questionnaireStatus.resume(true));
        QVERIFY(run->done);
        QVERIFY(run->value.succeeded());
    }

    // A participant deleted while the upload is out: no report, the upload's result decides.
    void participantGoneWhileUploading_data() {
        QTest::addColumn<bool>("uploaded");
        QTest::newRow("taken") << true;
        QTest::newRow("refused") << false;
    }
    void participantGoneWhileUploading() {
        QFETCH(bool, uploaded);
        m_service->submission.holds = true;
        Participant* ann = participant(7);
        auto handed = m_submission->finish(ann, answerSet(), QuestionnaireSlot::q1, false);
        auto run = startTask(m_submission->submit(*handed));
        context()->remove(ann);
        QVERIFY(m_service->submission.resume(uploaded));
        QVERIFY(run->done);
        QVERIFY(m_service->questionnaireStatus.calls.isEmpty());
        QVERIFY(run->value.reportKey.isEmpty());
        QCOMPARE(run->value.succeeded(), uploaded);
    }

    // Without a service the answers are still stored and exported, and nothing succeeds.
    void withoutAServiceNothingGoesOut() {
        m_submission->setKorvixService(nullptr);
        auto handed =
            m_submission->finish(participant(7), answerSet(), QuestionnaireSlot::q2, false);
        QVERIFY(handed);
        QCOMPARE(m_exports.size(), 1);
        auto first = startTask(m_submission->submit(*handed));
        auto again = startTask(m_submission->resubmit(*handed));
        QVERIFY(first->done && again->done);
        QVERIFY(!first->value.succeeded());
        QVERIFY(!again->value.succeeded());
        QVERIFY(m_service->protectionCalls.isEmpty());
        QVERIFY(m_service->submission.calls.isEmpty());
        QVERIFY(m_service->stageMove.calls.isEmpty());
    }

    // The runner may go away with its workflow while Korvix answers: the attempt still ends.
    void anAttemptOutlivesItsWorkflowObject() {
        m_service->submission.holds = true;
        m_service->stageMove.answer = true;
        m_service->wearerUpdate.answer.didSucceed = true;
        auto handed =
            m_submission->finish(participant(7), answerSet(), QuestionnaireSlot::q2, false);
        auto run = startTask(m_submission->submit(*handed));
        m_submission.reset();
        QVERIFY(m_service->submission.resume(true));
        QVERIFY(run->done);
        QVERIFY(run->value.succeeded());
        QCOMPARE(m_service->stageMove.calls.size(), 1);
        QCOMPARE(m_service->wearerUpdate.calls.size(), 1);
    }

    // The marks finishing saves with the link: not sent only when there is a device to send
    // with, export pending until the file is written (a failed write keeps it for the next
    // start).
    void finishingMarksTheSet_data() {
        QTest::addColumn<bool>("withDevice");
        QTest::addColumn<bool>("exportWrites");
        QTest::newRow("a device, the file written") << true << true;
        QTest::newRow("a device, the file not written") << true << false;
        QTest::newRow("no device, the file written") << false << true;
        QTest::newRow("no device, the file not written") << false << false;
    }
    void finishingMarksTheSet() {
        QFETCH(bool, withDevice);
        QFETCH(bool, exportWrites);
        m_exportWrites = exportWrites;
        Participant* ann = participant(withDevice ? std::optional<qint64>(7) : std::nullopt);
        auto* answers = answerSet();
        // What the store holds when the exporter runs: the link and both marks, saved.
        std::optional<bool> savedBeforeExport;
        m_submission->setExporter([&](const Answers* set, QuestionnaireSlot, const Participant*) {
            savedBeforeExport = !context()->hasChanges() && set->exportPending() &&
                                set->notSentToKorvix() == withDevice;
            return exportWrites;
        });
        m_submission->finish(ann, answers, QuestionnaireSlot::q1, false);
        QCOMPARE(savedBeforeExport, std::optional<bool>(true));
        QCOMPARE(answers->notSentToKorvix(), withDevice);
        QCOMPARE(answers->exportPending(), !exportWrites);
        QVERIFY(!context()->hasChanges());
        QCOMPARE(ann->unsentQuestionnaireSlots(),
                 withDevice ? QList<QuestionnaireSlot>{QuestionnaireSlot::q1}
                            : QList<QuestionnaireSlot>{});
    }

    // The not-sent mark goes, and is saved, only when an attempt succeeds: the upload taken and
    // its report too. The first attempt and a retry alike.
    void notSentUntilAnAttemptSucceeds_data() {
        QTest::addColumn<bool>("retry");
        QTest::addColumn<bool>("uploaded");
        QTest::addColumn<bool>("reportTaken");
        QTest::addColumn<bool>("withService");
        QTest::addColumn<bool>("sent");
        for (const bool retry : {false, true}) {
            const QByteArray attempt = retry ? "retry, " : "first attempt, ";
            QTest::newRow(attempt + "taken") << retry << true << true << true << true;
            QTest::newRow(attempt + "upload refused") << retry << false << true << true << false;
            QTest::newRow(attempt + "report failed") << retry << true << false << true << false;
            QTest::newRow(attempt + "service gone") << retry << true << true << false << false;
        }
    }
    void notSentUntilAnAttemptSucceeds() {
        QFETCH(bool, retry);
        QFETCH(bool, uploaded);
        QFETCH(bool, reportTaken);
        QFETCH(bool, withService);
        QFETCH(bool, sent);
        Participant* ann = participant(7);
        auto* answers = answerSet();
        auto handed = m_submission->finish(ann, answers, QuestionnaireSlot::q3, false);
        QVERIFY(handed);
        QSignalSpy unsentChanges(ann, &Participant::unsentQuestionnairesChanged);
        if (retry) {
            m_service->submission.answer = false;
            auto first = startTask(m_submission->submit(*handed));
            QVERIFY(first->done);
            QVERIFY(answers->notSentToKorvix());
        }
        m_service->submission.answer = uploaded;
        m_service->questionnaireStatus.answer = reportTaken;
        if (!withService) {
            m_submission->setKorvixService(nullptr);
        }
        auto run =
            startTask(retry ? m_submission->resubmit(*handed) : m_submission->submit(*handed));
        QVERIFY(run->done);
        QCOMPARE(run->value.succeeded(), sent);
        QCOMPARE(answers->notSentToKorvix(), !sent);
        QCOMPARE(ann->unsentQuestionnaireSlots().isEmpty(), sent);
        QCOMPARE(unsentChanges.size(), sent ? 1 : 0);
        QVERIFY(!context()->hasChanges());
    }

    // The sheet's send: the submission made again from the participant as stored now (its
    // current device), only for answers Korvix has not taken; sent as a retry (same upload, next
    // report number, no move), and the mark saved gone when it went through.
    void storedAnswersSentAgain() {
        m_service->submission.answer = false;
        Participant* ann = participant(7);
        auto* answers = answerSet();
        auto handed = m_submission->finish(ann, answers, QuestionnaireSlot::q2, false);
        auto first = startTask(m_submission->submit(*handed));
        QVERIFY(first->done);
        QCOMPARE(m_service->stageMove.calls.size(), 1);

        QVERIFY(!QuestionnaireSubmission::unsentSubmission(ann, QuestionnaireSlot::q1));
        QVERIFY(!QuestionnaireSubmission::unsentSubmission(ann, QuestionnaireSlot::q0));
        QVERIFY(!QuestionnaireSubmission::unsentSubmission(nullptr, QuestionnaireSlot::q2));
        ann->setDeviceID(std::nullopt);
        QVERIFY(!QuestionnaireSubmission::unsentSubmission(ann, QuestionnaireSlot::q2));
        ann->setDeviceID(9);
        ann->setName(QStringLiteral("Ann B"));
        const auto stored = QuestionnaireSubmission::unsentSubmission(ann, QuestionnaireSlot::q2);
        QVERIFY(stored);
        QCOMPARE(stored->deviceId, 9);
        QCOMPARE(stored->slot, QString("q2"));
        QCOMPARE(stored->participantId, uppercaseUuidText(ann->id()));
        QCOMPARE(stored->participantName, QString("Ann B"));
        QCOMPARE(stored->answers, answers);

        m_service->submission.answer = true;
        auto again = startTask(m_submission->resubmit(*stored));
        QVERIFY(again->done);
        QVERIFY(again->value.succeeded());
        const auto& uploads = m_service->submission.calls;
        QCOMPARE(uploads.size(), 2);
        QCOMPARE(uploads[1].deviceId, 9);
        QCOMPARE(uploads[1].answers, answers);
        QCOMPARE(uploads[1].participant.participantId, uploads[0].participant.participantId);
        QCOMPARE(m_service->questionnaireStatus.calls.last().sequence, 1);
        QCOMPARE(m_service->questionnaireStatus.calls.last().state, QString("submitted"));
        QCOMPARE(m_service->stageMove.calls.size(), 1);
        QVERIFY(!answers->notSentToKorvix());
        QVERIFY(!context()->hasChanges());
        // Sent: nothing left to send.
        QVERIFY(!QuestionnaireSubmission::unsentSubmission(ann, QuestionnaireSlot::q2));
    }

    // At the start: every linked q1 to q3 set whose export is pending is written, and the marks
    // of those written are saved gone; a write that fails keeps its mark for the next start.
    void pendingExportsWrittenAtTheStart() {
        Participant* ann = participant(7);
        Participant* bo = participant(std::nullopt);
        auto* q1 = answerSet();
        auto* q2 = answerSet();
        auto* done = answerSet();
        auto* intake = answerSet();
        ann->setQuestionnaire1(q1);
        ann->setQuestionnaire2(q2);
        bo->setQuestionnaire3(done);
        bo->setQuestionnaire0(intake);
        q1->setExportPending(true);
        q2->setExportPending(true);
        intake->setExportPending(true);
        QVERIFY(context()->save().ok());

        m_exportWrites = false;
        QCOMPARE(m_submission->writePendingExports(), 0);
        QCOMPARE(m_exports.size(), 2);
        QVERIFY(q1->exportPending() && q2->exportPending());

        m_exports.clear();
        m_exportWrites = true;
        QCOMPARE(m_submission->writePendingExports(), 2);
        QCOMPARE(m_exports.size(), 2);
        QCOMPARE(m_exports[0].answers, q1);
        QCOMPARE(m_exports[0].slot, QuestionnaireSlot::q1);
        QCOMPARE(m_exports[0].participant, ann);
        QCOMPARE(m_exports[1].answers, q2);
        QCOMPARE(m_exports[1].slot, QuestionnaireSlot::q2);
        QVERIFY(!q1->exportPending() && !q2->exportPending());
        QVERIFY(!context()->hasChanges());
        // The intake has no export; nothing is left to write.
        m_exports.clear();
        QCOMPARE(m_submission->writePendingExports(), 0);
        QVERIFY(m_exports.isEmpty());
    }

    void notSentText_data() {
        QTest::addColumn<QList<QuestionnaireSlot>>("questionnaires");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QList<QuestionnaireSlot>{} << "";
        QTest::newRow("one") << QList<QuestionnaireSlot>{QuestionnaireSlot::q2}
                             << "Questionnaire 2 not sent to Korvix";
        QTest::newRow("two") << QList<QuestionnaireSlot>{QuestionnaireSlot::q1,
                                                         QuestionnaireSlot::q3}
                             << "Questionnaires 1 and 3 not sent to Korvix";
        QTest::newRow("three") << QList<QuestionnaireSlot>{QuestionnaireSlot::q1,
                                                           QuestionnaireSlot::q2,
                                                           QuestionnaireSlot::q3}
                               << "Questionnaires 1, 2 and 3 not sent to Korvix";
    }
    void notSentText() {
        QFETCH(QList<QuestionnaireSlot>, questionnaires);
        QFETCH(QString, text);
        QCOMPARE(QuestionnaireSubmission::notSentText(questionnaires), text);
    }

private:
    ModelContext* context() { return &m_store->context(); }

    // Ann, in onboarding at queue position 3, stored unless `isNew`.
    Participant* participant(std::optional<qint64> deviceId, bool isNew = false) {
        auto* ann = new Participant(QUuid::createUuid(), QStringLiteral("Ann"), Participant::blue(),
                                    std::nullopt, isNew ? this : nullptr);
        ann->setDeviceID(deviceId);
        ann->setParticipantCode(QStringLiteral("S-01"));
        ann->setQueuePosition(3);
        ann->setElectrodeDistanceCm(4.5);
        if (!isNew) {
            context()->insert(ann);
            context()->save();
        }
        return ann;
    }

    // Rows B (answered), A (an empty text, present) and C (no answer), in that order.
    Answers* answerSet() {
        auto* answers = new Answers(
            QUuid::createUuid(),
            {new Answer("B", "B?", std::nullopt, std::nullopt, std::nullopt, QString("b")),
             new Answer("A", "A?", std::nullopt, std::nullopt, std::nullopt, QString()),
             new Answer("C", "C?", std::nullopt, std::nullopt, std::nullopt, std::nullopt)},
            this);
        return answers;
    }

    std::unique_ptr<StoreFixture> m_store;
    std::unique_ptr<KorvixServiceDouble> m_service;
    std::unique_ptr<QuestionnaireSubmission> m_submission;
    QList<Export> m_exports;
    // What the exporter answers: whether it wrote the file.
    bool m_exportWrites = true;
};

QTEST_GUILESS_MAIN(TestQuestionnaireSubmission)
#include "tst_questionnairesubmission.moc"
