/*
 * Exercises the JSON decoding of the protocol records (wearer, questionnaire payload, status
 * projection, study-info readiness, recording status and presentation status) through decodeJson,
 * whose result reports ok() or an error() text. Test JSON is written with single quotes and passed
 * through jsonText. The tables use a null QString (absent) or -1 for a missing value, which
 * optionalText turns back into std::nullopt. Each record gets a defaults or reads-every-field test
 * plus a refusals table whose rows must all fail to decode. The questionnaire payload tests also
 * fix how a nested object picks one candidate and how preferredPayload ranks a list.
 */
#include "JsonText.h"
#include "protocol/KorvixPresentationStatus.h"
#include "protocol/KorvixQuestionnairePayload.h"
#include "protocol/KorvixQuestionnaireStatusProjection.h"
#include "protocol/KorvixRecordingStatus.h"
#include "protocol/KorvixStudyInfoReadiness.h"
#include "protocol/KorvixWearer.h"

#include <QtTest>

// Registered so that the enums can serve as test-table columns through QTest::addColumn.
Q_DECLARE_METATYPE(KorvixQuestionnaireStatusClass)
Q_DECLARE_METATYPE(KorvixQuestionnaireStatusState)

namespace {

// Optional text in a test table: a null QString stands for an absent value.
std::optional<QString> optionalText(const QString& text) {
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

// Turns an absent optional into a null QString so it can be compared with a literal; a present but
// empty text stays empty.
QString orNull(const std::optional<QString>& text) {
    return text.value_or(QString());
}

// The null QString that the tables use for an absent value. It differs from the literal "", which
// is present but empty.
const QString absent;

} // namespace

// Each private slot is one test. A slot with a matching _data slot runs once per table row and
// fetches its columns by name.
class TestRecords : public QObject {
    Q_OBJECT
private slots:
    // --- wearer ---

    void wearerDefaults() {
        // An empty object decodes. Every optional field is absent, and wearerName falls back to
        // the empty string rather than staying absent.
        const auto wearer = decodeJson<KorvixWearer>(jsonText("{}"));
        QVERIFY2(wearer.ok(), qPrintable(wearer.error()));
        QCOMPARE(wearer->wearerName, QString(""));
        QVERIFY(!wearer->wearerId && !wearer->profileImageDataUrl && !wearer->queuePosition);
        QVERIFY(!wearer->studyId && !wearer->participantUid && !wearer->electrodeDistanceCm);
        QVERIFY(!wearer->studyInfoReadiness && !wearer->metadata);

        // Explicit nulls are treated like missing members, both for the name and for the nested
        // objects.
        const auto nulls = decodeJson<KorvixWearer>(
            jsonText("{'wearer_name':null,'metadata':null,'study_info_readiness':null}"));
        QVERIFY2(nulls.ok(), qPrintable(nulls.error()));
        QCOMPARE(nulls->wearerName, QString(""));
        QVERIFY(!nulls->metadata && !nulls->studyInfoReadiness);
    }

    void wearerReadsEveryField() {
        // An unlisted member is ignored, even when it is null.
        const auto wearer = decodeJson<KorvixWearer>(
            jsonText("{'wearer_id':'w-9','wearer_name':'Ada L.','profile_image_data_url':"
                     "'data:image/png;base64,AAAA','queue_position':3,'study_id':'S-17',"
                     "'participant_uid':'u-1','electrode_distance_cm':17.3,"
                     "'study_info_readiness':{'data_complete':true},'metadata':{'code':'P17'},"
                     "'unlisted':null}"));
        QVERIFY2(wearer.ok(), qPrintable(wearer.error()));
        QCOMPARE(orNull(wearer->wearerId), QStringLiteral("w-9"));
        QCOMPARE(wearer->wearerName, QStringLiteral("Ada L."));
        QCOMPARE(orNull(wearer->profileImageDataUrl), QStringLiteral("data:image/png;base64,AAAA"));
        QCOMPARE(wearer->queuePosition, std::optional<qint64>(3));
        QCOMPARE(orNull(wearer->studyId), QStringLiteral("S-17"));
        QCOMPARE(orNull(wearer->participantUid), QStringLiteral("u-1"));
        QCOMPARE(wearer->electrodeDistanceCm, std::optional<double>(17.3));
        QVERIFY(wearer->studyInfoReadiness && wearer->studyInfoReadiness->dataComplete);
        // metadataValue looks a key up in the decoded metadata and yields nothing for a key that
        // is not there.
        QCOMPARE(wearer->metadataValue(u"code"), std::optional<QString>(QStringLiteral("P17")));
        QVERIFY(!wearer->metadataValue(u"emoji"));

        // A whole number is a valid distance.
        const auto whole = decodeJson<KorvixWearer>(jsonText("{'electrode_distance_cm':17}"));
        QVERIFY2(whole.ok(), qPrintable(whole.error()));
        QCOMPARE(whole->electrodeDistanceCm, std::optional<double>(17.0));
    }

