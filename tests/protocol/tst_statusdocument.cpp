/*
 * Checks how a Korvix status document decodes into KorvixStatusMessage with its devices and
 * participants. The tests cover which members are required, how absent and null optional members
 * read, where participants come from, and which malformed inputs must fail with a non-empty error.
 * Documents are written in single-quoted form and passed through jsonText, and documentWith and
 * documentWithDevice wrap fragments in a minimal readable shell. Each test calls decodeJson and
 * inspects ok(), error() and the decoded fields; a failure inside any nested record is expected to
 * fail the whole document. The last tests cut a full document at every length and nest records up
 * to maxJsonDepth.
 */
#include "JsonText.h"
#include "protocol/KorvixStatusMessage.h"

#include <QtTest>

namespace {

// A status document with the given members after a fixed, readable "devices" list of one device.
QByteArray documentWith(const char* members) {
    // The single device supplies the mandatory devices list. Callers pass members without braces;
    // for example, documentWith("'kind':1") reads as {'devices':[{'device_id':1}],'kind':1}.
    QByteArray text = jsonText("{'devices':[{'device_id':1}]");
    // An empty argument adds no comma, so documentWith("") is the bare shell holding only devices.
    if (*members != '\0') {
        text += ',' + jsonText(members);
    }
    return text + '}';
}

// A status document whose only device is `device`.
QByteArray documentWithDevice(const char* device) {
    return jsonText("{'devices':[") + jsonText(device) + "]}";
}

// Sets every device member the tests read. The alias is padded with spaces to show it is stored
// untrimmed, and the unlisted member must be ignored rather than refused. The questionnaire is in
// the flat form, with slot and status at its top level.
const char* const fullDevice =
    "{'device_id':7,'alias':' Chest 4 ','battery':80,"
    "'recording_status':{'status':'recording','acquiring':true,'sd_ok':true,'stale':false},"
    "'quality':95,'hr_bpm':72,'phase_status':'active','main_confirmed_ms':1700000000000,"
    "'updated_ms':1700000000500,'wearer':{'wearer_name':'Ada'},"
    "'questionnaire':{'slot':'q1','status':'open'},"
    "'questionnaire_progress':{'questionnaire_id':'q2'},"
    "'questionnaire_status':{'state':'submitted','slot':'q1','answered_question_ids':['a','b'],"
    "'ts_ms':5},"
    "'presentation':{'started_ms':1000,'duration_seconds':60,'ends_ms':61000,'source':'tablet'},"
    "'study_info_readiness':{'provisioning_status':'verified'},'unlisted':[1,{}]}";

// The participant carries a study_info_readiness both on itself and inside its wearer, with
// different provisioning statuses. Its questionnaire is in the keyed form, where q1 names a
// record, and its presentation omits source.
const char* const fullParticipant =
    "{'device_id':7,'stage':'anticipation','main_confirmed_ms':11,'updated_ms':12,"
    "'wearer':{'wearer_id':'w1','wearer_name':'Ada',"
    "'study_info_readiness':{'provisioning_status':'sending'}},"
    "'study_info_readiness':{'provisioning_status':'verified','can_start_recording':true},"
    "'questionnaire':{'q1':{'status':'done','completed_at_ms':5}},"
    "'questionnaire_progress':{'slot':'q2','status':'in_progress'},"
    "'questionnaire_status':{'state':'in_progress','slot':'q2','answered_question_ids':[],"
    "'last_question_id':'x','ts_ms':9},"
    "'presentation':{'started_ms':1,'duration_seconds':2,'ends_ms':2001}}";

} // namespace

