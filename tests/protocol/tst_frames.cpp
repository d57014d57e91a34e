/*
 * Checks the JSON readers of the protocol layer. It covers which documents each record type
 * accepts, which fields it keeps, how a status-stream frame is dispatched by its kind, how
 * discovery endpoints are checked against expected paths, and how a recording toggle reply becomes
 * a RecordingStartResult with display text. decodeJson<T> returns a Decoded<T>, used here through
 * ok(), value() and error(). reads maps a reader name to one decodeJson instantiation, so table
 * rows can name the reader as text. The rows show that a required key that is missing, null or of
 * another JSON kind refuses the record, while optional keys may be absent or null.
 */
#include "protocol/HealthResponse.h"
#include "protocol/JsonReading.h"
#include "protocol/KorvixControlAck.h"
#include "protocol/KorvixDiscovery.h"
#include "protocol/KorvixTimerState.h"
#include "protocol/MessageEnvelope.h"
#include "protocol/RecordingStartResult.h"
#include "protocol/RecordingStatusFrame.h"
#include "protocol/RecordingToggleResponse.h"
#include "protocol/StatusStreamFrame.h"

#include "JsonText.h"

#include <QtTest>

// Registers the optional-text type so it can be used as a test column.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// qFatal ends the whole test process. A fixture that fails to read therefore stops the run instead
// of reaching d.value() on a failed result.
template <typename T>
T decoded(const QByteArray& bytes) {
    const Decoded<T> d = decodeJson<T>(bytes);
    if (!d.ok()) {
        qFatal("fixture does not read: %s", qPrintable(d.error()));
    }
    return d.value();
}

// Every name here must be handled by reads. badInputIsRefused loops over this list, so a reader
// added to reads but not to this list escapes that test.
const QStringList readers = {"envelope", "ack", "frame", "health", "discovery", "timer", "toggle"};

// Whether `bytes` reads as the record the reader name stands for.
bool reads(const QString& reader, const QByteArray& bytes) {
    if (reader == u"envelope") {
        return decodeJson<MessageEnvelope>(bytes).ok();
    }
    if (reader == u"ack") {
        return decodeJson<KorvixControlAck>(bytes).ok();
    }
    if (reader == u"frame") {
        return decodeJson<RecordingStatusFrame>(bytes).ok();
    }
    if (reader == u"health") {
        return decodeJson<HealthResponse>(bytes).ok();
    }
    if (reader == u"discovery") {
        return decodeJson<KorvixDiscovery>(bytes).ok();
    }
    if (reader == u"timer") {
        return decodeJson<KorvixTimerState>(bytes).ok();
    }
    if (reader == u"toggle") {
        return decodeJson<RecordingToggleResponse>(bytes).ok();
    }
    qFatal("unknown reader %s", qPrintable(reader));
}

// A QSet has no defined order, so its values are sorted before they are compared with the sorted
// expected list.
QStringList sorted(const QSet<QString>& set) {
    QStringList list = set.values();
    list.sort();
    return list;
}

// A complete recording_status object, including intent, which recordingFrame splices into a
// one-device list.
const char* const recordingStatus = "{'status':'recording','acquiring':true,'sd_ok':true,"
                                    "'stale':false,'intent':'start'}";

// Wraps a devices array in a recording.status frame with a camelCase tsMs. The devices text also
// goes through jsonText, so both pieces use the same quoting.
QByteArray frameWith(const QByteArray& devices) {
    return jsonText("{'kind':'recording.status','tsMs':1700000000000,'devices':") +
           jsonText(devices) + "}";
}

} // namespace

