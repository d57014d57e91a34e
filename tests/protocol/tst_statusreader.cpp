// The status document read with simdjson against the tree reader it must match: the same record
// or the same error for every document, the tricky ones of JSON included, whether simdjson reads
// it or refuses it and leaves it to the tree.
#include "JsonText.h"
#include "protocol/JsonElementView.h"
#include "protocol/KorvixStatusMessage.h"
#include "protocol/StatusDocumentReader.h"
#include "protocol/StatusStreamFrame.h"

#include <QtTest>
#include <cmath>

namespace {

// Feeds each table row through a tree reference path (decodeJsonDocument, then decodeJsonValue) to
// get the expected record or error. It then checks readStatusDocument on a view, a padded copy and
// a squeezed copy, plus decodeJson, against that expectation. The same bytes are checked again as
// a stream frame with a kind member inserted. Further table-driven slots pin the sign of negative
// zero, frame kinds and acknowledgement errors, and the quick isStatusFrame check that a frame can
// be replaced without reading it. readThroughTree is the reference for every comparison; when the
// text does not parse, its parse error passes through unchanged.
Decoded<KorvixStatusMessage> readThroughTree(QByteArrayView bytes) {
    const Decoded<Json> document = decodeJsonDocument(bytes);
    if (!document) {
        return Decoded<KorvixStatusMessage>::failure(document.error());
    }
    return decodeJsonValue<KorvixStatusMessage>(document.value());
}

// Wraps a single device object in a devices list; both the wrapper and the device text go through
// jsonText, so rows can write the device with single quotes.
QByteArray withDevice(const char* device) {
    return jsonText("{'devices':[") + jsonText(device) + "]}";
}

// Builds depth copies of open, then inner, then depth copies of close; for example nested(2, "[",
// "", "]") gives "[[]]".
QByteArray nested(int depth, const QByteArray& open, const QByteArray& inner,
                  const QByteArray& close) {
    return open.repeated(depth) + inner + close.repeated(depth);
}

// The same bytes three ways: a view (copied into the parser's padded buffer), an array with
// spare room after its text (parsed in place) and one without (copied).
struct Layouts {
    QByteArray roomy;
    QByteArray tight;
};

// Builds the roomy and tight layouts from the same bytes.
Layouts layouts(const QByteArray& bytes) {
    Layouts out;
    // Reserving before the append keeps 128 spare bytes after the text, which the test later
    // confirms with hasParsingPadding.
    out.roomy.reserve(bytes.size() + 128);
    out.roomy.append(bytes);
    // The pointer-and-size constructor copies the bytes into a buffer of its own; squeeze then
    // drops any spare capacity, so the reader has no padding to parse in place.
    out.tight = QByteArray(bytes.constData(), bytes.size());
    out.tight.squeeze();
    return out;
}

// ok and error are compared on every read, so a success must carry the same (empty) error as the
// tree; the records themselves are compared only when the tree succeeded.
void compareReads(const Decoded<KorvixStatusMessage>& read,
                  const Decoded<KorvixStatusMessage>& expected) {
    QCOMPARE(read.ok(), expected.ok());
    QCOMPARE(read.error(), expected.error());
    if (expected.ok()) {
        QVERIFY(read.value() == expected.value());
    }
}

} // namespace