class TestStatusDocument : public QObject {
    Q_OBJECT
private slots:
    void kind_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("kind");
        // kind falls back to ingress.status when it is missing or null; any text, the empty one
        // included, is kept unchanged.
        QTest::newRow("missing") << documentWith("") << "ingress.status";
        QTest::newRow("null") << documentWith("'kind':null") << "ingress.status";
        QTest::newRow("control frame kept as sent")
            << documentWith("'kind':'ingress.control'") << "ingress.control";
        QTest::newRow("empty text kept") << documentWith("'kind':''") << "";
    }
    void kind() {
        QFETCH(QByteArray, document);
        QFETCH(QString, kind);
        const auto status = decodeJson<KorvixStatusMessage>(document);
        QVERIFY2(status.ok(), qPrintable(status.error()));
        QCOMPARE(status->kind, kind);
    }

    void headerFields() {
        // api_version and ts_ms are optional; when given, ts_ms keeps all 13 digits as a qint64.
        const auto status = decodeJson<KorvixStatusMessage>(
            documentWith("'api_version':'1.4','ts_ms':1700000000123"));
        QVERIFY2(status.ok(), qPrintable(status.error()));
        QCOMPARE(status->apiVersion, std::optional<QString>(QStringLiteral("1.4")));
        QCOMPARE(status->tsMs, std::optional<qint64>(1700000000123));

        // Without those members and without participants, all three optionals stay empty, while
        // devices still holds the shell's one device.
        const auto bare = decodeJson<KorvixStatusMessage>(documentWith(""));
        QVERIFY(bare.ok());
        QVERIFY(!bare->apiVersion);
        QVERIFY(!bare->tsMs);
        QVERIFY(!bare->participants);
        QCOMPARE(bare->devices.size(), 1);
    }

    void devicesList() {
        // An empty devices list is valid and is not treated as missing.
        const auto empty = decodeJson<KorvixStatusMessage>(jsonText("{'devices':[]}"));
        QVERIFY2(empty.ok(), qPrintable(empty.error()));
        QVERIFY(empty->devices.isEmpty());

        // Same id twice: both kept, in document order.
        const auto twice = decodeJson<KorvixStatusMessage>(
            jsonText("{'devices':[{'device_id':3,'alias':'a'},{'device_id':3,'alias':'b'},"
                     "{'device_id':1}]}"));
        QVERIFY2(twice.ok(), qPrintable(twice.error()));
        QCOMPARE(twice->devices.size(), 3);
        QCOMPARE(twice->devices[0].alias, std::optional<QString>(QStringLiteral("a")));
        QCOMPARE(twice->devices[1].alias, std::optional<QString>(QStringLiteral("b")));
        QCOMPARE(twice->devices[2].deviceId, qint64(1));
    }

    // -1: participants absent; -2: the document is unreadable; else the number of participants
    // and the device id of the first.
    void participantsSource_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("firstDevice");
        QTest::newRow("participants list")
            << documentWith("'participants':[{'device_id':4,'stage':'active'}]") << 1 << qint64(4);
        // A top-level list, even an empty one, is taken as it stands, and control is not
        // consulted.
        QTest::newRow("empty list wins over control")
            << documentWith("'participants':[],"
                            "'control':{'participants':[{'device_id':5,'stage':'active'}]}")
            << 0 << qint64(0);
        QTest::newRow("list wins over control")
            << documentWith("'participants':[{'device_id':4,'stage':'active'}],"
                            "'control':{'participants':[{'device_id':5,'stage':'active'}]}")
            << 1 << qint64(4);
        // When participants is missing or null, the decoder falls back to control.participants and
        // keeps its order, so the first entry is device 5.
        QTest::newRow("missing, control list")
            << documentWith("'control':{'participants':[{'device_id':5,'stage':'active'},"
                            "{'device_id':6,'stage':'cooldown'}]}")
            << 2 << qint64(5);
        QTest::newRow("null, control list")
            << documentWith("'participants':null,"
                            "'control':{'participants':[{'device_id':5,'stage':'active'}]}")
            << 1 << qint64(5);
        QTest::newRow("control empty list")
            << documentWith("'control':{'participants':[]}") << 0 << qint64(0);
        // A control object without a list, or with a null list, leaves participants absent rather
        // than empty.
        QTest::newRow("control empty object") << documentWith("'control':{}") << -1 << qint64(0);
        QTest::newRow("control participants null")
            << documentWith("'control':{'participants':null}") << -1 << qint64(0);
        QTest::newRow("control null") << documentWith("'control':null") << -1 << qint64(0);
        QTest::newRow("neither") << documentWith("") << -1 << qint64(0);
        // control is read only when the fallback is needed: a string there is harmless while a
        // top-level list exists, but it refuses the document once the decoder has to open it.
        QTest::newRow("bad control never looked at")
            << documentWith("'participants':[],'control':'x'") << 0 << qint64(0);
        QTest::newRow("bad control read when needed")
            << documentWith("'control':'x'") << -2 << qint64(0);
        QTest::newRow("control participants not a list")
            << documentWith("'control':{'participants':{}}") << -2 << qint64(0);
        // A participant lacking stage inside control fails the whole document, just as it would at
        // the top level.
        QTest::newRow("bad participant inside control")
            << documentWith("'control':{'participants':[{'device_id':5}]}") << -2 << qint64(0);
        QTest::newRow("participants not a list")
            << documentWith("'participants':{'device_id':4,'stage':'active'}") << -2 << qint64(0);
    }
    void participantsSource() {
        QFETCH(QByteArray, document);
        QFETCH(int, count);
        QFETCH(qint64, firstDevice);
        const auto status = decodeJson<KorvixStatusMessage>(document);
        // Rows marked -2 stop after checking the refusal, since there are no fields to read.
        if (count == -2) {
            QVERIFY(!status.ok());
            QVERIFY(!status.error().isEmpty());
            return;
        }
        QVERIFY2(status.ok(), qPrintable(status.error()));
        // has_value separates an absent participants list (-1) from an empty one (0).
        QCOMPARE(status->participants.has_value(), count >= 0);
        if (count >= 0) {
            QCOMPARE(status->participants->size(), count);
            // firstDevice is compared only when a first entry exists; the empty rows pass 0, which
            // is never read.
            if (count > 0) {
                QCOMPARE(status->participants->first().deviceId, firstDevice);
            }
        }
    }

    // Any failure inside a nested record fails the whole document.
    void refusals_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("not an object") << jsonText("[{'device_id':1}]");
        QTest::newRow("devices missing") << jsonText("{'participants':[]}");
        QTest::newRow("devices null") << jsonText("{'devices':null}");
        QTest::newRow("devices an object") << jsonText("{'devices':{'device_id':1}}");
        // Header member types are strict: a number for kind or api_version, and text or a fraction
        // for ts_ms, each refuse the document.
        QTest::newRow("kind a number") << documentWith("'kind':1");
        QTest::newRow("ts_ms text") << documentWith("'ts_ms':'1'");
        QTest::newRow("ts_ms fraction") << documentWith("'ts_ms':1.5");
        QTest::newRow("api_version a number") << documentWith("'api_version':1");
        QTest::newRow("device not an object") << jsonText("{'devices':[{'device_id':1},7]}");
        QTest::newRow("device_id missing") << documentWithDevice("{'alias':'x'}");
        QTest::newRow("device_id null") << documentWithDevice("{'device_id':null}");
        QTest::newRow("device_id text") << documentWithDevice("{'device_id':'1'}");
        // One above the qint64 maximum, so the value cannot be held as a device id.
        QTest::newRow("device_id too big")
            << documentWithDevice("{'device_id':9223372036854775808}");
        QTest::newRow("battery text") << documentWithDevice("{'device_id':1,'battery':'80'}");
        // Integer fields refuse fractions even though 80.5 is valid JSON.
        QTest::newRow("battery fraction") << documentWithDevice("{'device_id':1,'battery':80.5}");
        QTest::newRow("alias a number") << documentWithDevice("{'device_id':1,'alias':4}");
        QTest::newRow("quality a bool") << documentWithDevice("{'device_id':1,'quality':true}");
        QTest::newRow("phase_status a list")
            << documentWithDevice("{'device_id':1,'phase_status':['active']}");
        // Dropping either sd_ok or acquiring from an otherwise complete recording_status record
        // refuses the document.
        QTest::newRow("recording status without sd_ok")
            << documentWithDevice("{'device_id':1,'recording_status':"
                                  "{'status':'idle','acquiring':false,'stale':false}}");
        QTest::newRow("recording status without acquiring")
            << documentWithDevice("{'device_id':1,'recording_status':"
                                  "{'status':'idle','sd_ok':true,'stale':false}}");
        QTest::newRow("recording status a string")
            << documentWithDevice("{'device_id':1,'recording_status':'idle'}");
        QTest::newRow("wearer name a number")
            << documentWithDevice("{'device_id':1,'wearer':{'wearer_name':5}}");
        QTest::newRow("wearer metadata a list")
            << documentWithDevice("{'device_id':1,'wearer':{'metadata':['a']}}");
        // The flat questionnaire form is still checked member by member: an instant given as text
        // refuses.
        QTest::newRow("flat questionnaire with bad instant")
            << documentWithDevice("{'device_id':1,'questionnaire':"
                                  "{'slot':'q1','started_at_ms':'5'}}");
        QTest::newRow("questionnaire a string")
            << documentWithDevice("{'device_id':1,'questionnaire_progress':'q1'}");
        // The state of questionnaire_status must be one of a closed set; completed is outside it
        // and fails the document.
        QTest::newRow("projection state outside its three")
            << documentWithDevice("{'device_id':1,'questionnaire_status':{'state':'completed',"
                                  "'slot':'q1','answered_question_ids':[],'ts_ms':1}}");
        // A presentation without ends_ms refuses, even when its start and duration are given.
        QTest::newRow("presentation without ends_ms")
            << documentWithDevice("{'device_id':1,'presentation':"
                                  "{'started_ms':1,'duration_seconds':60}}");
        // Participants need a non-null stage, while the shell's device shows that a device needs
        // nothing beyond device_id.
        QTest::newRow("participant without stage")
            << documentWith("'participants':[{'device_id':4}]");
        QTest::newRow("participant stage null")
            << documentWith("'participants':[{'device_id':4,'stage':null}]");
        QTest::newRow("participant readiness a bool")
            << documentWith("'participants':[{'device_id':4,'stage':'active',"
                            "'study_info_readiness':true}]");
        // Readiness members are typed too: data_complete given as text refuses.
        QTest::newRow("participant readiness with bad member")
            << documentWith("'participants':[{'device_id':4,'stage':'active',"
                            "'study_info_readiness':{'data_complete':'yes'}}]");
    }
    void refusals() {
        QFETCH(QByteArray, document);
        const auto status = decodeJson<KorvixStatusMessage>(document);
        QVERIFY(!status.ok());
        QVERIFY(!status.error().isEmpty());
    }

    void deviceReadsEveryField() {
        const auto status = decodeJson<KorvixStatusMessage>(documentWithDevice(fullDevice));
        QVERIFY2(status.ok(), qPrintable(status.error()));
        const KorvixDevice& d = status->devices.first();
        QCOMPARE(d.deviceId, qint64(7));
        QCOMPARE(d.alias, std::optional<QString>(QStringLiteral(" Chest 4 "))); // raw, as sent
        QCOMPARE(d.battery, std::optional<qint64>(80));
        QVERIFY(d.recordingStatus);
        QCOMPARE(d.recordingStatus->status, QStringLiteral("recording"));
        QVERIFY(d.recordingStatus->acquiring);
        QCOMPARE(d.quality, std::optional<qint64>(95));
        QCOMPARE(d.hrBpm, std::optional<qint64>(72));
        QCOMPARE(d.phaseStatus, std::optional<QString>(QStringLiteral("active")));
        QCOMPARE(d.mainConfirmedMs, std::optional<qint64>(1700000000000));
        QCOMPARE(d.updatedMs, std::optional<qint64>(1700000000500));
        QVERIFY(d.wearer);
        QCOMPARE(d.wearer->wearerName, QStringLiteral("Ada"));
        QVERIFY(d.questionnaire);
        QCOMPARE(d.questionnaire->questionnaireId, std::optional<QString>(QStringLiteral("q1")));
        QVERIFY(d.questionnaireProgress);
        QCOMPARE(d.questionnaireProgress->slot, std::optional<QString>(QStringLiteral("q2")));
        QVERIFY(d.questionnaireStatus);
        QCOMPARE(d.questionnaireStatus->state, KorvixQuestionnaireStatusState::submitted);
        QCOMPARE(d.questionnaireStatus->answeredQuestionIds,
                 QStringList({QStringLiteral("a"), QStringLiteral("b")}));
        QVERIFY(d.presentation);
        QCOMPARE(d.presentation->startedMs, qint64(1000));
        QCOMPARE(d.presentation->durationSeconds, qint64(60));
        QCOMPARE(d.presentation->endsMs, qint64(61000));
        QCOMPARE(d.presentation->source, std::optional<QString>(QStringLiteral("tablet")));
        // displayName trims the raw alias, so " Chest 4 " is shown as Chest 4.
        QCOMPARE(d.displayName(), QStringLiteral("Chest 4"));
    }

    void deviceOptionalsAbsentOrNull() {
        // Every optional member is set to null, which must read the same as absent: each field
        // stays empty and decoding succeeds.
        const auto status = decodeJson<KorvixStatusMessage>(documentWithDevice(
            "{'device_id':2,'alias':null,'battery':null,'recording_status':null,'quality':null,"
            "'hr_bpm':null,'phase_status':null,'main_confirmed_ms':null,'updated_ms':null,"
            "'wearer':null,'questionnaire':null,'questionnaire_progress':null,"
            "'questionnaire_status':null,'presentation':null}"));
        QVERIFY2(status.ok(), qPrintable(status.error()));
        const KorvixDevice& d = status->devices.first();
        QVERIFY(!d.alias && !d.battery && !d.recordingStatus && !d.quality && !d.hrBpm);
        QVERIFY(!d.phaseStatus && !d.mainConfirmedMs && !d.updatedMs && !d.wearer);
        QVERIFY(!d.questionnaire && !d.questionnaireProgress && !d.questionnaireStatus);
        QVERIFY(!d.presentation);
    }

    void participantReadsEveryField() {
        // devices may be empty while participants carry the data.
        const QByteArray doc =
            jsonText("{'devices':[],'participants':[") + jsonText(fullParticipant) + "]}";
        const auto status = decodeJson<KorvixStatusMessage>(doc);
        QVERIFY2(status.ok(), qPrintable(status.error()));
        QCOMPARE(status->participants->size(), 1);
        const KorvixParticipant& p = status->participants->first();
        QCOMPARE(p.deviceId, qint64(7));
        QCOMPARE(p.stage, QStringLiteral("anticipation"));
        QCOMPARE(p.mainConfirmedMs, std::optional<qint64>(11));
        QCOMPARE(p.updatedMs, std::optional<qint64>(12));
        // Its own readiness and the one inside its wearer are kept apart.
        QVERIFY(p.studyInfoReadiness);
        // statusLabel maps the provisioning status verified to the label Verified.
        QCOMPARE(p.studyInfoReadiness->statusLabel(), QStringLiteral("Verified"));
        QVERIFY(p.wearer && p.wearer->studyInfoReadiness);
        QCOMPARE(p.wearer->studyInfoReadiness->provisioningStatus, QStringLiteral("sending"));
        QCOMPARE(p.wearer->wearerId, std::optional<QString>(QStringLiteral("w1")));
        QVERIFY(p.questionnaire);
        // In the keyed questionnaire form the key q1 becomes the slot, and the record's own
        // members fill the rest.
        QCOMPARE(p.questionnaire->slot, std::optional<QString>(QStringLiteral("q1")));
        QCOMPARE(p.questionnaire->completedAtMs, std::optional<qint64>(5));
        QVERIFY(p.questionnaireProgress);
        QCOMPARE(p.questionnaireProgress->status,
                 std::optional<QString>(QStringLiteral("in_progress")));
        QVERIFY(p.questionnaireStatus);
        QCOMPARE(p.questionnaireStatus->lastQuestionId,
                 std::optional<QString>(QStringLiteral("x")));
        QVERIFY(p.presentation);
        // A presentation with no source leaves that field empty.
        QVERIFY(!p.presentation->source);
    }

    void displayName_data() {
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<QString>("name");
        // The backslash-n in these C strings is a JSON escape, so the alias really ends in a
        // newline, which trimming removes.
        QTest::newRow("trimmed alias")
            << jsonText("{'device_id':4,'alias':'  Chest 4 \\n'}") << "Chest 4";
        QTest::newRow("inner spaces kept") << jsonText("{'device_id':4,'alias':'a  b'}") << "a  b";
        // Without a usable alias the name falls back to Device followed by the id in decimal,
        // including a minus sign or all 19 digits of the largest id.
        QTest::newRow("absent alias") << jsonText("{'device_id':12}") << "Device 12";
        QTest::newRow("empty alias") << jsonText("{'device_id':12,'alias':''}") << "Device 12";
        QTest::newRow("blank alias")
            << jsonText("{'device_id':12,'alias':' \\t\\n '}") << "Device 12";
        QTest::newRow("negative id") << jsonText("{'device_id':-3}") << "Device -3";
        QTest::newRow("largest id")
            << jsonText("{'device_id':9223372036854775807}") << "Device 9223372036854775807";
    }
    void displayName() {
        QFETCH(QByteArray, device);
        QFETCH(QString, name);
        // Decodes a lone device rather than a whole document.
        const auto d = decodeJson<KorvixDevice>(device);
        QVERIFY2(d.ok(), qPrintable(d.error()));
        QCOMPARE(d->displayName(), name);
    }

    void badInputIsAnError_data() {
        QTest::addColumn<QByteArray>("bytes");
        // Empty input is refused, not read as an empty document.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated") << jsonText("{'devices':[{'device_id':1,'alias':'Ch");
        // C3 begins a two-byte UTF-8 sequence, but 28 is not a continuation byte, so the alias is
        // invalid UTF-8.
        QTest::newRow("invalid utf-8 in alias")
            << QByteArray("{\"devices\":[{\"device_id\":1,\"alias\":\"\xc3\x28\"}]}");
        QTest::newRow("invalid utf-8 in key") << QByteArray("{\"devices\":[],\"\xff\":1}");
        // 600 brackets on each side nest deeper than maxJsonDepth, so the parser must stop with an
        // error.
        QTest::newRow("nested deeper than the limit")
            << jsonText("{'devices':[{'device_id':1,'questionnaire':") + QByteArray(600, '[') +
                   QByteArray(600, ']') + "}]}";
        // maxJsonBytes + 1 spaces: the input is one byte over the size limit.
        QTest::newRow("huge") << QByteArray(maxJsonBytes + 1, ' ');
        // The explicit length 17 keeps the NUL and the two bytes after it. A readable document
        // followed by more bytes must be refused, so reading cannot end at the NUL.
        QTest::newRow("NUL byte, then garbage") << QByteArray("{\"devices\":[]}\0{x", 17);
    }
    void badInputIsAnError() {
        QFETCH(QByteArray, bytes);
        const auto status = decodeJson<KorvixStatusMessage>(bytes);
        QVERIFY(!status.ok());
        QVERIFY(!status.error().isEmpty());
    }

    // Every cut of a readable document is refused cleanly.
    void everyTruncationIsAnError() {
        // The full document is confirmed readable first, so each failure below comes from the cut
        // alone.
        const QByteArray doc = documentWithDevice(fullDevice);
        QVERIFY(decodeJson<KorvixStatusMessage>(doc).ok());
        // Lengths run from 0 to size - 1, covering the empty input and every proper prefix; a
        // failure prints the offending length.
        for (qsizetype length = 0; length < doc.size(); ++length) {
            QVERIFY2(!decodeJson<KorvixStatusMessage>(doc.first(length)).ok(),
                     qPrintable(QString::number(length)));
        }
    }

    // Questionnaire records may nest records inside records; nesting up to the parser's limit
    // reads without exhausting the stack.
    void deeplyNestedQuestionnaireReads() {
        // levels + 4 equals maxJsonDepth, so the finished document sits exactly at the limit and
        // must still be accepted.
        const int levels = maxJsonDepth - 4; // document, devices list, device, innermost record
        QByteArray nested;
        for (int i = 0; i < levels; ++i) {
            nested += "{\"k\":";
        }
        nested += "{\"status\":\"done\"}" + QByteArray(levels, '}');
        const QByteArray doc = "{\"devices\":[{\"device_id\":1,\"questionnaire\":" + nested + "}]}";
        const auto status = decodeJson<KorvixStatusMessage>(doc);
        QVERIFY2(status.ok(), qPrintable(status.error()));
        // The slot reads as k and the status as done, taken through every wrapper down to the
        // innermost record.
        QCOMPARE(status->devices.first().questionnaire->slot,
                 std::optional<QString>(QStringLiteral("k")));
        QCOMPARE(status->devices.first().questionnaire->status,
                 std::optional<QString>(QStringLiteral("done")));
    }
};

// Uses the same GUI-less runner; the moc include serves the Q_OBJECT class declared in this file.
QTEST_GUILESS_MAIN(TestStatusDocument)
#include "tst_statusdocument.moc"