class TestFrames : public QObject {
    Q_OBJECT
private slots:
    // Which documents each reader accepts: required keys missing, null or of the wrong type
    // refuse the record, optional ones do not, and nothing is converted between JSON kinds.
    void readability_data() {
        // The reader column holds one of the names in readers, and readable is the expected result
        // of reads for that document.
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");

        // Keys other than kind are allowed; an envelope needs only a string kind.
        QTest::newRow("envelope") << "envelope" << jsonText("{'kind':'ingress.status','x':1}")
                                  << true;
        QTest::newRow("envelope without kind") << "envelope" << jsonText("{}") << false;
        QTest::newRow("envelope kind null") << "envelope" << jsonText("{'kind':null}") << false;
        QTest::newRow("envelope kind number") << "envelope" << jsonText("{'kind':5}") << false;
        // A bare JSON string is not an object, so it is refused even though its text is a valid
        // kind.
        QTest::newRow("envelope as text") << "envelope" << jsonText("'ingress.status'") << false;

        QTest::newRow("ack minimal")
            << "ack" << jsonText("{'kind':'ingress.control','command':'c','source':'s','ts_ms':1}")
            << true;
        // The four optional acknowledgement fields may be null; only kind, command, source and
        // ts_ms are required.
        QTest::newRow("ack optional nulls")
            << "ack"
            << jsonText("{'kind':'k','command':'c','source':'s','ts_ms':1,'device_id':null,"
                        "'client':null,'value':null,'request_id':null}")
            << true;
        QTest::newRow("ack without source")
            << "ack" << jsonText("{'kind':'k','command':'c','ts_ms':1}") << false;
        QTest::newRow("ack source null")
            << "ack" << jsonText("{'kind':'k','command':'c','source':null,'ts_ms':1}") << false;
        QTest::newRow("ack without kind")
            << "ack" << jsonText("{'command':'c','source':'s','ts_ms':1}") << false;
        QTest::newRow("ack without command")
            << "ack" << jsonText("{'kind':'k','source':'s','ts_ms':1}") << false;
        QTest::newRow("ack without ts_ms")
            << "ack" << jsonText("{'kind':'k','command':'c','source':'s'}") << false;
        QTest::newRow("ack ts_ms as text")
            << "ack" << jsonText("{'kind':'k','command':'c','source':'s','ts_ms':'1'}") << false;
        // A fraction for an integer field refuses the record instead of being truncated.
        QTest::newRow("ack ts_ms fraction")
            << "ack" << jsonText("{'kind':'k','command':'c','source':'s','ts_ms':1.5}") << false;
        // The next four rows refuse values of the wrong JSON kind with no conversion. device_id
        // must be a number and request_id a string. client and value must be objects, as
        // controlAckKeepsEveryField reads them.
        QTest::newRow("ack device_id as text")
            << "ack"
            << jsonText("{'kind':'k','command':'c','source':'s','ts_ms':1,'device_id':'3'}")
            << false;
        QTest::newRow("ack client a list")
            << "ack" << jsonText("{'kind':'k','command':'c','source':'s','ts_ms':1,'client':[1]}")
            << false;
        QTest::newRow("ack value a text")
            << "ack" << jsonText("{'kind':'k','command':'c','source':'s','ts_ms':1,'value':'on'}")
            << false;
        QTest::newRow("ack request_id a number")
            << "ack" << jsonText("{'kind':'k','command':'c','source':'s','ts_ms':1,'request_id':7}")
            << false;

        QTest::newRow("frame") << "frame" << frameWith("[]") << true;
        // A snake_case ts_ms does not refuse the frame. recordingFrame shows it is ignored as an
        // unknown key, leaving tsMs empty.
        QTest::newRow("frame snake ts key")
            << "frame" << jsonText("{'kind':'recording.status','ts_ms':5,'devices':[]}") << true;
        QTest::newRow("frame without devices")
            << "frame" << jsonText("{'kind':'recording.status','tsMs':5}") << false;
        // devices has no alternate spelling, so device_list leaves devices missing and the frame
        // is refused.
        QTest::newRow("frame snake devices key")
            << "frame" << jsonText("{'kind':'recording.status','device_list':[]}") << false;
        QTest::newRow("frame devices null")
            << "frame" << jsonText("{'kind':'recording.status','devices':null}") << false;
        QTest::newRow("frame devices an object")
            << "frame" << jsonText("{'kind':'recording.status','devices':{}}") << false;
        QTest::newRow("frame without kind") << "frame" << jsonText("{'devices':[]}") << false;
        QTest::newRow("frame tsMs as text")
            << "frame" << jsonText("{'kind':'k','tsMs':'5','devices':[]}") << false;
        // Each device block needs device_id and recording_status in snake_case, and
        // recording_status needs acquiring. A block missing any of these refuses the whole frame,
        // even when other blocks are fine, as the two-block row shows.
        QTest::newRow("frame block without device_id")
            << "frame"
            << frameWith("[{'recording_status':{'status':'idle','acquiring':false,"
                         "'sd_ok':true,'stale':false}}]")
            << false;
        QTest::newRow("frame block without recording_status")
            << "frame" << frameWith("[{'device_id':1}]") << false;
        QTest::newRow("frame block camelCase keys")
            << "frame"
            << frameWith("[{'deviceId':1,'recordingStatus':{'status':'idle',"
                         "'acquiring':false,'sd_ok':true,'stale':false}}]")
            << false;
        QTest::newRow("frame status without acquiring")
            << "frame"
            << frameWith("[{'device_id':1,'recording_status':{'status':'idle','sd_ok':true,"
                         "'stale':false}}]")
            << false;
        QTest::newRow("frame one bad block of two")
            << "frame"
            << frameWith("[{'device_id':1,'recording_status':{'status':'idle','acquiring':false,"
                         "'sd_ok':true,'stale':false}},{'device_id':2}]")
            << false;

        // ok must be a JSON boolean. false is still a readable reply, while text, a number or null
        // is not.
        QTest::newRow("health ok") << "health" << jsonText("{'ok':true}") << true;
        QTest::newRow("health not ok") << "health" << jsonText("{'ok':false}") << true;
        QTest::newRow("health without ok") << "health" << jsonText("{'status':'ok'}") << false;
        QTest::newRow("health ok null") << "health" << jsonText("{'ok':null}") << false;
        QTest::newRow("health ok as text") << "health" << jsonText("{'ok':'true'}") << false;
        QTest::newRow("health ok as number") << "health" << jsonText("{'ok':1}") << false;

        // Every discovery field is optional and may be null, but the document itself must be an
        // object. A list or null is refused.
        QTest::newRow("discovery empty") << "discovery" << jsonText("{}") << true;
        QTest::newRow("discovery nulls")
            << "discovery" << jsonText("{'kind':null,'features':null,'endpoints':null}") << true;
        QTest::newRow("discovery features a text")
            << "discovery" << jsonText("{'features':'status'}") << false;
        QTest::newRow("discovery feature a number")
            << "discovery" << jsonText("{'features':['a',1]}") << false;
        QTest::newRow("discovery api_version a number")
            << "discovery" << jsonText("{'api_version':1}") << false;
        // endpoints must be an object whose values are strings. A list, or a path given as a
        // number, refuses the record.
        QTest::newRow("discovery endpoints a list")
            << "discovery" << jsonText("{'endpoints':['/v1/stream']}") << false;
        QTest::newRow("discovery endpoint path a number")
            << "discovery" << jsonText("{'endpoints':{'stream':1}}") << false;
        QTest::newRow("discovery a list") << "discovery" << jsonText("[]") << false;
        QTest::newRow("discovery null") << "discovery" << jsonText("null") << false;

        // Only started_at_ms is optional. duration_ms, remaining_ms and is_running are required
        // and may not be null.
        QTest::newRow("timer")
            << "timer"
            << jsonText(
                   "{'started_at_ms':10,'duration_ms':600000,'remaining_ms':5,'is_running':true}")
            << true;
        QTest::newRow("timer without start")
            << "timer" << jsonText("{'duration_ms':1,'remaining_ms':1,'is_running':false}") << true;
        QTest::newRow("timer without duration")
            << "timer" << jsonText("{'remaining_ms':1,'is_running':false}") << false;
        QTest::newRow("timer remaining null")
            << "timer" << jsonText("{'duration_ms':1,'remaining_ms':null,'is_running':false}")
            << false;
        QTest::newRow("timer running as number")
            << "timer" << jsonText("{'duration_ms':1,'remaining_ms':1,'is_running':1}") << false;
        // 1.5 is refused, yet timerState reads 600000.0 as 600000, so a number with no fractional
        // part is accepted for an integer field.
        QTest::newRow("timer duration fraction")
            << "timer" << jsonText("{'duration_ms':1.5,'remaining_ms':1,'is_running':true}")
            << false;
        QTest::newRow("timer start as text")
            << "timer"
            << jsonText("{'started_at_ms':'10','duration_ms':1,'remaining_ms':1,'is_running':true}")
            << false;

        // Every toggle field is optional, but state must be an object. Inside it, accepted and
        // recording must be booleans and agreement must be text.
        QTest::newRow("toggle empty") << "toggle" << jsonText("{}") << true;
        QTest::newRow("toggle state null")
            << "toggle" << jsonText("{'ok':true,'state':null}") << true;
        QTest::newRow("toggle ok as text") << "toggle" << jsonText("{'ok':'yes'}") << false;
        QTest::newRow("toggle state a list") << "toggle" << jsonText("{'state':[]}") << false;
        QTest::newRow("toggle accepted as text")
            << "toggle" << jsonText("{'state':{'accepted':'yes'}}") << false;
        QTest::newRow("toggle recording as number")
            << "toggle" << jsonText("{'state':{'recording':1}}") << false;
        QTest::newRow("toggle agreement as bool")
            << "toggle" << jsonText("{'state':{'agreement':true}}") << false;
        QTest::newRow("toggle a list") << "toggle" << jsonText("[{}]") << false;
        QTest::newRow("toggle a text") << "toggle" << jsonText("'ok'") << false;
    }
    void readability() {
        QFETCH(QString, reader);
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        QCOMPARE(reads(reader, json), readable);
    }

