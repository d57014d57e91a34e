// Questionnaire progress reports and answer uploads, and Korvix's questionnaire state of a
// participant.

#include "ControlTesting.h"
#include "StatusFixtures.h"
#include "store/Answer.h"
#include "store/Answers.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

// The status fetch path; aLookupWithoutADeviceFetchesNothing relies on it to show that no refresh
// went out.
const QString statusPath = QStringLiteral("/v1/control/status");
// The body posted here is compared as raw text in reportsProgress, so key order and the absence of
// spaces in the expected strings are part of the check.
const QString progressPath =
    korvixpath::deviceControlPath(7, QStringLiteral("questionnaire_status"));
const QString uploadPath = korvixpath::deviceControlPath(7, QStringLiteral("questionnaire"));
// A fixed id keeps the idempotency key predictable; the upload expects it in upper case inside
// that key.
const QUuid answersId = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));

// Builds an open question whose text is "Question <id>", with its two optional fields left empty.
// The result is handed straight into an Answers list.
Answer* answered(const QString& id, const QString& text) {
    return new Answer(id, QStringLiteral("Question ") + id, std::nullopt, std::nullopt,
                      QStringLiteral("Open"), text);
}

// Participant "P-7" on device 7 with the questionnaire records given, and a second participant
// on the same device who is someone else.
StatusFixture withQuestionnaires(std::optional<Json> questionnaire, std::optional<Json> progress,
                                 bool matching = true) {
    // The device carries a q3 questionnaire of its own, so a lookup that read the device record
    // instead of the participant's would show q3.
    StatusFixture status;
    status.devices = {
        DeviceFixture{.deviceId = 7, .questionnaire = Json::parse("{\"slot\":\"q3\"}")}};
    // This other wearer is listed first on the same device and carries q2. A lookup that took the
    // first participant on the device, rather than matching the wearer, would therefore report q2.
    ParticipantFixture other;
    other.deviceId = 7;
    other.wearer = WearerFixture{.wearerId = QStringLiteral("someone-else")};
    other.questionnaire = Json::parse("{\"slot\":\"q2\"}");
    ParticipantFixture participant;
    participant.deviceId = 7;
    // With matching false, no participant on device 7 has the id "P-7", so the lookup must find
    // nothing.
    participant.wearer =
        WearerFixture{.wearerId = matching ? QStringLiteral("P-7") : QStringLiteral("not-them")};
    participant.questionnaire = std::move(questionnaire);
    participant.questionnaireProgress = std::move(progress);
    // Every matching participant reports "submitted", which becomes the second half of summary().
    participant.questionnaireStatus = QuestionnaireStatusFixture{.state = "submitted"};
    status.participants = QList<ParticipantFixture>{other, participant};
    return status;
}

// "<slot of the record>/<state of the status>", "-" for what is absent.
QString summary(const ZubKorvixService::QuestionnaireState& state) {
    // The record and the status are each optional. A record without a slot shows "?", so a found
    // record slot q2 with a submitted status reads "q2/submitted", and nothing found reads "-/-".
    const auto& [record, status] = state;
    return (record ? record->slot.value_or(QStringLiteral("?")) : QStringLiteral("-")) + u'/' +
           (status ? questionnaireStatusState::rawValue(status->state) : QStringLiteral("-"));
}

} // namespace

// Needed so that QTest columns and QFETCH can carry these optional types.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<Json>)

class TestServiceQuestionnaires : public QObject {
    Q_OBJECT
private slots:
    // Each test function and each data row gets a fresh harness, so recorded requests and log
    // lines never carry over.
    void init() { h = std::make_unique<ServiceHarness>(); }
    void cleanup() { h.reset(); }

    void reportsProgress_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("answered");
        QTest::addColumn<std::optional<QString>>("lastQuestionId");
        QTest::addColumn<std::optional<QString>>("errorCode");
        QTest::addColumn<std::optional<QString>>("errorMessage");
        QTest::addColumn<QString>("expected");