class TestStatusReader : public QObject {
    Q_OBJECT
private slots:
    // Each row holds the bytes, whether the tree path reads them, and whether simdjson parses them
    // itself; fast defaults to true.
    void readsAsTheTreeDoes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("reads");
        // Whether simdjson parses the text itself (else it falls to the tree).
        QTest::addColumn<bool>("fast");
        const auto row = [](const char* name, const QByteArray& bytes, bool reads,
                            bool fast = true) {
            QTest::newRow(name) << bytes << reads << fast;
        };
        // Touches every member the record has. It also puts repeated keys in metadata and
        // questionnaire and odd questionnaire entries ('x':3, 'bad'), yet still expects success.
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
        // Both wearer and alias hold bad values, so the row checks that every path reports the
        // same one of the two errors.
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
        // A repeated key takes its last value, so the earlier bad device_id never becomes an
        // error.
        row("a later repeat mends an earlier bad value",
            withDevice("{'device_id':'x','device_id':4}"), true);
        row("a later repeat breaks an earlier good value",
            withDevice("{'device_id':4,'device_id':null}"), false);
        // The trailing comma makes the text malformed, so the parse error is expected rather than
        // the record error for "x".
        row("malformed after a record error: the parse error wins",
            QByteArray("{\"devices\":[{\"device_id\":\"x\"}],"), false, false);
        row("invalid UTF-8", QByteArray("{\"devices\":[{\"device_id\":1,\"alias\":\"\xC3\x28\"}]}"),
            false, false);
        row("invalid UTF-8 inside a key",
            QByteArray("{\"devices\":[{\"device_id\":1,\"al\xC3\x28\":\"x\"}]}"), false, false);
        row("invalid UTF-8 inside an unknown key of a good document",
            QByteArray("{\"devices\":[],\"\xED\xA0\x80\":1}"), false, false);
        // The explicit length of 15 counts the 14 bytes of the document plus the NUL; without it
        // the constructor would stop at the NUL.
        row("NUL byte after the document", QByteArray("{\"devices\":[]}\0", 15), false, false);
        row("NUL byte inside a text",
            QByteArray("{\"devices\":[{\"device_id\":1,\"alias\":\"a\0b\"}]}", 40), false, false);
        row("NUL byte between values", QByteArray("{\"devices\":[\0]}", 15), false, false);
        // 1e999 overflows a double; simdjson refuses it and the tree fails as well.
        row("number overflow", withDevice("{'device_id':1,'battery':1e999}"), false, false);
        // Even in a member the reader never looks at, the overflow makes simdjson refuse the whole
        // text and the tree fail.
        row("number overflow in a member nobody reads", jsonText("{'devices':[],'x':1e400}"), false,
            false);
        // Both paths read a number far below the double range as zero, not as an error.
        row("number underflow is zero", withDevice("{'device_id':1e-400,'battery':-1e-400}"), true);
        row("integer beyond 64 bits: a float to the tree, so not whole",
            withDevice("{'device_id':18446744073709551616}"), false, false);
        // The tree reads these out-of-range integers and ignores them, but simdjson refuses them,
        // so the reader must fall back and succeed.
        row("integer beyond 64 bits in a member nobody reads",
            jsonText("{'devices':[],'x':18446744073709551616,'y':-9223372036854775809}"), true,
            false);
        // simdjson parses 2^64-1 as an unsigned integer, but it does not fit device_id, so both
        // paths fail.
        row("largest unsigned integer does not fit",
            withDevice("{'device_id':18446744073709551615}"), false);
        // The smallest signed 64-bit value is at the edge of the range and still reads.
        row("smallest integer", withDevice("{'device_id':-9223372036854775808}"), true);
        row("negative zero",
            withDevice("{'device_id':-0,'battery':-0.0,'wearer':{"
                       "'electrode_distance_cm':-0,'metadata':{'z':-0.0,'y':-0}}}"),
            true);
        row("a whole float in metadata",
            withDevice("{'device_id':1,'wearer':{'metadata':{"
                       "'a':1e2,'b':0.1,'c':1e300,'d':-5}}}"),
            true);
        row("lone high surrogate", withDevice("{'device_id':1,'alias':'\\ud800'}"), false, false);
        row("lone low surrogate", withDevice("{'device_id':1,'alias':'\\udc00x'}"), false, false);
        row("surrogate pair", withDevice("{'device_id':1,'alias':'\\ud83d\\ude00'}"), true);
        row("escaped key repeats a plain one",
            withDevice("{'device_id':1,'alias':'a','\\u0061lias':'b'}"), true);
        row("repeated keys in nested records",
            withDevice("{'device_id':1,'recording_status':{'status':'a','acquiring':true,"
                       "'sd_ok':true,'stale':false,'status':'b'},'recording_status':{"
                       "'status':'c','acquiring':false,'sd_ok':true,'stale':true}}"),
            true);
        row("trailing garbage", jsonText("{'devices':[]} x"), false, false);
        row("a second document", jsonText("{'devices':[]}{}"), false, false);
        // The tree accepts the leading byte order mark and simdjson refuses it, so the result must
        // come from the fallback.
        row("byte order mark", QByteArray("\xEF\xBB\xBF{\"devices\":[]}"), true, false);
        // The document, its devices and the device take three levels.
        const QByteArray deviceWithX = jsonText("{'devices':[{'device_id':1,'x':");
        // The x value adds maxJsonDepth - 3 arrays, bringing the total to exactly the cap; the
        // next row adds one more and both paths refuse it.
        row("arrays nested at the depth cap",
            deviceWithX + nested(maxJsonDepth - 3, "[", "", "]") + "}]}", true, true);
        row("arrays nested one beyond the depth cap",
            deviceWithX + nested(maxJsonDepth - 2, "[", "", "]") + "}]}", false, false);
        row("objects nested at the depth cap",
            deviceWithX + nested(maxJsonDepth - 3, "{\"a\":", "1", "}") + "}]}", true,
            false); // simdjson counts a scalar inside an object as a level
        row("objects nested one beyond the depth cap",
            deviceWithX + nested(maxJsonDepth - 2, "{\"a\":", "1", "}") + "}]}", false, false);
        // 600 levels lie far past the cap, so the text is refused before any record is read.
        row("too deep", QByteArray(600, '[') + QByteArray(600, ']'), false, false);
        row("empty", QByteArray(), false, false);
        row("only spaces", QByteArray("  \n"), false, false);
        // simdjson parses a bare scalar, but it is not an object, so the record read fails.
        row("a scalar", QByteArray("5"), false);
    }
    void readsAsTheTreeDoes() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, reads);
        QFETCH(bool, fast);
        const Decoded<KorvixStatusMessage> expected = readThroughTree(bytes);
        // The row says what it covers.
        QCOMPARE(expected.ok(), reads);
        // Ties the fast column to the parser itself, so each row really covers the path it claims.
        QCOMPARE(jsonread::parseElements(bytes, false).has_value(), fast);

        const Layouts laid = layouts(bytes);
        // Confirms that the roomy layout really has room to be parsed in place.
        QVERIFY(jsonread::hasParsingPadding(laid.roomy));
        // Four reads must each match the tree: a view, the roomy array, the tight array and the
        // generic decodeJson.
        for (const Decoded<KorvixStatusMessage>& read :
             {readStatusDocument(QByteArrayView(bytes)), readStatusDocument(laid.roomy),
              readStatusDocument(laid.tight), decodeJson<KorvixStatusMessage>(bytes)}) {
            compareReads(read, expected);
            // A failed QCOMPARE returns only from compareReads, so this check is what ends the
            // test at the first mismatch.
            if (QTest::currentTestFailed()) {
                return;
            }
        }

        // As a frame of the status stream, whose kind says "status".
        QByteArray frame = bytes;
        // A text that is only "{" is left out, as are texts that do not open with an object.
        const bool isObject = bytes.trimmed().startsWith('{') && bytes.trimmed() != "{";
        // Texts that begin with the byte order mark are left out of the frame check.
        if (isObject && !frame.startsWith('\xEF')) {
            // The kind goes right after the first brace; when the row already has a kind of its
            // own, that later repeat is the one that counts.
            frame.insert(frame.indexOf('{') + 1, "\"kind\":\"ingress.status\",");
            const Decoded<KorvixStatusMessage> expectedFrame = readThroughTree(frame);
            const StatusStreamFrame read = readStatusStreamFrame(frame);
            // A status frame with no record stands for a failed read that carries read.error.
            if (read.content == StatusStreamFrame::Content::status) {
                compareReads(read.status ? Decoded<KorvixStatusMessage>(*read.status)
                                         : Decoded<KorvixStatusMessage>::failure(read.error),
                             expectedFrame);
            } else {
                // Any other content must be unreadable, and the tree must fail on the frame with
                // the same error text.
                QCOMPARE(read.content, StatusStreamFrame::Content::unreadable);
                QVERIFY(!expectedFrame.ok());
                QCOMPARE(read.error, expectedFrame.error());
            }
        }
    }

    // Equal doubles may differ in sign; the parsers must not.
    void negativeZeroKeepsItsSign_data() {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<bool>("negative");
        // "-0" is an integer with no sign to keep, while the float forms and the underflowing
        // -1e-400 all give negative zero.
        QTest::newRow("-0") << QByteArray("-0") << false;
        QTest::newRow("-0.0") << QByteArray("-0.0") << true;
        QTest::newRow("-0e5") << QByteArray("-0e5") << true;
        QTest::newRow("-1e-400") << QByteArray("-1e-400") << true;
        QTest::newRow("0") << QByteArray("0") << false;
    }
    void negativeZeroKeepsItsSign() {
        QFETCH(QByteArray, number);
        QFETCH(bool, negative);
        const QByteArray bytes =
            "{\"devices\":[{\"device_id\":1,\"wearer\":{\"electrode_distance_cm\":" + number +
            "}}]}";
        for (const Decoded<KorvixStatusMessage>& read :
             {readThroughTree(bytes), readStatusDocument(bytes)}) {
            // Both the tree read and the simdjson read must succeed and yield a zero distance.
            QVERIFY(read.ok());
            const std::optional<double> distance = read->devices[0].wearer->electrodeDistanceCm;
            QVERIFY(distance);
            QCOMPARE(*distance, 0.0);
            // QCOMPARE treats -0.0 and 0.0 as equal, so signbit is what checks the sign.
            QCOMPARE(std::signbit(*distance), negative);
        }
    }

    // The frame's kind and its acknowledgement read as through the tree, on either path.
    void readsFramesAsTheTreeDoes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("content");
        QTest::addColumn<QString>("error");
        // The content column is an int, so the enum values are cast to int here and in the test.
        const auto unreadable = int(StatusStreamFrame::Content::unreadable);
        const auto ack = int(StatusStreamFrame::Content::controlAck);
        const auto other = int(StatusStreamFrame::Content::other);
        // These are the exact error texts the tree produces when the kind is missing, has the
        // wrong type, or the top level is not an object.
        QTest::newRow("no kind") << jsonText("{'devices':[]}") << unreadable
                                 << QStringLiteral("key \"kind\" not found");
        QTest::newRow("kind not a text")
            << jsonText("{'kind':5}") << unreadable
            << QStringLiteral("\"kind\": expected string, found number");
        QTest::newRow("not an object") << jsonText("['ingress.status']") << unreadable
                                       << QStringLiteral("expected object, found array");
        QTest::newRow("acknowledgement without its fields")
            << jsonText("{'kind':'ingress.control'}") << ack << QString();
        // 1e400 fails on both paths, so the acknowledgement cannot be read; the error column is
        // empty, so the text is checked against the tree's parse error instead.
        QTest::newRow("acknowledgement refused by simdjson")
            << jsonText("{'kind':'ingress.control','x':1e400}") << unreadable << QString();
        // The last repeat of kind decides, giving other.
        QTest::newRow("another kind, its repeat last")
            << jsonText("{'kind':'ingress.status','kind':'ingress.other'}") << other << QString();
    }
    void readsFramesAsTheTreeDoes() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, content);
        QFETCH(QString, error);
        const StatusStreamFrame read = readStatusStreamFrame(bytes);
        QCOMPARE(int(read.content), content);
        // An empty error column means the row fixes no exact text.
        if (!error.isEmpty()) {
            QCOMPARE(read.error, error);
        }
        const Decoded<Json> document = decodeJsonDocument(bytes);
        // Whenever the tree cannot parse the bytes, the frame must report the tree's parse error.
        if (!document) {
            QCOMPARE(read.error, document.error());
        }
        // For an acknowledgement, both whether controlAck is present and the error must match
        // decodeJson<KorvixControlAck>.
        if (read.content == StatusStreamFrame::Content::controlAck) {
            const Decoded<KorvixControlAck> expected = decodeJson<KorvixControlAck>(bytes);
            QCOMPARE(read.controlAck.has_value(), expected.ok());
            QCOMPARE(read.error, expected.error());
        }
    }

    // The quick look that lets a newer status frame replace a waiting one says "status" only for
    // a frame whose last top-level "kind" is plainly "ingress.status"; never for an
    // acknowledgement, whatever it holds.
    void tellsStatusFramesWithoutReadingThem_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isStatus");
        QTest::newRow("status") << jsonText("{'kind':'ingress.status','devices':[]}") << true;
        // The kind inside a device is ignored; only the last top-level kind counts, and spacing
        // around tokens must not matter.
        QTest::newRow("status, kind last, spaced")
            << jsonText(" { 'devices' : [ {'kind':'x'} ] , 'kind' : 'ingress.status' } ") << true;
        QTest::newRow("acknowledgement")
            << jsonText("{'kind':'ingress.control','value':{'kind':'ingress.status'}}") << false;
        // The last kind is the acknowledgement's, so the frame is not a status frame.
        QTest::newRow("status repeated as acknowledgement")
            << jsonText("{'kind':'ingress.status','kind':'ingress.control'}") << false;
        // A key spelled with an escape is not taken as kind by the quick look.
        QTest::newRow("escaped key")
            << jsonText("{'kind':'x','k\\u0069nd':'ingress.status'}") << false;
        // An escaped value is not plainly "ingress.status", so the answer is no.
        QTest::newRow("escaped value") << jsonText("{'kind':'ingress.st\\u0061tus'}") << false;
        // The last kind is a list, not a text.
        QTest::newRow("kind not a text")
            << jsonText("{'kind':'ingress.status','kind':[1]}") << false;
        QTest::newRow("kind only nested") << jsonText("{'a':{'kind':'ingress.status'}}") << false;
        // A text value that reads "kind" is not a key.
        QTest::newRow("a text value that looks like the key")
            << jsonText("{'a':'kind','b':'ingress.status'}") << false;
        QTest::newRow("top level is a list") << jsonText("[{'kind':'ingress.status'}]") << false;
    }
    void tellsStatusFramesWithoutReadingThem() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isStatus);
        // Both the byte view and the UTF-16 overloads must give the same answer.
        QCOMPARE(isStatusFrame(QByteArrayView(bytes)), isStatus);
        QCOMPARE(isStatusFrame(QStringView(QString::fromUtf8(bytes))), isStatus);
        // A yes from the quick look must be confirmed by the full read; a no asks nothing of it.
        if (isStatus) {
            QCOMPARE(readStatusStreamFrame(bytes).content, StatusStreamFrame::Content::status);
        }
    }
};

// Runs the private slots without creating an application object.
QTEST_APPLESS_MAIN(TestStatusReader)
#include "tst_statusreader.moc"