    // Whatever the bytes, every reader answers with an error, never a crash.
    void badInputIsRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("truncated") << jsonText("{'kind':'ingress.control','command':'c','sou");
        QTest::newRow("not UTF-8") << QByteArray("{\"kind\":\"\xff\xfe\",\"ok\":true}");
        QTest::newRow("cut UTF-8 sequence") << QByteArray("{\"kind\":\"\xe2\x82\"}");
        // 200000 opening brackets: nesting this deep must end in an error rather than a crash.
        QTest::newRow("deeply nested") << QByteArray(200000, '[');
        // The brackets are balanced and the object is complete, so only the nesting depth inside
        // the member can cause the refusal.
        QTest::newRow("deeply nested member") << jsonText("{'kind':'k','devices':") +
                                                     QByteArray(100000, '[') +
                                                     QByteArray(100000, ']') + "}";
        // Whitespace only, one byte longer than maxJsonBytes.
        QTest::newRow("huge") << QByteArray(maxJsonBytes + 1, ' ');
        // Text after a complete document, or a second document, is refused, so a reader must
        // consume the whole input.
        QTest::newRow("trailing garbage") << jsonText("{'ok':true} x");
        QTest::newRow("two documents") << jsonText("{'ok':true}{'ok':true}");
    }
    // The reader's name is the failure message, so a failing row shows which reader accepted the
    // bad bytes.
    void badInputIsRefused() {
        QFETCH(QByteArray, bytes);
        for (const QString& reader : readers) {
            QVERIFY2(!reads(reader, bytes), qPrintable(reader));
        }
    }

    // The envelope keeps only kind, and the extra ts_ms does not stop it from reading.
    void envelopeKind() {
        QCOMPARE(decoded<MessageEnvelope>(jsonText("{'kind':'ingress.control','ts_ms':1}")).kind,
                 QStringLiteral("ingress.control"));
    }

    // A status-stream frame is parsed once and read as the record its kind names; what cannot
    // be read says why.
    void statusStreamFrames_data() {
        // content holds a StatusStreamFrame::Content cast to int, so the column needs no metatype
        // for the enum.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("content");
        QTest::addColumn<bool>("hasRecord");
        using C = StatusStreamFrame::Content;
        // The content is chosen from kind alone. ingress.status gives status, ingress.control
        // gives controlAck, any other kind gives other, and text with no readable kind gives
        // unreadable.
        QTest::newRow("not JSON") << QByteArray("{garbage") << int(C::unreadable) << false;
        QTest::newRow("no kind") << jsonText("{'ts_ms':5}") << int(C::unreadable) << false;
        QTest::newRow("status") << jsonText("{'kind':'ingress.status','ts_ms':5,'devices':[]}")
                                << int(C::status) << true;
        // A device_id given as text fails the status record, yet the content is still status, with
        // no record attached.
        QTest::newRow("unreadable status")
            << jsonText("{'kind':'ingress.status','devices':[{'device_id':'Ada'}]}")
            << int(C::status) << false;
        QTest::newRow("acknowledgement")
            << jsonText("{'kind':'ingress.control','command':'c','source':'s','request_id':'r',"
                        "'ts_ms':1}")
            << int(C::controlAck) << true;
        QTest::newRow("unreadable acknowledgement")
            << jsonText("{'kind':'ingress.control','command':'c'}") << int(C::controlAck) << false;
        // An unknown kind yields other, with no record and no error text.
        QTest::newRow("another kind")
            << jsonText("{'kind':'ingress.heartbeat'}") << int(C::other) << false;
    }
    // The frame is read once; each test row reads one of status, controlAck or neither.
    void statusStreamFrames() {
        QFETCH(QByteArray, json);
        QFETCH(int, content);
        QFETCH(bool, hasRecord);
        const StatusStreamFrame frame = readStatusStreamFrame(json);
        QCOMPARE(int(frame.content), content);
        QCOMPARE(bool(frame.status || frame.controlAck), hasRecord);
        if (frame.status) {
            // Only the status row yields a status record, and its fixture carries ts_ms 5, so tsMs
            // must be 5. Likewise, only the acknowledgement row yields an ack, with request_id r.
            QCOMPARE(frame.status->tsMs, std::optional<qint64>(5));
        }
        if (frame.controlAck) {
            QCOMPARE(frame.controlAck->requestId, std::optional<QString>("r"));
        }
        // An error text is expected exactly when a known or unreadable kind yielded no record.
        // Failed reads therefore explain themselves, and other stays silent.
        const bool unread = content != int(StatusStreamFrame::Content::other) && !hasRecord;
        QCOMPARE(!frame.error.isEmpty(), unread);
    }

    void controlAckKeepsEveryField() {
        // client and value are objects of any shape, kept as AnyDecodableMap, and the fixture
        // mixes every JSON kind to check that each is kept.
        const auto ack = decoded<KorvixControlAck>(jsonText(
            "{'kind':'ingress.control','command':'recording','device_id':7,'source':'tablet',"
            "'client':{'app':'vantaline','build':12},"
            "'value':{'count':3,'ratio':0.5,'label':'7','on':true,'none':null,"
            "'nested':{'list':[1,'two']}},"
            "'request_id':'qov-18c-1','ts_ms':1700000000123}"));
        QCOMPARE(ack.kind, QStringLiteral("ingress.control"));
        QCOMPARE(ack.command, QStringLiteral("recording"));
        QCOMPARE(ack.deviceId, std::optional<qint64>(7));
        QCOMPARE(ack.source, QStringLiteral("tablet"));
        QCOMPARE(ack.requestId, std::optional<QString>("qov-18c-1"));
        QCOMPARE(ack.tsMs, qint64(1700000000123));

        // client is held as a map whose members keep their JSON types, so build stays a qint64.
        QVERIFY(ack.client);
        QCOMPARE(*ack.client->find("app")->get<QString>(), QStringLiteral("vantaline"));
        QCOMPARE(*ack.client->find("build")->get<qint64>(), qint64(12));

        // Each value keeps its JSON kind: no number becomes text or the other way round.
        QVERIFY(ack.value);
        const AnyDecodableMap& value = *ack.value;
        // members.keys keeps the order of the document, including the key whose value is null.
        QCOMPARE(value.members.keys,
                 (std::vector<QString>{"count", "ratio", "label", "on", "none", "nested"}));
        QCOMPARE(*value.find("count")->get<qint64>(), qint64(3));
        QCOMPARE(*value.find("ratio")->get<double>(), 0.5);
        QCOMPARE(*value.find("label")->get<QString>(), QStringLiteral("7"));
        QCOMPARE(*value.find("on")->get<bool>(), true);
        // A null member is still found, but it holds no value.
        QVERIFY(!value.find("none")->hasValue());
        const auto* nested = value.find("nested")->get<AnyDecodable::Map>();
        QVERIFY(nested);
        const auto* list = nested->find("list")->get<AnyDecodable::List>();
        QVERIFY(list);
        QCOMPARE(*(*list)[0].get<qint64>(), qint64(1));
        QCOMPARE(*(*list)[1].get<QString>(), QStringLiteral("two"));
    }

    // Absent optional fields leave empty optionals, and a ts_ms of 0 is accepted.
    void controlAckOptionalsAbsent() {
        const auto ack = decoded<KorvixControlAck>(
            jsonText("{'kind':'k','command':'c','source':'s','ts_ms':0}"));
        QVERIFY(!ack.deviceId);
        QVERIFY(!ack.client);
        QVERIFY(!ack.value);
        QVERIFY(!ack.requestId);
    }

    // Reads one device from a camelCase frame and checks the frame fields and the nested
    // snake_case status fields.
    void recordingFrame() {
        const auto frame = decoded<RecordingStatusFrame>(
            frameWith(QByteArray("[{'device_id':3,'recording_status':") + recordingStatus + "}]"));
        QCOMPARE(frame.kind, QStringLiteral("recording.status"));
        QCOMPARE(frame.tsMs, std::optional<qint64>(1700000000000));
        QCOMPARE(frame.devices.size(), 1);
        QCOMPARE(frame.devices[0].deviceId, qint64(3));
        QCOMPARE(frame.devices[0].recordingStatus.status, QStringLiteral("recording"));
        QVERIFY(frame.devices[0].recordingStatus.acquiring);
        QCOMPARE(frame.devices[0].recordingStatus.intent, std::optional<QString>("start"));

        // The frame's own keys are camelCase: a snake_case time is not the frame's time.
        const auto snake = decoded<RecordingStatusFrame>(
            jsonText("{'kind':'recording.status','ts_ms':5,'devices':[]}"));
        QVERIFY(!snake.tsMs);
        QVERIFY(snake.devices.isEmpty());
    }

    // Extra keys such as version are ignored, and ok carries the boolean as given.
    void health() {
        QVERIFY(decoded<HealthResponse>(jsonText("{'ok':true}")).ok);
        QVERIFY(!decoded<HealthResponse>(jsonText("{'ok':false,'version':'2'}")).ok);
    }

    // snake_case keys map to the camelCase fields, such as api_version to apiVersion and
    // recording_stream to recordingStream.
    void discoveryFields() {
        const auto d = decoded<KorvixDiscovery>(jsonText(
            "{'kind':'korvix.discover','api_version':'1.4','supported_api_versions':['1.3',"
            "'1.4'],'features':['recording.stream'],'supported_commands':[],"
            "'endpoints':{'status':'/v1/control/status','recording_stream':'/x'}}"));
        QCOMPARE(d.kind, std::optional<QString>("korvix.discover"));
        QCOMPARE(d.apiVersion, std::optional<QString>("1.4"));
        QCOMPARE(d.supportedAPIVersions, std::optional(QStringList{"1.3", "1.4"}));
        QCOMPARE(d.features, std::optional(QStringList{"recording.stream"}));
        // An empty list stays a present, empty optional, unlike an absent key.
        QCOMPARE(d.supportedCommands, std::optional<QStringList>(QStringList()));
        QVERIFY(d.endpoints);
        QCOMPARE(d.endpoints->status, std::optional<QString>("/v1/control/status"));
        QCOMPARE(d.endpoints->recordingStream, std::optional<QString>("/x"));
        // An endpoint missing from the object leaves its field empty.
        QVERIFY(!d.endpoints->command);

        // An empty object leaves every optional field absent, endpoints included.
        const auto empty = decoded<KorvixDiscovery>(jsonText("{}"));
        QVERIFY(!empty.kind && !empty.apiVersion && !empty.supportedAPIVersions &&
                !empty.features && !empty.supportedCommands && !empty.endpoints);
    }

    // mismatchedEndpoints names every expected endpoint whose path is missing, null or not exactly
    // the expected path given in the "all expected" row. Case, a leading space or a trailing slash
    // each count as a mismatch. A camelCase key is not read, so recordingStream leaves
    // recording_stream missing. With no endpoints at all, the result is all five names.
    void mismatchedEndpoints_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("mismatched"); // sorted
        const QStringList all = {"command", "discover", "recording_stream", "status", "stream"};
        QTest::newRow("no endpoints") << jsonText("{}") << all;
        QTest::newRow("endpoints null") << jsonText("{'endpoints':null}") << all;
        QTest::newRow("endpoints empty") << jsonText("{'endpoints':{}}") << all;
        QTest::newRow("all expected")
            << jsonText(
                   "{'endpoints':{'status':'/v1/control/status','command':'/v1/control/command',"
                   "'stream':'/v1/stream','recording_stream':'/v1/recording/stream',"
                   "'discover':'/v1/control/discover'}}")
            << QStringList();
        QTest::newRow("stream with trailing slash")
            << jsonText(
                   "{'endpoints':{'status':'/v1/control/status','command':'/v1/control/command',"
                   "'stream':'/v1/stream/','recording_stream':'/v1/recording/stream',"
                   "'discover':'/v1/control/discover'}}")
            << QStringList{"stream"};
        QTest::newRow("case, space, null and camelCase key")
            << jsonText(
                   "{'endpoints':{'status':'/V1/control/status','command':' /v1/control/command',"
                   "'stream':null,'recordingStream':'/v1/recording/stream',"
                   "'discover':'/v1/control/discover'}}")
            << QStringList{"command", "recording_stream", "status", "stream"};
        // Each path is checked against its own key's expected value, so two correct paths under
        // swapped keys both mismatch.
        QTest::newRow("paths swapped")
            << jsonText(
                   "{'endpoints':{'status':'/v1/control/command','command':'/v1/control/status',"
                   "'stream':'/v1/stream','recording_stream':'/v1/recording/stream',"
                   "'discover':'/v1/control/discover'}}")
            << QStringList{"command", "status"};
    }
    // The result is a set, so it is sorted before the comparison.
    void mismatchedEndpoints() {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, mismatched);
        QCOMPARE(sorted(decoded<KorvixDiscovery>(json).mismatchedEndpoints()), mismatched);
    }

    // started_at_ms keeps a 13-digit value as a qint64, and a remaining time of 0 is kept, not
    // treated as missing.
    void timerState() {
        const auto t = decoded<KorvixTimerState>(
            jsonText("{'started_at_ms':1700000000000,'duration_ms':600000.0,'remaining_ms':0,"
                     "'is_running':false}"));
        QCOMPARE(t.startedAtMs, std::optional<qint64>(1700000000000));
        QCOMPARE(t.durationMs, qint64(600000));
        QCOMPARE(t.remainingMs, qint64(0));
        QVERIFY(!t.isRunning);
        // Without started_at_ms, the timer still reads, with startedAtMs empty.
        QVERIFY(!decoded<KorvixTimerState>(
                     jsonText("{'duration_ms':1,'remaining_ms':1,'is_running':true}"))
                     .startedAtMs);
    }

    // Every state field is read, and agreement is wrapped in a RecordingAgreement built from its
    // text.
    void toggleResponseFields() {
        const auto r = decoded<RecordingToggleResponse>(
            jsonText("{'ok':true,'state':{'accepted':true,'recording':false,'status':'pending',"
                     "'message':'m','intent':'stop','device_actual':'idle','agreement':'agree'}}"));
        QCOMPARE(r.ok, std::optional<bool>(true));
        QVERIFY(r.state);
        QCOMPARE(r.state->accepted, std::optional<bool>(true));
        QCOMPARE(r.state->recording, std::optional<bool>(false));
        QCOMPARE(r.state->status, std::optional<QString>("pending"));
        QCOMPARE(r.state->message, std::optional<QString>("m"));
        QCOMPARE(r.state->intent, std::optional<QString>("stop"));
        QCOMPARE(r.state->deviceActual, std::optional<QString>("idle"));
        QCOMPARE(r.state->agreement, std::optional(RecordingAgreement(QStringLiteral("agree"))));
    }

    // The result read from Korvix's reply, and the text it shows. `requested` is the direction
    // the app asked for (-1: not given).
    void startResultFromResponse_data() {
        // accepted comes from state.accepted when present, else from ok, else it is true.
        // requestedRecording comes from state.recording when present. Otherwise it is true only
        // for an intent of exactly "start", and false for any other non-null intent. With no
        // recording and no intent, it falls back to requested, and then to false. status defaults
        // to "accepted", and message is state.message.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("requested");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("requestedRecording");
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<QString>("text");
        const std::optional<QString> none;

        QTest::newRow("empty reply")
            << jsonText("{}") << -1 << true << false << "accepted" << none << "Stop requested";
        QTest::newRow("empty reply to a start")
            << jsonText("{}") << 1 << true << true << "accepted" << none << "Start requested";
        QTest::newRow("empty reply to a stop")
            << jsonText("{}") << 0 << true << false << "accepted" << none << "Stop requested";
        // accepted is false here, yet the text still reads "Start requested", so the display text
        // for status accepted does not depend on accepted.
        QTest::newRow("not ok, no state") << jsonText("{'ok':false}") << 1 << false << true
                                          << "accepted" << none << "Start requested";
        QTest::newRow("not ok, empty state") << jsonText("{'ok':false,'state':{}}") << -1 << false
                                             << false << "accepted" << none << "Stop requested";
        QTest::newRow("state accepted beats ok")
            << jsonText("{'ok':false,'state':{'accepted':true}}") << -1 << true << false
            << "accepted" << none << "Stop requested";
        QTest::newRow("state refused beats ok")
            << jsonText("{'ok':true,'state':{'accepted':false}}") << -1 << false << false
            << "accepted" << none << "Stop requested";
        QTest::newRow("intent start") << jsonText("{'state':{'intent':'start'}}") << -1 << true
                                      << true << "accepted" << none << "Start requested";
        QTest::newRow("intent Start is no start")
            << jsonText("{'state':{'intent':'Start'}}") << 1 << true << false << "accepted" << none
            << "Stop requested";
        QTest::newRow("intent stop beats the request")
            << jsonText("{'state':{'intent':'stop'}}") << 1 << true << false << "accepted" << none
            << "Stop requested";
        QTest::newRow("recording beats intent")
            << jsonText("{'state':{'recording':false,'intent':'start'}}") << 1 << true << false
            << "accepted" << none << "Stop requested";
        QTest::newRow("recording beats the request")
            << jsonText("{'state':{'recording':true}}") << 0 << true << true << "accepted" << none
            << "Start requested";
        // Null values for recording and intent count as absent, so the request decides.
        QTest::newRow("null direction falls back to the request")
            << jsonText("{'state':{'recording':null,'intent':null}}") << 1 << true << true
            << "accepted" << none << "Start requested";
        QTest::newRow("confirmed start")
            << jsonText("{'ok':true,'state':{'status':'confirmed','recording':true,'message':'x'}}")
            << -1 << true << true << "confirmed" << std::optional<QString>("x")
            << "Recording started";
        QTest::newRow("pending stop")
            << jsonText("{'state':{'status':'pending','intent':'stop'}}") << -1 << true << false
            << "pending" << none << "Stop requested; waiting for device";
        QTest::newRow("accepted with message")
            << jsonText("{'state':{'message':'Queued on gateway'}}") << 1 << true << true
            << "accepted" << std::optional<QString>("Queued on gateway") << "Queued on gateway";
        // An empty message is still a message and becomes the display text.
        QTest::newRow("storage blocked, empty message")
            << jsonText("{'state':{'accepted':false,'status':'blocked_storage','message':''}}") << 1
            << false << true << "blocked_storage" << std::optional<QString>("") << "";
    }
    void startResultFromResponse() {
        QFETCH(QByteArray, json);
        QFETCH(int, requested);
        QFETCH(bool, accepted);
        QFETCH(bool, requestedRecording);
        QFETCH(QString, status);
        QFETCH(std::optional<QString>, message);
        QFETCH(QString, text);
        const auto response = decoded<RecordingToggleResponse>(json);
        // requested -1 becomes no direction, 1 becomes start and 0 becomes stop.
        const auto result = RecordingStartResult::fromResponse(
            response, requested < 0 ? std::nullopt : std::optional<bool>(requested == 1));
        QCOMPARE(result.accepted, accepted);
        QCOMPARE(result.requestedRecording, requestedRecording);
        QCOMPARE(result.status, status);
        QCOMPARE(result.message, message);
        // A result read from a reply never carries an errorMessage.
        QVERIFY(!result.errorMessage);
        QCOMPARE(result.displayMessage(), text);
    }

    void displayMessage_data() {
        // From these rows, errorMessage wins whenever it is present, even when it is empty.
        // confirmed and pending give fixed texts by direction and ignore message, and
        // transport_timeout gives its own fixed text. blocked_storage, blocked_finalizing,
        // intent_recorded_device_disagreed and accepted show the message when one is present, even
        // when it is empty, and otherwise a fixed or direction-based text.
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("start");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<std::optional<QString>>("errorMessage");
        QTest::addColumn<QString>("text");
        const std::optional<QString> none;
        const std::optional<QString> korvix("Korvix says");
        const QString storage =
            "Device storage is unhealthy; fix the SD card before starting a recording.";
        const QString finalizing =
            "Device is still finalizing a previous recording; wait for it to finish.";
        const QString disagreed = "Korvix sent the command, but the device did not confirm it";

        QTest::newRow("error message first")
            << "confirmed" << true << korvix << std::optional<QString>("Timed out") << "Timed out";
        QTest::newRow("empty error message counts")
            << "pending" << false << none << std::optional<QString>("") << "";
        QTest::newRow("confirmed start")
            << "confirmed" << true << korvix << none << "Recording started";
        QTest::newRow("confirmed stop")
            << "confirmed" << false << none << none << "Recording stopped";
        QTest::newRow("pending start")
            << "pending" << true << korvix << none << "Start requested; waiting for device";
        QTest::newRow("pending stop")
            << "pending" << false << none << none << "Stop requested; waiting for device";
        QTest::newRow("transport timeout ignores message")
            << "transport_timeout" << true << korvix << none
            << "Recording command did not reach the gateway in time. Check Wi-Fi and try again.";
        QTest::newRow("storage with message")
            << "blocked_storage" << true << korvix << none << "Korvix says";
        QTest::newRow("storage with empty message")
            << "blocked_storage" << true << std::optional<QString>("") << none << "";
        QTest::newRow("storage without message")
            << "blocked_storage" << true << none << none << storage;
        QTest::newRow("finalizing with message")
            << "blocked_finalizing" << true << korvix << none << "Korvix says";
        QTest::newRow("finalizing without message")
            << "blocked_finalizing" << false << none << none << finalizing;
        QTest::newRow("disagreed with message")
            << "intent_recorded_device_disagreed" << true << korvix << none << "Korvix says";
        QTest::newRow("disagreed without message")
            << "intent_recorded_device_disagreed" << true << none << none << disagreed;
        QTest::newRow("accepted with message")
            << "accepted" << false << korvix << none << "Korvix says";
        QTest::newRow("accepted start") << "accepted" << true << none << none << "Start requested";
        QTest::newRow("accepted stop") << "accepted" << false << none << none << "Stop requested";
        // Status words are matched exactly, so an unknown word or one differing in case or spacing
        // falls back to the direction text.
        QTest::newRow("unknown word stop") << "queued" << false << none << none << "Stop requested";
        QTest::newRow("status words are case-sensitive")
            << "Confirmed" << true << none << none << "Start requested";
        QTest::newRow("padded status word")
            << " pending" << false << none << none << "Stop requested";
    }
    // The result is filled by hand, so status and errorMessage combinations that no reply produces
    // can be set. accepted is always true here.
    void displayMessage() {
        QFETCH(QString, status);
        QFETCH(bool, start);
        QFETCH(std::optional<QString>, message);
        QFETCH(std::optional<QString>, errorMessage);
        QFETCH(QString, text);
        RecordingStartResult result;
        result.accepted = true;
        result.requestedRecording = start;
        result.status = status;
        result.message = message;
        result.errorMessage = errorMessage;
        QCOMPARE(result.displayMessage(), text);
    }
};

// Generates a main that runs every slot with a QCoreApplication, and the moc include supplies the
// Q_OBJECT code for the class declared in this file.
QTEST_GUILESS_MAIN(TestFrames)
#include "tst_frames.moc"
