/*
 * Pins down, byte for byte, how each request body is encoded for Korvix and which inputs make
 * encoding refuse. Each row builds a body and passes it through the local wire helper, which folds
 * the encodeBody result into either the exact bytes or a marker text. The row then compares that
 * with a hand-written expected string, so any change in key order, in omitting unset keys, in
 * escaping or in number format fails a row. The fixed client block is spliced into the
 * expectations by concatenation, so it is written only once. Further tables check the shortest
 * float text for the electrode distance and that a non-finite number, however deep, refuses the
 * body.
 */
#include "protocol/DeviceNoteBody.h"
#include "protocol/DeviceStageBody.h"
#include "protocol/DeviceWearerBody.h"
#include "protocol/ExternalMarkerBody.h"
#include "protocol/KorvixCommandBody.h"
#include "protocol/QuestionnaireBodies.h"
#include "protocol/RecordingControlBody.h"
#include "protocol/TimerStartBody.h"

#include <QtTest>
#include <cmath>
#include <limits>

namespace {

// The fixed client block, as it must appear on the wire.
const QByteArray client = "{\"client_id\":\"ipad_stage\",\"client_name\":\"Vantaline "
                          "App\",\"client_role\":\"ipad\",\"client_platform\":\"ios\"}";

// The bytes a body is sent as, or a marker text when its encoding is refused.
template <RequestBody T>
QByteArray wire(const T& body) {
    // Encoded carries optional bytes and an error text; its three possible outcomes are folded
    // into one QByteArray so a single QCOMPARE can check each row.
    const Encoded encoded = encodeBody(body);
    // No bytes means refusal; the marker frame "<refused: " plus ">" is 11 bytes, and the error
    // text goes between them.
    if (!encoded.bytes) {
        return "<refused: " + encoded.error.toUtf8() + ">";
    }
    // Bytes that arrive together with an error are never accepted: they collapse to a marker that
    // matches no expected JSON.
    return encoded.error.isEmpty() ? *encoded.bytes : QByteArray("<bytes with an error>");
}

// Sets only the four members that every expected phase-change value carries; the optional members
// stay unset so that rows can show they are omitted, and rows that need them fill them on a copy.
PhaseChangeValue minimalPhaseChange() {
    PhaseChangeValue value;
    value.event = QStringLiteral("phase_entered");
    value.deviceId = 3;
    value.phase = QStringLiteral("cooldown");
    value.timerSource = QStringLiteral("vantaline_app");
    return value;
}

// Both texts are set, but to null QStrings. The expected bytes write them as "" rather than
// dropping the key or writing null, so a set optional counts as present even when its text is
// null. The key "k-1" recurs in every row built from this body.
DeviceWearerBody clearingWearer() {
    DeviceWearerBody body;
    body.participantId = QString();
    body.wearerName = QString();
    body.idempotencyKey = QStringLiteral("k-1");
    return body;
}

// Marker value shared by both marker rows; the second row adds participantCode, durationSeconds
// and elapsedSeconds on a copy.
PresentationMarkerValue markerValue() {
    PresentationMarkerValue value;
    value.event = QStringLiteral("presentation_started");
    value.participantId = QStringLiteral("P07");
    value.participantName = QStringLiteral("Ada");
    value.deviceId = 2;
    value.phase = QStringLiteral("active");
    value.timerSource = QStringLiteral("vantaline_app");
    return value;
}

// Gives the body's own members the same device, phase and label as the value it carries; the head
// prefix expected in the marker rows spells these out, so any change here means changing that
// prefix too.
ExternalMarkerBody markerBody(const PresentationMarkerValue& value) {
    ExternalMarkerBody body;
    body.markerCode = 12;
    body.label = QStringLiteral("presentation_started");
    body.deviceId = 2;
    body.phase = QStringLiteral("active");
    body.participant = QStringLiteral("Ada");
    body.value = value;
    return body;
}

// Activation value for the command rows; participantCode and stageConfirmation stay unset here and
// are filled in later through the body's optional, so their positions on the wire can be checked.
PresentationActivationValue activationValue() {
    PresentationActivationValue value;
    value.event = QStringLiteral("presentation_started");
    value.participantId = QStringLiteral("P07");
    value.participantName = QStringLiteral("Ada");
    value.deviceId = 2;
    value.phase = QStringLiteral("active");
    value.durationSeconds = 300;
    value.timerSource = QStringLiteral("vantaline_app");
    value.stageActivation = QStringLiteral("main");
    return value;
}

// Status body with only the required members set; its answered ids list stays empty and is still
// expected as [] on the wire.
QuestionnaireStatusBody statusBody() {
    QuestionnaireStatusBody body;
    body.slot = QStringLiteral("q1");
    body.state = QStringLiteral("in_progress");
    body.idempotencyKey = QStringLiteral("k-3");
    body.source = QStringLiteral("ipad_stage");
    return body;
}

// Answer map mixing an integer, a fraction, a null and an array that holds a null. Its keys run a_
// to d_, and the expected text lists them in that order. Nulls inside this map are answer values
// and come out as null.
JSONValueMap answers() {
    JSONValueMap map;
    map.insert(QStringLiteral("a_count"), JSONValue::number(3));
    map.insert(QStringLiteral("b_mood"), JSONValue::number(2.5));
    map.insert(QStringLiteral("c_skipped"), JSONValue::null());
    map.insert(QStringLiteral("d_multi"),
               JSONValue::array({JSONValue::string(QStringLiteral("x")), JSONValue::boolean(true),
                                 JSONValue::null()}));
    return map;
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table that the slot
// of the same name without the suffix reads row by row through QFETCH.
class TestRequestBodies : public QObject {
    Q_OBJECT
private slots:
    // Each body's bytes as Korvix receives them: keys in the documented order, the client block
    // where it belongs, optional keys only when set, never a null of the body's own.
    void wireBytes_data() {
        // written holds the output of wire, so a refusal shows up in the failure message as its
        // marker text instead of as missing bytes.
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QByteArray>("expected");

        // A default KorvixClient must encode to exactly the constant block that later rows splice
        // in.
        QTest::newRow("client block") << wire(KorvixClient{}) << client;

        QTest::newRow("phase change without optional fields")
            << wire(minimalPhaseChange())
            << QByteArray("{\"event\":\"phase_entered\",\"device_id\":3,\"phase\":\"cooldown\","
                          "\"timer_source\":\"vantaline_app\"}");
        {
            PhaseChangeValue value = minimalPhaseChange();
            value.participantId = QStringLiteral("P07");
            value.participantCode = QStringLiteral("C-7");
            value.participantName = QStringLiteral("Ada");
            // Zero is a set value, not an absent one, so queue_position:0 must appear. The
            // participant members land between event and device_id, while queue_position sits
            // between phase and timer_source.
            value.queuePosition = 0;
            QTest::newRow("phase change with every field")
                << wire(value)
                << QByteArray("{\"event\":\"phase_entered\",\"participant_id\":\"P07\","
                              "\"participant_code\":\"C-7\",\"participant_name\":\"Ada\","
                              "\"device_id\":3,\"phase\":\"cooldown\",\"queue_position\":0,"
                              "\"timer_source\":\"vantaline_app\"}");
        }
        {
            DeviceStageBody body;
            body.stage = QStringLiteral("anticipation");
            body.idempotencyKey = QStringLiteral("k-2");
            QTest::newRow("stage without value")
                << wire(body)
                << "{\"stage\":\"anticipation\",\"client\":" + client +
                       ",\"idempotency_key\":\"k-2\"}";
            // Giving the same body a value appends value as the last key, after idempotency_key,
            // with the value's unset members still omitted.
            body.value = minimalPhaseChange();
            QTest::newRow("stage with value")
                << wire(body)
                << "{\"stage\":\"anticipation\",\"client\":" + client +
                       ",\"idempotency_key\":\"k-2\",\"value\":{\"event\":\"phase_entered\","
                       "\"device_id\":3,\"phase\":\"cooldown\",\"timer_source\":"
                       "\"vantaline_app\"}}";
        }

        QTest::newRow("wearer cleared: empty texts are values")
            << wire(clearingWearer())
            << "{\"participant_id\":\"\",\"wearer_name\":\"\",\"client\":" + client +
                   ",\"idempotency_key\":\"k-1\"}";
        {
            DeviceWearerBody body;
            body.participantId = QStringLiteral("P07");
            body.wearerId = QStringLiteral("w-12");
            // The name holds a non-ASCII letter, a double quote and a backslash. The expected text
            // keeps the letter as raw two-byte UTF-8 and escapes only the quote and the backslash.
            body.wearerName = QStringLiteral("Zo\u00eb \"Z\" \\ Ng");
            body.profileImageDataUrl = QStringLiteral("data:image/jpeg;base64,AAAA");
            body.pictureDataUrl = QStringLiteral("data:image/png;base64,BBBB");
            body.profileImageUrl = QStringLiteral("http://korvix.local/p.jpg");
            // 17.3f is not exactly 17.3; the expected 17.3 shows the float is printed in its
            // shortest form for a float, not widened to double, which would print many more
            // digits.
            body.electrodeDistanceCm = 17.3f;
            body.queuePosition = 4;
            body.stage = QStringLiteral("preparation");
            body.studyId = QStringLiteral("S-1");
            StudyInfoInput info;
            info.comment = QStringLiteral("left ear");
            info.electrodeDistance = QStringLiteral("17.3");
            body.studyInfo = info;
            JSONValueMap metadata;
            metadata.insert(QStringLiteral("emoji"),
                            JSONValue::string(QStringLiteral("\U0001F98A")));
            metadata.insert(QStringLiteral("participant_code"),
                            JSONValue::string(QStringLiteral("P07")));
            metadata.insert(QStringLiteral("rank"), JSONValue::number(3));
            // A null nested inside metadata is written as null, unlike the body's unset optional
            // members, which are left out.
            metadata.insert(QStringLiteral("tags"),
                            JSONValue::object({{QStringLiteral("none"), JSONValue::null()}}));
            body.metadata = metadata;
            body.idempotencyKey = QStringLiteral("k-4");
            QTest::newRow("wearer with every field")
                << wire(body)
                << "{\"participant_id\":\"P07\",\"wearer_id\":\"w-12\",\"wearer_name\":"
                   "\"Zo\xc3\xab "
                   "\\\"Z\\\" \\\\ Ng\",\"profile_image_data_url\":\"data:image/jpeg;base64,AAAA\","
                   "\"picture_data_url\":\"data:image/png;base64,BBBB\",\"profile_image_url\":"
                   "\"http://korvix.local/p.jpg\",\"electrode_distance_cm\":17.3,"
                   "\"queue_position\":4,\"stage\":\"preparation\",\"study_id\":\"S-1\","
                   "\"study_info\":{\"comment\":\"left ear\",\"electrode_distance\":\"17.3\"},"
                   "\"metadata\":{\"emoji\":\"\xf0\x9f\xa6\x8a\",\"participant_code\":\"P07\","
                   "\"rank\":3,\"tags\":{\"none\":null}},\"client\":" +
                       client + ",\"idempotency_key\":\"k-4\"}";
        }
        {
            DeviceWearerBody body = clearingWearer();
            // reset() empties the optional, so participant_id disappears entirely, in contrast to
            // the null-text wearer_name, which stays as "".
            body.participantId.reset();
            // An empty study info and an empty map are still present values and come out as {}.
            body.studyInfo = StudyInfoInput{};
            body.metadata = JSONValueMap{};
            QTest::newRow("wearer with empty study info and metadata")
                << wire(body)
                << "{\"wearer_name\":\"\",\"study_info\":{},\"metadata\":{},\"client\":" + client +
                       ",\"idempotency_key\":\"k-1\"}";
        }

        {
            QuestionnaireBody body;
            body.questionnaire = answers();
            body.questionnaireId = QStringLiteral("q2");
            body.status = QStringLiteral("completed");
            body.idempotencyKey = QStringLiteral("k-5");
            // Expected text of answers(): 3 stays integral, 2.5 keeps its fraction, and the nulls,
            // including the one inside the array, survive.
            const QByteArray map = "{\"a_count\":3,\"b_mood\":2.5,\"c_skipped\":null,"
                                   "\"d_multi\":[\"x\",true,null]}";
            QTest::newRow("questionnaire: client written fourth")
                << wire(body)
                << "{\"questionnaire\":" + map +
                       ",\"questionnaire_id\":\"q2\",\"status\":\"completed\",\"client\":" +
                       client + ",\"idempotency_key\":\"k-5\"}";
            // Dropping status and key removes both keys, while client stays right after
            // questionnaire_id.
            body.status.reset();
            body.idempotencyKey.reset();
            QTest::newRow("questionnaire without status and key")
                << wire(body)
                << "{\"questionnaire\":" + map +
                       ",\"questionnaire_id\":\"q2\",\"client\":" + client + "}";
            body.questionnaireId.reset();
            // The questionnaire map has no optional wrapper; even when cleared it is still
            // written, as {}.
            body.questionnaire.clear();
            QTest::newRow("questionnaire with only its map")
                << wire(body) << "{\"questionnaire\":{},\"client\":" + client + "}";
        }

        QTest::newRow("questionnaire status with no answers")
            << wire(statusBody())
            << "{\"slot\":\"q1\",\"state\":\"in_progress\",\"answered_question_ids\":[],"
               "\"idempotency_key\":\"k-3\",\"source\":\"ipad_stage\",\"client\":" +
                   client + "}";
        {
            QuestionnaireStatusBody body = statusBody();
            // last_question_id, error_code and error_message go between answered_question_ids and
            // idempotency_key; client stays last in this body.
            body.answeredQuestionIds = {QStringLiteral("mood"), QStringLiteral("sleep")};
            body.lastQuestionId = QStringLiteral("sleep");
            body.errorCode = QStringLiteral("upload_failed");
            body.errorMessage = QStringLiteral("Timed out");
            QTest::newRow("questionnaire status with every field")
                << wire(body)
                << "{\"slot\":\"q1\",\"state\":\"in_progress\",\"answered_question_ids\":"
                   "[\"mood\",\"sleep\"],\"last_question_id\":\"sleep\",\"error_code\":"
                   "\"upload_failed\",\"error_message\":\"Timed out\",\"idempotency_key\":"
                   "\"k-3\",\"source\":\"ipad_stage\",\"client\":" +
                       client + "}";
        }

        // Timer start is the only body here whose expected bytes carry no client block.
        QTest::newRow("timer start: no client block")
            << wire(TimerStartBody{120000}) << QByteArray("{\"duration_ms\":120000}");

        {
            DeviceNoteBody body;
            body.text = QStringLiteral("electrode loose");
            QTest::newRow("note without value")
                << wire(body) << "{\"text\":\"electrode loose\",\"client\":" + client + "}";
            // Inserted as kind then empty, but expected as empty then kind: the map's own
            // iteration order, not the order of the initializer, decides the key order. The null
            // QString entry comes out as "".
            body.value = TextMap{{QStringLiteral("kind"), QStringLiteral("hardware")},
                                 {QStringLiteral("empty"), QString()}};
            QTest::newRow("note with value")
                << wire(body)
                << "{\"text\":\"electrode loose\",\"client\":" + client +
                       ",\"value\":{\"empty\":\"\",\"kind\":\"hardware\"}}";
        }

        {
            // Both recording rows share the key and the timeout and differ only in the bool;
            // ack_timeout_ms follows idempotency_key in each.
            RecordingControlBody body;
            body.recording = true;
            body.idempotencyKey = QStringLiteral("k-6");
            body.ackTimeoutMs = 2000;
            QTest::newRow("recording start")
                << wire(body)
                << "{\"recording\":true,\"client\":" + client +
                       ",\"idempotency_key\":\"k-6\",\"ack_timeout_ms\":2000}";
            body.recording = false;
            QTest::newRow("recording stop")
                << wire(body)
                << "{\"recording\":false,\"client\":" + client +
                       ",\"idempotency_key\":\"k-6\",\"ack_timeout_ms\":2000}";
        }

        {
            KorvixCommandBody body;
            body.command = QStringLiteral("confirm_main");
            // 9223372036854775807 is the qint64 maximum and a double cannot hold it exactly, so
            // the expected digits require the id to reach the text without passing through
            // floating point.
            body.deviceId = std::numeric_limits<qint64>::max();
            QTest::newRow("command without value, 64-bit device id exact")
                << wire(body)
                << "{\"command\":\"confirm_main\",\"device_id\":9223372036854775807,\"client\":" +
                       client + "}";
            body.deviceId = 2;
            body.value = activationValue();
            QTest::newRow("command with activation value")
                << wire(body)
                << "{\"command\":\"confirm_main\",\"device_id\":2,\"client\":" + client +
                       ",\"value\":{\"event\":\"presentation_started\",\"participant_id\":\"P07\","
                       "\"participant_name\":\"Ada\",\"device_id\":2,\"phase\":\"active\","
                       "\"duration_seconds\":300,\"timer_source\":\"vantaline_app\","
                       "\"stage_activation\":\"main\"}}";
            // Edits the body's stored value in place through the optional's ->. participant_code
            // lands between participant_id and participant_name, and stage_confirmation goes last.
            body.value->participantCode = QStringLiteral("C-7");
            body.value->stageConfirmation = QStringLiteral("main");
            QTest::newRow("command with full activation value")
                << wire(body)
                << "{\"command\":\"confirm_main\",\"device_id\":2,\"client\":" + client +
                       ",\"value\":{\"event\":\"presentation_started\",\"participant_id\":\"P07\","
                       "\"participant_code\":\"C-7\",\"participant_name\":\"Ada\",\"device_id\":2,"
                       "\"phase\":\"active\",\"duration_seconds\":300,\"timer_source\":"
                       "\"vantaline_app\",\"stage_activation\":\"main\",\"stage_confirmation\":"
                       "\"main\"}}";
        }

        {
            // Shared prefix of both marker rows: client sits after label and before the body's
            // device_id, phase and participant, and value follows them.
            const QByteArray head = "{\"marker_code\":12,\"label\":\"presentation_started\","
                                    "\"client\":" +
                                    client +
                                    ",\"device_id\":2,\"phase\":\"active\",\"participant\":"
                                    "\"Ada\",\"value\":";
            // In the marker value the timer source key is timerSource, while the phase-change and
            // activation values use timer_source.
            QTest::newRow("marker: value always written, timerSource in camel case")
                << wire(markerBody(markerValue()))
                << head + "{\"event\":\"presentation_started\",\"participant_id\":\"P07\","
                          "\"participant_name\":\"Ada\",\"device_id\":2,\"phase\":\"active\","
                          "\"timerSource\":\"vantaline_app\"}}";
            PresentationMarkerValue value = markerValue();
            value.participantCode = QStringLiteral("C-7");
            // duration_seconds and elapsed_seconds both precede timerSource, and elapsed_seconds 0
            // is written because it is set.
            value.durationSeconds = 300;
            value.elapsedSeconds = 0;
            QTest::newRow("marker with every field")
                << wire(markerBody(value))
                << head + "{\"event\":\"presentation_started\",\"participant_id\":\"P07\","
                          "\"participant_code\":\"C-7\",\"participant_name\":\"Ada\","
                          "\"device_id\":2,\"phase\":\"active\",\"duration_seconds\":300,"
                          "\"elapsed_seconds\":0,\"timerSource\":\"vantaline_app\"}}";
        }
    }
    void wireBytes() {
        QFETCH(QByteArray, written);
        QFETCH(QByteArray, expected);
        QCOMPARE(written, expected);
    }

    // The electrode distance is a 32-bit float and travels in its shortest text.
    void electrodeDistanceShortestForm_data() {
        QTest::addColumn<float>("distance");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("17.3") << 17.3f << QByteArray("17.3");
        QTest::newRow("0.1") << 0.1f << QByteArray("0.1");
        // Whole and zero values print with no decimal point or exponent.
        QTest::newRow("whole") << 20.0f << QByteArray("20");
        QTest::newRow("zero") << 0.0f << QByteArray("0");
        QTest::newRow("negative") << -2.5f << QByteArray("-2.5");
        // nextafter gives the float directly above 17.0f. 17.000002 is the shortest decimal that
        // reads back as that float; fewer digits would read back as 17.0f itself.
        QTest::newRow("smallest step above 17")
            << std::nextafter(17.0f, 18.0f) << QByteArray("17.000002");
    }
    void electrodeDistanceShortestForm() {
        QFETCH(float, distance);
        QFETCH(QByteArray, text);
        // Starts from clearingWearer so that only the distance differs; electrode_distance_cm sits
        // between wearer_name and client.
        DeviceWearerBody body = clearingWearer();
        body.electrodeDistanceCm = distance;
        QCOMPARE(wire(body), "{\"participant_id\":\"\",\"wearer_name\":\"\","
                             "\"electrode_distance_cm\":" +
                                 text + ",\"client\":" + client + ",\"idempotency_key\":\"k-1\"}");
    }

    // A number JSON cannot carry refuses the whole body, so the request is never sent.
    void nonFiniteNumberRefused_data() {
        QTest::addColumn<QByteArray>("written");
        // The float NaN and infinities go into the 32-bit distance field; the double ones go into
        // JSON numbers in metadata and answers.
        const float nanF = std::numeric_limits<float>::quiet_NaN();
        const float infF = std::numeric_limits<float>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();

        // A structured binding over an initializer list of pairs yields one row per non-finite
        // float, each built on a fresh clearing body.
        for (const auto& [name, value] :
             {std::pair{"electrode distance NaN", nanF}, std::pair{"electrode distance +inf", infF},
              std::pair{"electrode distance -inf", -infF}}) {
            DeviceWearerBody body = clearingWearer();
            body.electrodeDistanceCm = value;
            QTest::newRow(name) << wire(body);
        }
        {
            DeviceWearerBody body = clearingWearer();
            // The infinity sits in an array inside an object inside metadata, next to a finite 1,
            // so the check must reach every level, and one bad element refuses everything.
            body.metadata = JSONValueMap{
                {QStringLiteral("deep"),
                 JSONValue::object(
                     {{QStringLiteral("list"),
                       JSONValue::array({JSONValue::number(1), JSONValue::number(inf)})}})}};
            QTest::newRow("metadata number nested deep") << wire(body);
        }
        {
            QuestionnaireBody body;
            body.questionnaire = answers();
            // A valid answer map plus one NaN entry: the whole body is refused, not just that
            // answer.
            body.questionnaire.insert(QStringLiteral("broken"), JSONValue::number(nan));
            QTest::newRow("questionnaire answer NaN") << wire(body);
            // Reuses the body from the NaN row and puts -inf under the same key broken.
            body.questionnaire.insert(QStringLiteral("broken"), JSONValue::number(-inf));
            QTest::newRow("questionnaire answer -inf") << wire(body);
        }
    }
    void nonFiniteNumberRefused() {
        QFETCH(QByteArray, written);
        // A size above 11 means the refusal carried a non-empty error text, because the marker
        // frame alone is 11 bytes.
        QVERIFY2(written.startsWith("<refused: ") && written.size() > 11, written.constData());
    }
};

// Runs the tests under a QCoreApplication with no GUI; the moc include follows because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestRequestBodies)
#include "tst_requestbodies.moc"
