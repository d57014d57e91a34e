// The status document read without a tree against the tree reader it must match: the same
// record or the same error for every document, the tricky ones of JSON included.
#include "JsonText.h"
#include "protocol/KorvixStatusMessage.h"
#include "protocol/StatusDocumentReader.h"
#include "protocol/StatusStreamFrame.h"

#include <QtTest>

namespace {

Decoded<KorvixStatusMessage> readThroughTree(QByteArrayView bytes) {
    const Decoded<Json> document = decodeJsonDocument(bytes);
    if (!document) {
        return Decoded<KorvixStatusMessage>::failure(document.error());
    }
    return decodeJsonValue<KorvixStatusMessage>(document.value());
}

QByteArray withDevice(const char* device) {
    return jsonText("{'devices':[") + jsonText(device) + "]}";
}

} // namespace

class TestStatusReader : public QObject {
    Q_OBJECT
private slots:
    void readsAsTheTreeDoes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("reads");
        const auto row = [](const char* name, const QByteArray& bytes, bool reads) {
            QTest::newRow(name) << bytes << reads;
        };
        row("full device and participant",
            jsonText("{'kind':'ingress.status','api_version':'1','ts_ms':5,'devices':[{"
                     "'device_id':7,'alias':' Chest ','battery':80.0,'recording_status':{"
                     "'status':'recording','acquiring':true,'sd_ok':true,'stale':false,"
                     "'agreement':'odd word','finalize_seq':3},'hr_bpm':1e2,'wearer':{"
                     "'wearer_name':'Ada','electrode_distance_cm':17,'metadata':{'code':'P1',"
                     "'n':1.5,'big':1e300,'t':true,'none':null,'list':[1],'code':'P2'},"
                     "'study_info_readiness':{'missing_fields':['a'],'device_id':7}},"
                     "'questionnaire':{'q1':{'status':'done','completed_at_ms':5},"
                     "'q2':{'status':'open'},'x':3,'bad':{'status':4},'q1':{'status':'busy'}},"
                     "'questionnaire_status':{'state':'failed','slot':'q1',"
                     "'answered_question_ids':[],'ts_ms':1},'presentation':{'started_ms':1,"
                     "'duration_seconds':2,'ends_ms':3}}],'participants':[{'device_id':7,"
                     "'stage':'active','study_info_readiness':{'can_start_recording':true}}]}"),
            true);
        row("a repeated key keeps its first place and takes its last value",
            withDevice("{'device_id':1,'alias':'a','device_id':2,'wearer':{'metadata':{"
                       "'a':'1','b':'2','a':'3'}}}"),
            true);
        row("participants inside control, read only when absent outside",
            jsonText("{'devices':[],'control':{'participants':[{'device_id':1,'stage':'x'}]}}"),
            true);
        row("participants null falls back to control",
            jsonText("{'devices':[],'participants':null,'control':{'participants':[]}}"), true);
        row("an escaped key is the key it spells",
            jsonText("{'devices':[{'device_\\u0069d':3,'alias':'\\u00e9\\ud83d\\ude00'}]}"), true);
        row("whole floats are integers", withDevice("{'device_id':-0.0,'battery':4e0}"), true);
        row("unknown members of any depth are skipped",
            withDevice("{'device_id':1,'x':{'y':[[{}],{'z':null}]},'alias':'kept'}"), true);
        row("keyed questionnaire of keyed questionnaires",
            withDevice("{'device_id':1,'questionnaire':{'a':{'b':{'status':'open'}}}}"), true);
        row("no devices", jsonText("{'kind':'ingress.status'}"), false);
        row("devices null", jsonText("{'devices':null}"), false);
        row("not an object", jsonText("[{'devices':[]}]"), false);
        row("device id too large", withDevice("{'device_id':9223372036854775808}"), false);
        row("device id fractional", withDevice("{'device_id':1.5}"), false);
        row("device id a string", withDevice("{'device_id':'1'}"), false);
        row("first failing key in reader order, not document order",
            withDevice("{'wearer':5,'alias':3,'device_id':1}"), false);
        row("error deep inside a list",
            jsonText("{'devices':[{'device_id':1},{'device_id':2,'wearer':{"
                     "'study_info_readiness':{'missing_fields':['a',3]}}}]}"),
            false);
        row("metadata not an object", withDevice("{'device_id':1,'wearer':{'metadata':[1]}}"),
            false);
        row("unknown questionnaire state",
            withDevice("{'device_id':1,'questionnaire_status':{'state':'odd','slot':'q1',"
                       "'answered_question_ids':[],'ts_ms':1}}"),
            false);
        row("a later repeat mends an earlier bad value",
            withDevice("{'device_id':'x','device_id':4}"), true);
        row("a later repeat breaks an earlier good value",
            withDevice("{'device_id':4,'device_id':null}"), false);
        row("malformed after a record error: the parse error wins",
            QByteArray("{\"devices\":[{\"device_id\":\"x\"}],"), false);
        row("invalid UTF-8", QByteArray("{\"devices\":[{\"device_id\":1,\"alias\":\"\xC3\x28\"}]}"),
            false);
        row("NUL byte", QByteArray("{\"devices\":[]}\0", 15), false);
        row("number overflow", withDevice("{'device_id':1,'battery':1e999}"), false);
        row("trailing garbage", jsonText("{'devices':[]} x"), false);
        row("too deep", QByteArray(600, '[') + QByteArray(600, ']'), false);
        row("empty", QByteArray(), false);
    }
    void readsAsTheTreeDoes() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, reads);
        const Decoded<KorvixStatusMessage> expected = readThroughTree(bytes);
        const Decoded<KorvixStatusMessage> read = readStatusDocument(bytes);
        QCOMPARE(expected.ok(), reads); // the row says what it covers
        QCOMPARE(read.ok(), expected.ok());
        QCOMPARE(read.error(), expected.error());
        if (reads) {
            QVERIFY(read.value() == expected.value());
        }
    }

    // The quick look that lets a newer status frame replace a waiting one says "status" only for
    // a frame whose last top-level "kind" is plainly "ingress.status"; never for an
    // acknowledgement, whatever it holds.
    void tellsStatusFramesWithoutReadingThem_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isStatus");
        QTest::newRow("status") << jsonText("{'kind':'ingress.status','devices':[]}") << true;
        QTest::newRow("status, kind last, spaced")
            << jsonText(" { 'devices' : [ {'kind':'x'} ] , 'kind' : 'ingress.status' } ") << true;
        QTest::newRow("acknowledgement")
            << jsonText("{'kind':'ingress.control','value':{'kind':'ingress.status'}}") << false;
        QTest::newRow("status repeated as acknowledgement")
            << jsonText("{'kind':'ingress.status','kind':'ingress.control'}") << false;
        QTest::newRow("escaped key")
            << jsonText("{'kind':'x','k\\u0069nd':'ingress.status'}") << false;
        QTest::newRow("escaped value") << jsonText("{'kind':'ingress.st\\u0061tus'}") << false;
        QTest::newRow("kind not a text")
            << jsonText("{'kind':'ingress.status','kind':[1]}") << false;
        QTest::newRow("kind only nested") << jsonText("{'a':{'kind':'ingress.status'}}") << false;
        QTest::newRow("a text value that looks like the key")
            << jsonText("{'a':'kind','b':'ingress.status'}") << false;
        QTest::newRow("top level is a list") << jsonText("[{'kind':'ingress.status'}]") << false;
    }
    void tellsStatusFramesWithoutReadingThem() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isStatus);
        QCOMPARE(isStatusFrame(QByteArrayView(bytes)), isStatus);
        QCOMPARE(isStatusFrame(QStringView(QString::fromUtf8(bytes))), isStatus);
        if (isStatus) {
            QCOMPARE(readStatusStreamFrame(bytes).content, StatusStreamFrame::Content::status);
        }
    }
};

QTEST_APPLESS_MAIN(TestStatusReader)
#include "tst_statusreader.moc"