        // Ends every expected body. The key "qstat-7-q2-ABC-3" matches the arguments 7, "q2",
        // "ABC" and 3 passed in reportsProgress, and the client block is whatever clientBlock()
        // yields.
        const QString tail = "\"idempotency_key\":\"qstat-7-q2-ABC-3\",\"source\":\"ipad_stage\","
                             "\"client\":" +
                             QString::fromStdString(clientBlock().dump()) + "}";
        // An empty answered list still goes out as an empty array, while absent optional fields
        // are left out of the body altogether.
        QTest::newRow("started, nothing answered yet")
            << "in_progress" << QStringList() << std::optional<QString>()
            << std::optional<QString>() << std::optional<QString>()
            << "{\"slot\":\"q2\",\"state\":\"in_progress\",\"answered_question_ids\":[]," + tail;
        QTest::newRow("failed with a code and its message")
            << "failed" << QStringList{"a1", "a2"} << std::optional<QString>("a2")
            << std::optional<QString>("questionnaire_back") << std::optional<QString>("Went back")
            << "{\"slot\":\"q2\",\"state\":\"failed\",\"answered_question_ids\":[\"a1\",\"a2\"],"
               "\"last_question_id\":\"a2\",\"error_code\":\"questionnaire_back\","
               "\"error_message\":\"Went back\"," +
                   tail;
        // The error message travels only with an error code: with a message but no code, neither
        // key appears.
        QTest::newRow("a message without a code is not sent")
            << "failed" << QStringList{"a1"} << std::optional<QString>() << std::optional<QString>()
            << std::optional<QString>("lost")
            << "{\"slot\":\"q2\",\"state\":\"failed\",\"answered_question_ids\":[\"a1\"]," + tail;
    }
    void reportsProgress() {
        QFETCH(QString, state);
        QFETCH(QStringList, answered);
        QFETCH(std::optional<QString>, lastQuestionId);
        QFETCH(std::optional<QString>, errorCode);
        QFETCH(std::optional<QString>, errorMessage);
        QFETCH(QString, expected);
        QVERIFY(h->startConnected());
        // Without acknowledged controls the send would not succeed, and sent->value would be
        // false.
        h->peer.setAcknowledgesControls(true);
        auto sent = startTask(h->service->sendQuestionnaireStatus(
            7, "q2", "ABC", state, answered, lastQuestionId, errorCode, errorMessage, 3));
        QTRY_VERIFY(sent->done);
        QVERIFY(sent->value);
        QCOMPARE(QString::fromUtf8(h->peer.requests(progressPath).first().body), expected);
    }

    void uploadsTheAnswersInIdOrder() {
        QVERIFY(h->startConnected());
        h->peer.setAcknowledgesControls(true);
        // The ids arrive out of order, and "c" holds only whitespace, to show both the sorting and
        // how a blank answer is sent.
        const Answers answers(answersId,
                              {answered("b", "two"), answered("a", "one"), answered("c", " "),
                               answered("a10", "ten"), answered("a2", "second")});
        auto sent = startTask(h->service->submitQuestionnaire(
            7, "q1", ParticipantReference{"P-7", {}, "Ada"}, answers, QStringLiteral("completed")));
        QTRY_VERIFY(sent->done);
        QVERIFY(sent->value);

        const Json body = lastBody(h->peer, uploadPath);
        // The top-level keys must come in this exact order. "status" is present because a status
        // string was given.
        QCOMPARE(keysOf(body), QStringList({"questionnaire", "questionnaire_id", "status", "client",
                                            "idempotency_key"}));
        QCOMPARE(body["questionnaire_id"], Json("q1"));
        QCOMPARE(body["status"], Json("completed"));
        QCOMPARE(body["client"], clientBlock());
        // The key is "q-", then the device, the questionnaire id, the participant id and the
        // answers id in upper case, joined by dashes.
        QCOMPARE(body["idempotency_key"], Json("q-7-q1-P-7-E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
        const Json& questionnaire = body["questionnaire"];
        QCOMPARE(questionnaire["participant_id"], Json("P-7"));
        QCOMPARE(questionnaire["participant_name"], Json("Ada"));
        QCOMPARE(questionnaire["slot"], Json("q1"));
        // Ids compare character by character: a, a10, a2, b, c.
        const QStringList order{"a", "a10", "a2", "b", "c"};
        // Entries are keyed q1 to q5 by their position in the sorted order, not by their ids, so
        // q3 must hold "a2".
        for (qsizetype i = 0; i < order.size(); ++i) {
            const Json& entry = questionnaire[QStringLiteral("q%1").arg(i + 1).toStdString()];
            QCOMPARE(entry["id"], Json(order[i].toStdString()));
        }
        // Eight keys are the three identity fields (participant_id, participant_name, slot) plus
        // five entries. The blank "c" still gets an entry, sorted last as q5.
        QCOMPARE(questionnaire.size(), std::size_t(8));
        // An unanswered question travels with a null answer.
        QVERIFY(questionnaire["q5"]["selected_text"].is_null());
    }

    void anEmptySetUploadsTheIdentityOnly() {
        QVERIFY(h->startConnected());
        h->peer.setAcknowledgesControls(true);
        // With no answers and no status, the body drops "status" and the questionnaire holds only
        // the identity fields.
        const Answers answers(answersId, {});
        auto sent = startTask(h->service->submitQuestionnaire(
            7, "q0", ParticipantReference{"P-7", {}, "Ada"}, answers, std::nullopt));
        QTRY_VERIFY(sent->done);
        const Json body = lastBody(h->peer, uploadPath);
        QCOMPARE(keysOf(body),
                 QStringList({"questionnaire", "questionnaire_id", "client", "idempotency_key"}));
        QCOMPARE(body["questionnaire"],
                 Json::parse("{\"participant_id\":\"P-7\",\"participant_name\":\"Ada\","
                             "\"slot\":\"q0\"}"));
    }

    // The acknowledgement is never turned on here: the upload gets a 500 reply with a JSON error
    // envelope.
    void anUploadRefusedWithAnEnvelopeNamesItsCode() {
        QVERIFY(h->startConnected());
        const QByteArray envelope = "{\"error\":\"submit_rejected\",\"message\":\"Duplicate\"}";
        h->peer.setReply(uploadPath, FakeReply::raw(500, envelope, "application/json"));
        const Answers answers(answersId, {answered("a", "one")});
        auto sent = startTask(h->service->submitQuestionnaire(
            7, "q3", ParticipantReference{"P-7", {}, "Ada"}, answers, QStringLiteral("completed")));
        QTRY_VERIFY(sent->done);
        QVERIFY(!sent->value);
        // The stored error must equal what KorvixError builds from the same status and body.
        QCOMPARE(h->service->lastSubmissionError(), KorvixError::fromHTTPResponse(500, envelope));
        // The log line takes its code from the envelope, hides the message as <private>, and
        // carries the X-Request-Id header the request was sent with.
        QCOMPARE(
            h->log.count(QStringLiteral("questionnaire submit FAILED request=%1 slot=q3 "
                                        "device=7 code=submit_rejected message=<private>")
                             .arg(QString::fromLatin1(
                                 h->peer.requests(uploadPath).first().header("X-Request-Id")))),
            1);
    }

    void findsKorvixsQuestionnaireState_data() {
        QTest::addColumn<std::optional<Json>>("questionnaire");
        QTest::addColumn<std::optional<Json>>("progress");
        QTest::addColumn<bool>("matching");
        QTest::addColumn<QString>("slot"); // of the record returned; empty: none

        const std::optional<Json> q1 = Json::parse("{\"slot\":\"q1\",\"status\":\"completed\"}");
        const std::optional<Json> q2 = Json::parse("{\"slot\":\"q2\",\"status\":\"in_progress\"}");
        // When both records exist, the progress record (q2) wins over the questionnaire (q1).
        QTest::newRow("the progress record first") << q1 << q2 << true << "q2";
        QTest::newRow("else the questionnaire") << q1 << std::optional<Json>() << true << "q1";
        QTest::newRow("neither") << std::optional<Json>() << std::optional<Json>() << true
                                 << QString();
        // With no matching wearer, both halves stay "-", and the other participant's q2 record is
        // never used.
        QTest::newRow("nobody on the device is the participant") << q1 << q2 << false << QString();
    }
    void findsKorvixsQuestionnaireState() {
        QFETCH(std::optional<Json>, questionnaire);
        QFETCH(std::optional<Json>, progress);
        QFETCH(bool, matching);
        QFETCH(QString, slot);
        // Before any status has been loaded, the cached lookup finds nothing.
        QCOMPARE(summary(h->service->questionnaireState(7, ParticipantReference{"P-7", {}, {}})),
                 "-/-");
        h->peer.setStatusDocument(withQuestionnaires(questionnaire, progress, matching).toJson());

        // The reference " p-7 " differs from "P-7" in case and surrounding spaces. The expected
        // results show that it must still match.
        auto refreshed = startTask(
            h->service->refreshQuestionnaireState(7, ParticipantReference{" p-7 ", {}, {}}));
        QTRY_VERIFY(refreshed->done);
        QCOMPARE(summary(refreshed->value),
                 (slot.isEmpty() ? "-" : slot) + "/" + (matching ? "submitted" : "-"));
        // The same from the status the refresh left behind.
        QCOMPARE(summary(h->service->questionnaireState(7, ParticipantReference{" p-7 ", {}, {}})),
                 summary(refreshed->value));
        // Without a device, nothing is found even though a status is now loaded.
        QCOMPARE(summary(h->service->questionnaireState(std::nullopt,
                                                        ParticipantReference{"P-7", {}, {}})),
                 "-/-");
    }

    void aLookupWithoutADeviceFetchesNothing() {
        auto none = startTask(h->service->refreshQuestionnaireState(
            std::nullopt, ParticipantReference{"P-7", {}, {}}));
        // QVERIFY rather than QTRY: with no device, the task is already done, without waiting on
        // the network.
        QVERIFY(none->done);
        QCOMPARE(summary(none->value), "-/-");
        ServiceHarness::settle();
        // After settling, no status fetch was made at all.
        QVERIFY(h->peer.requests(statusPath).isEmpty());
    }

    void aFailedRefreshFallsBackToTheCurrentStatus() {
        h->peer.setStatusDocument(
            withQuestionnaires(Json::parse("{\"slot\":\"q1\"}"), std::nullopt).toJson());
        auto first = startTask(
            h->service->refreshQuestionnaireState(7, ParticipantReference{"P-7", {}, {}}));
        QTRY_VERIFY(first->done);
        // The first refresh has stored a status; dropping the next reply makes the second refresh
        // fall back to that stored status.
        h->peer.setReply(statusPath, FakeReply::drop());
        auto second = startTask(
            h->service->refreshQuestionnaireState(7, ParticipantReference{"P-7", {}, {}}));
        QTRY_VERIFY(second->done);
        QCOMPARE(summary(second->value), "q1/submitted");
        QCOMPARE(summary(first->value), "q1/submitted");
        // The failed fetch is logged once, while its result still reads "q1/submitted".
        QCOMPARE(h->log.count("questionnaire state lookup failed"), 1);
    }

private:
    std::unique_ptr<ServiceHarness> h;
};

QTEST_GUILESS_MAIN(TestServiceQuestionnaires)
#include "tst_servicequestionnaires.moc"