    void wearerMetadataIsLenient() {
        // Metadata values are turned into text. Numbers and booleans get their JSON spelling, so
        // 17 carries no fraction and 2.5 keeps its decimals, and strings stay as they are. Null,
        // object and array values are dropped instead of failing the decode.
        const auto wearer = decodeJson<KorvixWearer>(
            jsonText("{'metadata':{'code':17,'consented':true,'left':false,'nested':{'a':1},"
                     "'gone':null,'list':[1,2],'emoji':'\\ud83d\\ude00','ratio':2.5,'empty':''}}"));
        QVERIFY2(wearer.ok(), qPrintable(wearer.error()));
        const KorvixWearer::Metadata expected{
            {QStringLiteral("code"), QStringLiteral("17")},
            {QStringLiteral("consented"), QStringLiteral("true")},
            {QStringLiteral("left"), QStringLiteral("false")},
            {QStringLiteral("emoji"), QString::fromUtf8("\xF0\x9F\x98\x80")},
            {QStringLiteral("ratio"), QStringLiteral("2.5")},
            {QStringLiteral("empty"), QString("")},
        };
        QCOMPARE(*wearer->metadata, expected); // document order, dropped entries gone

        // When every entry is dropped, the metadata is still present, but empty, rather than
        // absent.
        const auto none = decodeJson<KorvixWearer>(jsonText("{'metadata':{'a':null,'b':[]}}"));
        QVERIFY2(none.ok(), qPrintable(none.error()));
        QVERIFY(none->metadata && none->metadata->isEmpty()); // present, but empty
    }

    // Every row must fail. The root and metadata must be objects, and each typed field must carry
    // its JSON type. queue_position must be a whole number, and electrode_distance_cm must be
    // numeric, not text.
    void wearerRefusals_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not an object") << jsonText("'Ada'");
        QTest::newRow("metadata a string") << jsonText("{'metadata':'code=17'}");
        QTest::newRow("metadata a list") << jsonText("{'metadata':[['code','17']]}");
        QTest::newRow("metadata a number") << jsonText("{'metadata':17}");
        QTest::newRow("name a number") << jsonText("{'wearer_name':17}");
        QTest::newRow("id a number") << jsonText("{'wearer_id':17}");
        QTest::newRow("queue position text") << jsonText("{'queue_position':'3'}");
        QTest::newRow("queue position fraction") << jsonText("{'queue_position':3.5}");
        QTest::newRow("distance text") << jsonText("{'electrode_distance_cm':'17.3'}");
        QTest::newRow("readiness a list") << jsonText("{'study_info_readiness':[]}");
        // A type error inside the nested readiness object fails the whole wearer.
        QTest::newRow("readiness with bad member")
            << jsonText("{'study_info_readiness':{'missing_fields':'email'}}");
        QTest::newRow("image a bool") << jsonText("{'profile_image_data_url':false}");
    }
    void wearerRefusals() {
        QFETCH(QByteArray, json);
        const auto wearer = decodeJson<KorvixWearer>(json);
        QVERIFY(!wearer.ok());
        // A refusal also carries a non-empty error message.
        QVERIFY(!wearer.error().isEmpty());
    }

    // --- questionnaire status words ---

    void statusClasses_data() {
        QTest::addColumn<QString>("word"); // null: absent
        QTest::addColumn<KorvixQuestionnaireStatusClass>("expected");
        const auto inProgress = KorvixQuestionnaireStatusClass::inProgress;
        const auto completed = KorvixQuestionnaireStatusClass::completed;
        const auto other = KorvixQuestionnaireStatusClass::other;
        // Each accepted synonym gets its own row, named after the word itself.
        for (const char* word : {"in_progress", "in-progress", "started", "open", "busy"}) {
            QTest::newRow(word) << QString::fromLatin1(word) << inProgress;
        }
        for (const char* word : {"completed", "complete", "done", "finished"}) {
            QTest::newRow(word) << QString::fromLatin1(word) << completed;
        }
        // Classification trims surrounding whitespace and ignores case. An inner space is not read
        // as an underscore, so "in progress" classes as other.
        QTest::newRow("padded mixed case") << " In_Progress \n" << inProgress;
        QTest::newRow("capitals") << "BUSY" << inProgress;
        QTest::newRow("tabbed Done") << "\tDone" << completed;
        QTest::newRow("space inside") << "in progress" << other;
        QTest::newRow("submitted") << "submitted" << other;
        QTest::newRow("failed") << "failed" << other;
        // Empty, blank and absent words all fall to other.
        QTest::newRow("empty") << "" << other;
        QTest::newRow("blank") << "  " << other;
        QTest::newRow("absent") << absent << other;
    }
    void statusClasses() {
        QFETCH(QString, word);
        QFETCH(KorvixQuestionnaireStatusClass, expected);
        // optionalText turns the null absent row into std::nullopt, so that case really passes no
        // word at all.
        QCOMPARE(normalizedQuestionnaireStatus(optionalText(word)), expected);
    }

    void isCompleted_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<qint64>("completedAt"); // -1: absent
        QTest::addColumn<bool>("completed");
        // An in-progress status never counts as completed, even with an instant, while a completed
        // word counts even without one. Any other status, absent included, counts only when
        // completedAtMs is set, and 0 counts as set.
        QTest::newRow("open with instant") << "open" << qint64(5) << false;
        QTest::newRow("in progress with instant") << "in_progress" << qint64(5) << false;
        QTest::newRow("absent with instant") << absent << qint64(5) << true;
        QTest::newRow("absent without") << absent << qint64(-1) << false;
        QTest::newRow("done without instant") << "done" << qint64(-1) << true;
        QTest::newRow("Finished without instant") << " Finished" << qint64(-1) << true;
        QTest::newRow("failed with instant") << "failed" << qint64(0) << true;
        QTest::newRow("failed without") << "failed" << qint64(-1) << false;
    }
    void isCompleted() {
        QFETCH(QString, status);
        QFETCH(qint64, completedAt);
        QFETCH(bool, completed);
        KorvixQuestionnairePayload payload;
        payload.status = optionalText(status);
        // -1 leaves completedAtMs unset; 0 is stored as a real instant.
        if (completedAt >= 0) {
            payload.completedAtMs = completedAt;
        }
        QCOMPARE(payload.isCompleted(), completed);
    }

    void participantIdentity_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("identity");
        // An identity needs a participant id or name that is non-blank after trimming. An
        // all-whitespace id gives none, while a padded id such as " 7 " still counts.
        QTest::newRow("none") << absent << absent << false;
        QTest::newRow("id") << "P17" << absent << true;
        QTest::newRow("name") << absent << "Ada" << true;
        QTest::newRow("blank id, name") << " \n"
                                        << "Ada" << true;
        QTest::newRow("both blank") << "\t"
                                    << "" << false;
        QTest::newRow("padded id") << " 7 " << absent << true;
    }
    void participantIdentity() {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(bool, identity);
        KorvixQuestionnairePayload payload;
        payload.participantId = optionalText(id);
        payload.participantName = optionalText(name);
        QCOMPARE(payload.hasParticipantIdentity(), identity);
    }

    // --- questionnaire payload ---

    // The payload read from `json`; `slot`, `id`, `status` (null: absent) and `time` (its
    // completion instant, -1: absent) describe the expected result.
    void payload_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("status");
        QTest::addColumn<qint64>("time");

        // Flat form.
        QTest::newRow("flat: id only") << jsonText("{'questionnaire_id':'q2'}") << "q2"
                                       << "q2" << absent << qint64(-1);
        QTest::newRow("flat: slot only") << jsonText("{'slot':'session1'}") << "session1"
                                         << "session1" << absent << qint64(-1);
        QTest::newRow("flat: status only") << jsonText("{'status':'open','completed_at_ms':9}")
                                           << absent << absent << "open" << qint64(9);
        // When both are given, each is kept as it stands, even if they differ.
        QTest::newRow("flat: slot and id kept apart")
            << jsonText("{'slot':'q1','questionnaire_id':'phq-9'}") << "q1"
            << "phq-9" << absent << qint64(-1);
        // A null slot counts as missing, so it is filled from the id; a null status stays absent.
        QTest::newRow("flat: null slot, id present")
            << jsonText("{'slot':null,'questionnaire_id':'q3','status':null}") << "q3"
            << "q3" << absent << qint64(-1);
        // The rows show that a flat member such as status keeps the flat form, so an object-valued
        // member like q3 is not read as a candidate here.
        QTest::newRow("flat: nested-looking member ignored")
            << jsonText("{'status':'done','q3':{'status':'open'}}") << absent << absent << "done"
            << qint64(-1);

        // Nested form.
        QTest::newRow("empty object") << jsonText("{}") << absent << absent << absent << qint64(-1);
        // Candidates are ranked by status class first (in progress, then completed, then other),
        // then by slot rank, then by time. On a full tie the earlier one is kept. Both candidates
        // here are completed, so q2 outranks q1 despite completing at 50 against 100.
        QTest::newRow("slot rank beats time")
            << jsonText("{'q1':{'status':'completed','completed_at_ms':100},"
                        "'q2':{'status':'completed','completed_at_ms':50}}")
            << "q2"
            << "q2"
            << "completed" << qint64(50);
        // The in-progress q2 beats the done q3, because status class outranks slot.
        QTest::newRow("in progress beats completed")
            << jsonText("{'q2':{'status':'in_progress'},'q3':{'status':'done'}}") << "q2"
            << "q2"
            << "in_progress" << qint64(-1);
        // session1 and q1 read as the same slot, so the later completion, 20 against 10, wins.
        QTest::newRow("equal rank, later time")
            << jsonText("{'session1':{'status':'completed','completed_at_ms':10},"
                        "'q1':{'status':'completed','completed_at_ms':20}}")
            << "q1"
            << "q1"
            << "completed" << qint64(20);
        // A full tie in rank and time keeps the candidate that comes first in document order.
        QTest::newRow("equal rank and time, first stays")
            << jsonText("{'session1':{'status':'completed','completed_at_ms':10},"
                        "'q1':{'status':'completed','completed_at_ms':10}}")
            << "session1"
            << "session1"
            << "completed" << qint64(10);
        // Text members and nulls yield no candidates, so every field stays absent.
        QTest::newRow("only text and nulls")
            << jsonText("{'slot':null,'questionnaire_id':null,'status':null,'note':'x','a':null}")
            << absent << absent << absent << qint64(-1);
        // A candidate that cannot be read is skipped without failing the whole payload. Here that
        // is q3 with a text instant, and also q2, q1 and x, which are not objects. That leaves q0
        // as the only readable candidate.
        QTest::newRow("unreadable candidates skipped")
            << jsonText("{'q3':{'status':'done','completed_at_ms':'late'},'q2':[1],'q1':7,"
                        "'q0':{'status':'done'},'x':true}")
            << "q0"
            << "q0"
            << "done" << qint64(-1);
        // A candidate with neither slot nor id of its own takes its member key for both.
        QTest::newRow("key fills a missing slot and id")
            << jsonText("{'intake':{'status':'open'}}") << "intake"
            << "intake"
            << "open" << qint64(-1);
        // A candidate's own slot or id wins over the member key, and the missing one is copied
        // from the present one.
        QTest::newRow("own slot kept, id follows it") << jsonText("{'x':{'slot':'q3'}}") << "q3"
                                                      << "q3" << absent << qint64(-1);
        QTest::newRow("own id kept, slot follows it")
            << jsonText("{'x':{'questionnaire_id':'q3','status':'open'}}") << "q3"
            << "q3"
            << "open" << qint64(-1);
        // An empty inner object still counts as a candidate, named by its key.
        QTest::newRow("empty inner object still a candidate") << jsonText("{'q1':{}}") << "q1"
                                                              << "q1" << absent << qint64(-1);
        // Candidates one level further down are found: the in-progress q2 inside outer beats the
        // done q1.
        QTest::newRow("nested twice")
            << jsonText("{'outer':{'q1':{'status':'done','completed_at_ms':4},"
                        "'q2':{'status':'open'}}}")
            << "q2"
            << "q2"
            << "open" << qint64(-1);
        // In the nested form, the top-level completed_at_ms is not carried onto the chosen
        // candidate, which has no instant of its own.
        QTest::newRow("outer identity not read")
            << jsonText("{'participant_id':'P1','completed_at_ms':3,'q1':{'status':'done'}}")
            << "q1"
            << "q1"
            << "done" << qint64(-1);
    }
    void payload() {
        QFETCH(QByteArray, json);
        QFETCH(QString, slot);
        QFETCH(QString, id);
        QFETCH(QString, status);
        QFETCH(qint64, time);
        const auto payload = decodeJson<KorvixQuestionnairePayload>(json);
        QVERIFY2(payload.ok(), qPrintable(payload.error()));
        // Each expected column becomes an optional again, so an absent row demands std::nullopt,
        // not an empty string.
        QCOMPARE(payload->slot, optionalText(slot));
        QCOMPARE(payload->questionnaireId, optionalText(id));
        QCOMPARE(payload->status, optionalText(status));
        QCOMPARE(payload->completedAtMs, time >= 0 ? std::optional<qint64>(time) : std::nullopt);
    }

    void flatPayloadReadsEveryField() {
        const auto payload = decodeJson<KorvixQuestionnairePayload>(
            jsonText("{'slot':'q1','questionnaire_id':'q1','status':'done','participant_id':'P17',"
                     "'participant_name':'Ada','started_at_ms':1,'updated_at_ms':2,"
                     "'completed_at_ms':3}"));
        QVERIFY2(payload.ok(), qPrintable(payload.error()));
        QCOMPARE(orNull(payload->participantId), QStringLiteral("P17"));
        QCOMPARE(orNull(payload->participantName), QStringLiteral("Ada"));
        QCOMPARE(payload->startedAtMs, std::optional<qint64>(1));
        QCOMPARE(payload->updatedAtMs, std::optional<qint64>(2));
        QCOMPARE(payload->completedAtMs, std::optional<qint64>(3));
        // done classes as completed and P17 supplies an identity, so both checks hold.
        QVERIFY(payload->isCompleted());
        QVERIFY(payload->hasParticipantIdentity());

        // In the nested form the chosen candidate keeps its own identity.
        const auto nested = decodeJson<KorvixQuestionnairePayload>(
            jsonText("{'q2':{'status':'open','participant_name':'Bo','started_at_ms':8}}"));
        QVERIFY2(nested.ok(), qPrintable(nested.error()));
        QCOMPARE(orNull(nested->participantName), QStringLiteral("Bo"));
        QCOMPARE(nested->startedAtMs, std::optional<qint64>(8));
    }

    // In the flat form a type error fails the whole decode, unlike a bad nested candidate, which
    // is only skipped. The root must be an object, JSON null is refused, and instants must be
    // whole numbers.
    void payloadRefusals_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("a string") << jsonText("'q1'");
        QTest::newRow("a list") << jsonText("[{'slot':'q1'}]");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("slot a number") << jsonText("{'slot':1}");
        // An id of the wrong type fails even though the slot alone would have been enough.
        QTest::newRow("id a number, slot fine") << jsonText("{'slot':'q1','questionnaire_id':1}");
        QTest::newRow("status a bool") << jsonText("{'status':true}");
        QTest::newRow("flat: participant id a number")
            << jsonText("{'slot':'q1','participant_id':17}");
        QTest::newRow("flat: name a list") << jsonText("{'status':'open','participant_name':[]}");
        QTest::newRow("flat: instant text") << jsonText("{'slot':'q1','started_at_ms':'1'}");
        QTest::newRow("flat: instant fraction") << jsonText("{'slot':'q1','updated_at_ms':1.5}");
        QTest::newRow("flat: instant a bool") << jsonText("{'slot':'q1','completed_at_ms':true}");
    }
    void payloadRefusals() {
        QFETCH(QByteArray, json);
        QVERIFY(!decodeJson<KorvixQuestionnairePayload>(json).ok());
    }

    // Candidates are flat records tagged by "participant_id" with their index; `chosen` is the
    // index preferredPayload picks, -1 for none.
    void preferredPayload_data() {
        QTest::addColumn<QByteArray>("candidates");
        QTest::addColumn<int>("chosen");
        // An empty list yields no choice.
        QTest::newRow("none") << QByteArray("[]") << -1;
        QTest::newRow("single") << jsonText("[{'participant_id':'0','slot':'x'}]") << 0;
        // In progress outranks completed whatever the slot.
        QTest::newRow("in progress beats higher completed")
            << jsonText("[{'participant_id':'0','slot':'q3','status':'done'},"
                        "{'participant_id':'1','slot':'q1','status':'open'}]")
            << 1;
        QTest::newRow("completed beats other")
            << jsonText("[{'participant_id':'0','slot':'q3','status':'submitted'},"
                        "{'participant_id':'1','slot':'q1','status':'finished'},"
                        "{'participant_id':'2','slot':'q2'}]")
            << 1;
        // With no candidate in progress or completed, slot rank alone decides, so q3 wins.
        QTest::newRow("all other: rank decides")
            << jsonText("[{'participant_id':'0','slot':'q2','status':'failed'},"
                        "{'participant_id':'1','slot':'q3'},"
                        "{'participant_id':'2','slot':'q1','status':'failed'}]")
            << 1;
        QTest::newRow("rank over time")
            << jsonText("[{'participant_id':'0','slot':'q1','status':'done','completed_at_ms':99},"
                        "{'participant_id':'1','slot':'q2','status':'done','completed_at_ms':1}]")
            << 1;
        // A slot that cannot be read ranks below q0. intake reads as slot 0, so it beats intro
        // even though intro has an instant of 99.
        QTest::newRow("unknown slot ranks below q0")
            << jsonText("[{'participant_id':'0','slot':'intro','completed_at_ms':99},"
                        "{'participant_id':'1','slot':'intake'}]")
            << 1;
        // Rank comes from questionnaire_id when one is present. phq reads as no slot, so this
        // candidate loses to q1 even though its slot is q3.
        QTest::newRow("id ranks before slot")
            << jsonText("[{'participant_id':'0','slot':'q3','questionnaire_id':'phq'},"
                        "{'participant_id':'1','slot':'q1'}]")
            << 1;
        // q1 and Session 1 read as the same slot, so the later update, 6 against 5, wins.
        QTest::newRow("equal rank, later time")
            << jsonText("[{'participant_id':'0','slot':'q1','updated_at_ms':5},"
                        "{'participant_id':'1','slot':'Session 1','updated_at_ms':6}]")
            << 1;
        QTest::newRow("equal rank and time: first")
            << jsonText("[{'participant_id':'0','slot':'q1','updated_at_ms':6},"
                        "{'participant_id':'1','slot':'q1','updated_at_ms':6}]")
            << 0;
        // The time compared is the first present of completed, updated and started. The first
        // candidate's time is therefore 3, not 100, and it loses to the second's 4.
        QTest::newRow("completion instant before update")
            << jsonText("[{'participant_id':'0','slot':'q1','completed_at_ms':3,"
                        "'updated_at_ms':100},"
                        "{'participant_id':'1','slot':'q1','updated_at_ms':4}]")
            << 1;
        // In the same way, updated_at_ms takes precedence over started_at_ms, giving 3 against 4.
        QTest::newRow("update before start")
            << jsonText("[{'participant_id':'0','slot':'q1','updated_at_ms':3,'started_at_ms':50},"
                        "{'participant_id':'1','slot':'q1','started_at_ms':4}]")
            << 1;
        // A candidate with no instant counts as time zero, which beats the other's start of -5.
        QTest::newRow("no time counts as zero")
            << jsonText("[{'participant_id':'0','slot':'q1','started_at_ms':-5},"
                        "{'participant_id':'1','slot':'q1'}]")
            << 1;
        // Once any candidate is in progress, only those compete: busy q0 and started q1, of which
        // q1 ranks higher. The done q3 and the q3 with an unrecognised status drop out.
        QTest::newRow("later in-progress candidates only")
            << jsonText("[{'participant_id':'0','slot':'q3','status':'done'},"
                        "{'participant_id':'1','slot':'q0','status':'busy'},"
                        "{'participant_id':'2','slot':'q3','status':'other'},"
                        "{'participant_id':'3','slot':'q1','status':'started'}]")
            << 3;
    }
    void preferredPayload() {
        QFETCH(QByteArray, candidates);
        QFETCH(int, chosen);
        // Decodes the whole JSON array into a list of payloads at once.
        const auto list = decodeJson<QList<KorvixQuestionnairePayload>>(candidates);
        QVERIFY2(list.ok(), qPrintable(list.error()));
        const auto best = KorvixQuestionnairePayload::preferredPayload(*list);
        QCOMPARE(best.has_value(), chosen >= 0);
        if (best) {
            // participant_id holds each candidate's index as text, which identifies the one that
            // was picked.
            QCOMPARE(orNull(best->participantId), QString::number(chosen));
        }
    }

    // --- questionnaire status projection ---

    void projectionStates_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<KorvixQuestionnaireStatusState>("state");
        // Unlike the questionnaire status words, state is read strictly. Only the exact lowercase
        // in_progress, submitted and failed decode, and any other word, capital, padding or dash
        // fails the whole record.
        QTest::newRow("in_progress")
            << "in_progress" << true << KorvixQuestionnaireStatusState::inProgress;
        QTest::newRow("submitted")
            << "submitted" << true << KorvixQuestionnaireStatusState::submitted;
        QTest::newRow("failed") << "failed" << true << KorvixQuestionnaireStatusState::failed;
        // Failing rows never read the state column, so a default value fills it.
        QTest::newRow("completed") << "completed" << false << KorvixQuestionnaireStatusState{};
        QTest::newRow("capitals") << "Submitted" << false << KorvixQuestionnaireStatusState{};
        QTest::newRow("padded") << " failed" << false << KorvixQuestionnaireStatusState{};
        QTest::newRow("dash") << "in-progress" << false << KorvixQuestionnaireStatusState{};
        QTest::newRow("empty") << "" << false << KorvixQuestionnaireStatusState{};
    }
    void projectionStates() {
        QFETCH(QString, word);
        QFETCH(bool, reads);
        QFETCH(KorvixQuestionnaireStatusState, state);
        // The word is spliced in raw, and every other required member is filled, so only state
        // decides the outcome.
        const QByteArray json = "{\"state\":\"" + word.toUtf8() +
                                "\",\"slot\":\"q1\",\"answered_question_ids\":[],\"ts_ms\":1}";
        const auto projection = decodeJson<KorvixQuestionnaireStatusProjection>(json);
        QCOMPARE(projection.ok(), reads);
        if (reads) {
            QCOMPARE(projection->state, state);
        }
    }

    void projectionFields() {
        const auto projection = decodeJson<KorvixQuestionnaireStatusProjection>(
            jsonText("{'state':'submitted','slot':'q2','answered_question_ids':['a','c'],"
                     "'last_question_id':'c','ts_ms':1700000000000}"));
        QVERIFY2(projection.ok(), qPrintable(projection.error()));
        QCOMPARE(projection->slot, QStringLiteral("q2"));
        QCOMPARE(projection->answeredQuestionIds,
                 QStringList({QStringLiteral("a"), QStringLiteral("c")}));
        QCOMPARE(orNull(projection->lastQuestionId), QStringLiteral("c"));
        // A ts_ms value beyond the 32-bit range must survive intact as qint64.
        QCOMPARE(projection->tsMs, qint64(1700000000000));

        // A null last_question_id is absent, and an empty id list is accepted.
        const auto bare = decodeJson<KorvixQuestionnaireStatusProjection>(
            jsonText("{'state':'failed','slot':'q2','answered_question_ids':[],"
                     "'last_question_id':null,'ts_ms':0}"));
        QVERIFY2(bare.ok(), qPrintable(bare.error()));
        QVERIFY(!bare->lastQuestionId);
        QVERIFY(bare->answeredQuestionIds.isEmpty());
    }

    void projectionRefusals_data() {
        QTest::addColumn<QByteArray>("json");
        // rest supplies the other required members, so the first three rows differ only in state.
        const char* rest = ",'slot':'q1','answered_question_ids':[],'ts_ms':1}";
        // The leading 'x' member keeps the object well-formed while state is left out.
        QTest::newRow("state missing") << jsonText("{'x':0") + jsonText(rest);
        QTest::newRow("state null") << jsonText("{'state':null") + jsonText(rest);
        QTest::newRow("state a number") << jsonText("{'state':1") + jsonText(rest);
        // slot, answered_question_ids and ts_ms are required. The ids must all be strings and
        // ts_ms a whole number, and last_question_id is optional but cannot be a number.
        QTest::newRow("slot missing")
            << jsonText("{'state':'failed','answered_question_ids':[],'ts_ms':1}");
        QTest::newRow("ids missing") << jsonText("{'state':'failed','slot':'q1','ts_ms':1}");
        QTest::newRow("ids with a number")
            << jsonText("{'state':'failed','slot':'q1','answered_question_ids':['a',2],"
                        "'ts_ms':1}");
        QTest::newRow("ids a string")
            << jsonText("{'state':'failed','slot':'q1','answered_question_ids':'a','ts_ms':1}");
        QTest::newRow("ts missing")
            << jsonText("{'state':'failed','slot':'q1','answered_question_ids':[]}");
        QTest::newRow("ts fraction")
            << jsonText("{'state':'failed','slot':'q1','answered_question_ids':[],'ts_ms':1.5}");
        QTest::newRow("last question a number")
            << jsonText("{'state':'failed','slot':'q1','answered_question_ids':[],'ts_ms':1,"
                        "'last_question_id':3}");
    }
    void projectionRefusals() {
        QFETCH(QByteArray, json);
        QVERIFY(!decodeJson<KorvixQuestionnaireStatusProjection>(json).ok());
    }

    // --- study-info readiness ---

    void readinessDefaults_data() {
        // An empty object and an object of nulls must decode to the same defaults.
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("empty object") << jsonText("{}");
        QTest::newRow("all null") << jsonText(
            "{'data_complete':null,'missing_fields':null,'provisioning_status':null,"
            "'can_start_recording':null,'blocking_reason':null,'blocking_message':null,"
            "'device_id':null,'verified_at_ms':null,'last_error_code':null,"
            "'last_error_message':null}");
    }
    void readinessDefaults() {
        QFETCH(QByteArray, json);
        const auto r = decodeJson<KorvixStudyInfoReadiness>(json);
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QVERIFY(!r->dataComplete);
        QVERIFY(r->missingFields.isEmpty());
        // provisioningStatus falls back to unknown, which labels as pending.
        QCOMPARE(r->provisioningStatus, QStringLiteral("unknown"));
        QVERIFY(!r->canStartRecording);
        QVERIFY(!r->blockingReason && !r->blockingMessage && !r->deviceId && !r->verifiedAtMs);
        QVERIFY(!r->lastErrorCode && !r->lastErrorMessage);
        QCOMPARE(r->statusLabel(), QStringLiteral("Verification pending"));
    }

    void readinessReadsEveryField() {
        const auto r = decodeJson<KorvixStudyInfoReadiness>(
            jsonText("{'data_complete':true,'missing_fields':['email','dob'],"
                     "'provisioning_status':'failed','can_start_recording':false,"
                     "'blocking_reason':'proof_failed','blocking_message':'Re-send the info',"
                     "'device_id':12,'verified_at_ms':99,'last_error_code':'E42',"
                     "'last_error_message':'timeout'}"));
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QVERIFY(r->dataComplete);
        QCOMPARE(r->missingFields, QStringList({QStringLiteral("email"), QStringLiteral("dob")}));
        QCOMPARE(r->provisioningStatus, QStringLiteral("failed"));
        QCOMPARE(orNull(r->blockingReason), QStringLiteral("proof_failed"));
        QCOMPARE(orNull(r->blockingMessage), QStringLiteral("Re-send the info"));
        QCOMPARE(r->deviceId, std::optional<qint64>(12));
        QCOMPARE(r->verifiedAtMs, std::optional<qint64>(99));
        QCOMPARE(orNull(r->lastErrorCode), QStringLiteral("E42"));
        QCOMPARE(orNull(r->lastErrorMessage), QStringLiteral("timeout"));
    }

    void readinessRefusals_data() {
        QTest::addColumn<QByteArray>("json");
        // Every typed member is checked. missing_fields must hold strings only, with no null
        // entries, and device_id and verified_at_ms must be whole numbers.
        QTest::newRow("not an object") << jsonText("['verified']");
        QTest::newRow("data_complete text") << jsonText("{'data_complete':'true'}");
        QTest::newRow("missing_fields text") << jsonText("{'missing_fields':'email'}");
        QTest::newRow("missing_fields with null") << jsonText("{'missing_fields':['a',null]}");
        QTest::newRow("status a number") << jsonText("{'provisioning_status':3}");
        QTest::newRow("can_start a number") << jsonText("{'can_start_recording':1}");
        QTest::newRow("device_id text") << jsonText("{'device_id':'12'}");
        QTest::newRow("verified_at fraction") << jsonText("{'verified_at_ms':0.5}");
        QTest::newRow("error code a number") << jsonText("{'last_error_code':42}");
    }
    void readinessRefusals() {
        QFETCH(QByteArray, json);
        QVERIFY(!decodeJson<KorvixStudyInfoReadiness>(json).ok());
    }

    // statusLabel matches provisioningStatus exactly, lowercase and unpadded, and anything
    // unmatched shows the pending label. Of the known words, the table shows only verified
    // splitting on canStartRecording.
    void statusLabel_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("canStart");
        QTest::addColumn<QString>("label");
        QTest::newRow("verified, can start") << "verified" << true << "Verified";
        QTest::newRow("verified, cannot start") << "verified" << false << "Verified proof is stale";
        QTest::newRow("ready_to_send") << "ready_to_send" << false << "Waiting for Korvix to send";
        QTest::newRow("sending") << "sending" << true << "Sending to device";
        QTest::newRow("failed") << "failed" << false << "Verification failed";
        QTest::newRow("stale") << "stale" << true << "Verification needs updating";
        QTest::newRow("incomplete") << "incomplete" << false << "Study Info incomplete";
        QTest::newRow("complete_unassigned")
            << "complete_unassigned" << false << "No device assigned";
        QTest::newRow("unknown") << "unknown" << true << "Verification pending";
        QTest::newRow("capital V") << "Verified" << true << "Verification pending";
        QTest::newRow("padded") << " verified" << true << "Verification pending";
        QTest::newRow("empty") << "" << false << "Verification pending";
    }
    void statusLabel() {
        QFETCH(QString, status);
        QFETCH(bool, canStart);
        QFETCH(QString, label);
        KorvixStudyInfoReadiness readiness;
        readiness.provisioningStatus = status;
        readiness.canStartRecording = canStart;
        QCOMPARE(readiness.statusLabel(), label);
    }

    // can_start_recording is missing here, so canStartRecording stays false and a verified status
    // alone reads as stale.
    void verifiedWithoutPermissionKeyIsStale() {
        const auto r =
            decodeJson<KorvixStudyInfoReadiness>(jsonText("{'provisioning_status':'verified'}"));
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QCOMPARE(r->statusLabel(), QStringLiteral("Verified proof is stale"));
    }

    // --- recording status ---

    void recordingStatusReads() {
        const auto full = decodeJson<KorvixRecordingStatus>(
            jsonText("{'status':'recording','acquiring':true,'sd_ok':false,'finalize_seq':4,"
                     "'stale':true,'last_seen_ms':10,'intent':'record','device_actual':'idle',"
                     "'agreement':'mismatch','intent_at_ms':11,'device_summary_at_ms':12}"));
        QVERIFY2(full.ok(), qPrintable(full.error()));
        QCOMPARE(full->status, QStringLiteral("recording"));
        QVERIFY(full->acquiring);
        QVERIFY(!full->sdOk);
        QCOMPARE(full->finalizeSeq, std::optional<qint64>(4));
        QVERIFY(full->stale);
        QCOMPARE(full->lastSeenMs, std::optional<qint64>(10));
        QCOMPARE(orNull(full->intent), QStringLiteral("record"));
        QCOMPARE(orNull(full->deviceActual), QStringLiteral("idle"));
        // agreement keeps its raw word, while verdict() classes mismatch as unknown.
        QCOMPARE(full->agreement->word(), QStringLiteral("mismatch"));
        QCOMPARE(full->agreement->verdict(), RecordingAgreement::Verdict::unknown);
        QCOMPARE(full->intentAtMs, std::optional<qint64>(11));
        QCOMPARE(full->deviceSummaryAtMs, std::optional<qint64>(12));

        // Optional members may be null or missing, and each of them then stays absent.
        const auto bare = decodeJson<KorvixRecordingStatus>(
            jsonText("{'status':'idle','acquiring':false,'sd_ok':true,'stale':false,"
                     "'intent':null,'finalize_seq':null}"));
        QVERIFY2(bare.ok(), qPrintable(bare.error()));
        QVERIFY(!bare->finalizeSeq && !bare->lastSeenMs && !bare->intent && !bare->deviceActual);
        QVERIFY(!bare->agreement && !bare->intentAtMs && !bare->deviceSummaryAtMs);
    }

    void recordingStatusRefusals_data() {
        QTest::addColumn<QByteArray>("json");
        // status, acquiring, sd_ok and stale are required and may not be null. Booleans reject 0,
        // finalize_seq rejects text, and agreement rejects a number.
        QTest::newRow("status missing")
            << jsonText("{'acquiring':false,'sd_ok':true,'stale':false}");
        QTest::newRow("acquiring missing")
            << jsonText("{'status':'idle','sd_ok':true,'stale':false}");
        QTest::newRow("sd_ok missing")
            << jsonText("{'status':'idle','acquiring':false,'stale':false}");
        QTest::newRow("stale missing")
            << jsonText("{'status':'idle','acquiring':false,'sd_ok':true}");
        QTest::newRow("stale null")
            << jsonText("{'status':'idle','acquiring':false,'sd_ok':true,'stale':null}");
        QTest::newRow("acquiring a number")
            << jsonText("{'status':'idle','acquiring':0,'sd_ok':true,'stale':false}");
        QTest::newRow("status a bool")
            << jsonText("{'status':true,'acquiring':false,'sd_ok':true,'stale':false}");
        QTest::newRow("finalize_seq text")
            << jsonText("{'status':'idle','acquiring':false,'sd_ok':true,'stale':false,"
                        "'finalize_seq':'4'}");
        QTest::newRow("agreement a number")
            << jsonText("{'status':'idle','acquiring':false,'sd_ok':true,'stale':false,"
                        "'agreement':1}");
    }
    void recordingStatusRefusals() {
        QFETCH(QByteArray, json);
        QVERIFY(!decodeJson<KorvixRecordingStatus>(json).ok());
    }

    // --- presentation ---

    void presentation_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("reads");
        // started_ms, duration_seconds and ends_ms are required whole numbers. source is optional
        // and may be null, but a number is refused.
        QTest::newRow("required only")
            << jsonText("{'started_ms':1,'duration_seconds':60,'ends_ms':60001}") << true;
        QTest::newRow("source null")
            << jsonText("{'started_ms':1,'duration_seconds':60,'ends_ms':60001,'source':null}")
            << true;
        QTest::newRow("started missing")
            << jsonText("{'duration_seconds':60,'ends_ms':60001}") << false;
        QTest::newRow("duration fraction")
            << jsonText("{'started_ms':1,'duration_seconds':1.5,'ends_ms':60001}") << false;
        QTest::newRow("ends text")
            << jsonText("{'started_ms':1,'duration_seconds':60,'ends_ms':'60001'}") << false;
        QTest::newRow("source a number")
            << jsonText("{'started_ms':1,'duration_seconds':60,'ends_ms':60001,'source':1}")
            << false;
    }
    void presentation() {
        QFETCH(QByteArray, json);
        QFETCH(bool, reads);
        // Only whether decoding succeeds is checked, not the decoded values.
        QCOMPARE(decodeJson<KorvixPresentationStatus>(json).ok(), reads);
    }
};

// Builds a main that runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
