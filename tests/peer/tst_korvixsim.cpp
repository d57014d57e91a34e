/*
 * Drives SimulatedKorvix through real HTTP, stream and UDP clients on loopback. Before building
 * the simulator, init installs a ManualClock and HighRandom as the shared sources, so timestamps
 * start at startMs and wandering device values only move up; cleanup tears down in reverse. Tests
 * post control requests, then read the outcome both from a polled /v1/control/status document and
 * from frames on an open stream, using pointer lookups through the at and has helpers. Other cases
 * inject route faults, change when acknowledgements go out, drop connections for a pause, answer a
 * UDP probe, step the simulation by hand and inflate text fields.
 */
#include "ManualClock.h"
#include "SimulatedKorvix.h"
#include "TestClient.h"
#include "platform/RandomSource.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Always the top of the range, so the devices' wandering values move predictably.
class HighRandom final : public RandomSource {
public:
    // Ignores the lower bound and returns upper, so every draw from uniform takes its largest
    // value.
    double uniform(double, double upper) override { return upper; }
};

// Fixed epoch milliseconds for the manual clock; document timestamps are checked against it plus
// any advanced time, so two 1 s advances give startMs + 2000.
constexpr qint64 startMs = 1'700'000'000'000;

// Turns a slash path such as /devices/0/stage into a JSON pointer lookup; at throws when nothing
// is there, so absence is tested with has instead.
Json at(const Json& document, const QString& pointer) {
    return document.at(Json::json_pointer(pointer.toStdString()));
}

bool has(const Json& document, const QString& pointer) {
    return document.contains(Json::json_pointer(pointer.toStdString()));
}

// The messages of a stream that are frames of the given kind, in order.
QList<Json> framesOfKind(const StreamClient& client, const char* kind) {
    // Collects frames in arrival order so callers can index them.
    QList<Json> frames;
    for (int i = 0; i < client.messageCount(); ++i) {
        const Json frame = client.messageJson(i);
        // A frame without a kind field compares as an empty string and is skipped rather than
        // throwing.
        if (frame.value("kind", std::string()) == kind) {
            frames.append(frame);
        }
    }
    return frames;
}

} // namespace

class TestKorvixSim : public QObject {
    Q_OBJECT

    ManualClock* clock = nullptr;
    // Held by value and installed as the shared random source in init; cleanup deletes sim before
    // unsetting it, so the simulator never sees it vanish.
    HighRandom random;
    SimulatedKorvix* sim = nullptr;
    QNetworkAccessManager* manager = nullptr;

    // Reads the peer's current host and port, so URLs are right even though the simulator listens
    // on port 0.
    QUrl url(const QString& path) const { return sim->peer().url(path); }

private slots:
    void init() {
        // The clock and random source are made shared before the simulator is constructed, which
        // is why the first status reports ts_ms equal to startMs.
        clock = new ManualClock(startMs);
        Clock::setShared(clock);
        RandomSource::setShared(&random);
        sim = new SimulatedKorvix;
        // Every test starts with the stream acknowledgement sent after the HTTP reply; only the
        // acknowledgement test changes this.
        sim->setAckTiming(FakeKorvixPeer::AckTiming::afterReply);
        // Port 0 lets the system pick a free port; url() reads the real one back.
        QVERIFY(sim->listen(QHostAddress(QHostAddress::LocalHost), 0));
        manager = new QNetworkAccessManager;
    }

    // Reverse order of init: the manager and simulator go before the shared sources they may use,
    // and the clock is deleted only after it is unshared.
    void cleanup() {
        delete manager;
        delete sim;
        RandomSource::setShared(nullptr);
        Clock::setShared(nullptr);
        delete clock;
    }

    void servesAHealthyHostWithDevices() {
        // The starting state: health and discovery match the fixtures, status has five devices and
        // three participants, device index 1 is acquiring and index 4 reports sd_ok false.
        QCOMPARE(getUrl(*manager, url("/health")).json(), healthFixture());
        QCOMPARE(getUrl(*manager, url("/v1/control/discover")).json(), discoveryDocumentFixture());
        const Json status = getUrl(*manager, url("/v1/control/status")).json();
        QCOMPARE(at(status, "/ts_ms"), Json(startMs));
        QCOMPARE(at(status, "/devices").size(), std::size_t(5));
        QCOMPARE(at(status, "/participants").size(), std::size_t(3));
        QCOMPARE(at(status, "/devices/1/recording_status/acquiring"), Json(true));
        QCOMPARE(at(status, "/devices/4/recording_status/sd_ok"), Json(false));
    }

    void controlRequestsAreAppliedAndAcknowledged_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("replyPointer"); // empty: reply not checked
        QTest::addColumn<QByteArray>("replyValue");
        QTest::addColumn<QString>("statePointer");  // empty: status not checked
        QTest::addColumn<QByteArray>("stateValue"); // "absent": the pointer names nothing

        // Device ids count from one while document indexes count from zero, so id 4 shows up at
        // /devices/3 and id 1 at /devices/0.
        const auto device = [](qint64 id, const char* action) {
            return korvixpath::deviceControlPath(id, QString::fromLatin1(action));
        };
        // Metadata values come back as strings (age 31 becomes "31") and the empty nested object
        // is left out; with a study id the provisioning reads verified.
        QTest::newRow("wearer assigned")
            << device(4, "wearer")
            << QByteArray("{\"participant_id\":\"P-9\",\"wearer_name\":\"Dana Roe\",\"study_id\":"
                          "\"S-09\",\"metadata\":{\"participant_code\":\"P-9\",\"age\":31,"
                          "\"nested\":{}},\"client\":{},\"idempotency_key\":\"k\"}")
            << 200 << "/state/canonical_participant/study_info_readiness/provisioning_status"
            << QByteArray("\"verified\"") << "/devices/3/wearer/metadata"
            << QByteArray("{\"participant_code\":\"P-9\",\"age\":\"31\"}");
        // Without a study id the wearer cannot start recording, and the new fourth participant,
        // index 3, reports incomplete provisioning.
        QTest::newRow("wearer without study id")
            << device(4, "wearer")
            << QByteArray("{\"participant_id\":\"P-9\",\"wearer_name\":\"D\"}") << 200
            << "/state/canonical_participant/study_info_readiness/can_start_recording"
            << QByteArray("false") << "/participants/3/study_info_readiness/provisioning_status"
            << QByteArray("\"incomplete\"");
        // An empty id and name clear the wearer, so the wearer key disappears from the device.
        QTest::newRow("wearer cleared")
            << device(1, "wearer") << QByteArray("{\"participant_id\":\"\",\"wearer_name\":\"\"}")
            << 200 << QString() << QByteArray() << "/devices/0/wearer" << QByteArray("absent");
        QTest::newRow("stage moved")
            << device(1, "stage") << QByteArray("{\"stage\":\"cooldown\"}") << 200 << "/ok"
            << QByteArray("true") << "/participants/0/stage" << QByteArray("\"cooldown\"");
        // A refused stage leaves the device in its earlier phase, anticipation.
        QTest::newRow("unknown stage")
            << device(1, "stage") << QByteArray("{\"stage\":\"lunch\"}") << 422 << "/error"
            << QByteArray("\"invalid_stage\"") << "/devices/0/phase_status"
            << QByteArray("\"anticipation\"");
        QTest::newRow("unknown device")
            << device(9, "stage") << QByteArray("{\"stage\":\"active\"}") << 404 << "/error"
            << QByteArray("\"unknown_device\"") << QString() << QByteArray();
        QTest::newRow("unreadable body")
            << device(1, "stage") << QByteArray("stage=active") << 400 << "/error"
            << QByteArray("\"invalid_body\"") << QString() << QByteArray();
        // The start stays pending until the device follows, and the device shows itself as
        // starting.
        QTest::newRow("recording start")
            << device(4, "recording") << QByteArray("{\"recording\":true,\"ack_timeout_ms\":2000}")
            << 200 << "/state/status" << QByteArray("\"pending\"")
            << "/devices/3/recording_status/status" << QByteArray("\"online (starting)\"");
        // Device 5 is the one whose storage is not ok: the call still returns 200, but the start
        // is blocked and no intent is recorded.
        QTest::newRow("recording blocked by storage")
            << device(5, "recording") << QByteArray("{\"recording\":true}") << 200
            << "/state/status" << QByteArray("\"blocked_storage\"")
            << "/devices/4/recording_status/intent" << QByteArray("absent");
        QTest::newRow("recording stop")
            << device(2, "recording") << QByteArray("{\"recording\":false}") << 200
            << "/state/recording" << QByteArray("false") << "/devices/1/recording_status/intent"
            << QByteArray("\"stop\"");
        QTest::newRow("questionnaire progress")
            << device(1, "questionnaire_status")
            << QByteArray("{\"slot\":\"q1\",\"state\":\"in_progress\",\"answered_question_ids\":"
                          "[\"a\",\"b\"],\"idempotency_key\":\"k\",\"source\":\"ipad_stage\"}")
            << 200 << QString() << QByteArray()
            << "/devices/0/questionnaire_status/answered_question_ids"
            << QByteArray("[\"a\",\"b\"]");
        QTest::newRow("questionnaire submitted")
            << device(1, "questionnaire")
            << QByteArray("{\"questionnaire\":{\"a\":1},\"questionnaire_id\":\"q2\"}") << 200
            << QString() << QByteArray() << "/participants/0/questionnaire/questionnaire_id"
            << QByteArray("\"q2\"");
        QTest::newRow("note") << device(3, "notes") << QByteArray("{\"text\":\"loose strap\"}")
                              << 200 << "/ok" << QByteArray("true") << QString() << QByteArray();
        // The command carries its device id in the body; the 120 s duration ends the presentation
        // at startMs + 120000 because the manual clock has not moved.
        QTest::newRow("presentation confirmed")
            << "/v1/control/command"
            << QByteArray("{\"command\":\"confirm_main\",\"device_id\":3,\"value\":{"
                          "\"duration_seconds\":120}}")
            << 200 << QString() << QByteArray() << "/devices/2/presentation/ends_ms"
            << QByteArray::number(startMs + 120'000);
        QTest::newRow("unknown command")
            << "/v1/control/command" << QByteArray("{\"command\":\"dance\",\"device_id\":3}") << 422
            << "/error" << QByteArray("\"unsupported_command\"") << QString() << QByteArray();
        // The timer reports the full duration as remaining because no time passes.
        QTest::newRow("recovery timer")
            << "/v1/timer/start" << QByteArray("{\"duration_ms\":120000}") << 200 << "/remaining_ms"
            << QByteArray("120000") << QString() << QByteArray();
        // A presentation_ended marker for device 2 removes the presentation entry at index 1.
        QTest::newRow("presentation ended")
            << "/v1/markers"
            << QByteArray("{\"marker_code\":202,\"label\":\"presentation_ended\",\"device_id\":2,"
                          "\"phase\":\"active\",\"participant\":\"Ben\",\"value\":{}}")
            << 200 << QString() << QByteArray() << "/devices/1/presentation"
            << QByteArray("absent");
    }

    void controlRequestsAreAppliedAndAcknowledged() {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, replyPointer);
        QFETCH(QByteArray, replyValue);
        QFETCH(QString, statePointer);
        QFETCH(QByteArray, stateValue);

        StreamClient stream;
        // The stream is opened before the request so it is there to receive the acknowledgement.
        QVERIFY(openStream(stream, sim->peer(), "/v1/stream"));

        // qov-t-1 must come back as request_id in the acknowledgement.
        const HttpResult reply = postJson(*manager, url(path), body, "qov-t-1");
        QCOMPARE(reply.status, status);
        if (!replyPointer.isEmpty()) {
            QCOMPARE(at(reply.json(), replyPointer), parseJson(replyValue));
        }

        // Any 2xx counts as applied; every other row must leave the stream silent.
        const bool accepted = status >= 200 && status < 300;
        if (accepted) {
            // The acknowledgement, then the status that shows the change.
            QTRY_COMPARE(framesOfKind(stream, "ingress.status").size(), 1);
            const QList<Json> acks = framesOfKind(stream, "ingress.control");
            QCOMPARE(acks.size(), 1);
            QCOMPARE(at(acks[0], "/request_id"), Json("qov-t-1"));
            QCOMPARE(at(acks[0], "/source"), Json("ipad_stage"));
            QCOMPARE(stream.messageJson(0), acks[0]);
        } else {
            // A short wait lets any wrongly sent frame arrive before the test asserts silence.
            QTest::qWait(50);
            QCOMPARE(stream.messages().size(), 0);
        }

        if (!statePointer.isEmpty()) {
            const Json polled = getUrl(*manager, url("/v1/control/status")).json();
            // The same pointer is checked in the polled document and, for accepted requests, in
            // the first status frame, so the two views must agree.
            QList<Json> documents{polled};
            if (accepted) {
                documents.append(framesOfKind(stream, "ingress.status").first());
            }
            for (const Json& document : documents) {
                // "absent" is a marker rather than JSON: it asks that the pointer resolve to
                // nothing.
                if (stateValue == "absent") {
                    QVERIFY2(!has(document, statePointer), document.dump().c_str());
                } else {
                    QCOMPARE(at(document, statePointer), parseJson(stateValue));
                }
            }
        }
    }

    void routesCanBeMadeToFail_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status"); // 0: no HTTP reply
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("error envelope")
            << "envelope" << 409
            << QByteArray("{\"error\":\"simulated_fault\",\"message\":\"Korvix refused the "
                          "request.\"}");
        QTest::newRow("HTTP error") << "http" << 500 << QByteArray("Internal Server Error");
        QTest::newRow("hang") << "hang" << 0 << QByteArray();
        QTest::newRow("dropped connection") << "drop" << 0 << QByteArray();
    }

    void routesCanBeMadeToFail() {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        StreamClient stream;
        QVERIFY(openStream(stream, sim->peer(), "/v1/stream"));
        const QString path = korvixpath::deviceControlPath(4, "notes");
        // An unknown fault kind is refused and injects nothing.
        QVERIFY(!sim->injectFault(path, "explode"));
        QVERIFY(sim->injectFault(path, kind));

        QNetworkRequest request(url(path));
        request.setRawHeader("Content-Type", "application/json");
        // For the hang and drop rows no HTTP reply arrives, so the expected status is 0 and the
        // body empty.
        const HttpResult reply = sendRequest(*manager, request, "POST", "{\"text\":\"hi\"}", 300);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.body, body);
        QTest::qWait(50);
        QCOMPARE(stream.messageCount(), 0); // a failed request is not acknowledged
        // Other routes still answer.
        QCOMPARE(
            postJson(*manager, url(korvixpath::deviceControlPath(3, "notes")), "{\"text\":\"hi\"}")
                .status,
            200);
    }

    void acknowledgementsCanComeBeforeTheReplyOrNever() {
        StreamClient stream;
        QVERIFY(openStream(stream, sim->peer(), "/v1/stream"));
        const QString path = korvixpath::deviceControlPath(4, "notes");

        // With never, the request still gets 200, but nothing reaches the stream.
        sim->setAckTiming(FakeKorvixPeer::AckTiming::never);
        QCOMPARE(postJson(*manager, url(path), "{\"text\":\"one\"}", "qov-n-1").status, 200);
        QTest::qWait(50);
        QCOMPARE(stream.messageCount(), 0);

        // Acknowledged (and the change shown) while the reply is still on its way.
        sim->setAckTiming(FakeKorvixPeer::AckTiming::beforeReply);
        QNetworkRequest request(url(path));
        request.setRawHeader("X-Request-Id", "qov-n-2");
        // Posted without waiting, so the stream can be checked while the reply is still
        // outstanding.
        QNetworkReply* pending = manager->post(request, "{\"text\":\"two\"}");
        // Two messages: the acknowledgement carrying qov-n-2, then the status showing the change.
        QTRY_COMPARE(stream.messageCount(), 2);
        QCOMPARE(at(stream.messageJson(0), "/request_id"), Json("qov-n-2"));
        QCOMPARE(at(stream.messageJson(1), "/kind"), Json("ingress.status"));
        QTRY_VERIFY(pending->isFinished());
        QCOMPARE(pending->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // The reply returned by post belongs to the caller, so it is released here.
        pending->deleteLater();
    }

    // A dropped network keeps the simulated state: the streams end, new connections are refused
    // for the pause, then the host answers on the same port with what it had.
    void droppedConnectionsKeepTheState() {
        StreamClient stream;
        QVERIFY(openStream(stream, sim->peer(), "/v1/stream"));
        QCOMPARE(postJson(*manager, url(korvixpath::deviceControlPath(4, "wearer")),
                          "{\"participant_id\":\"P-9\",\"wearer_name\":\"Dana Roe\","
                          "\"study_id\":\"S-09\"}")
                     .status,
                 200);
        // The port is saved before the drop to prove that the host returns on the same one.
        const quint16 port = sim->peer().port();
        const QUrl health = url("/health");
        // Armed before the drop so the stream's close is counted.
        QSignalSpy closed(&sim->peer(), &FakeKorvixPeer::streamDisconnected);

        // The recovery check below relies on QTRY's default timeout being longer than this one
        // second pause.
        sim->dropConnections(1s);
        QVERIFY(sim->isRefusingConnections());
        QCOMPARE(getUrl(*manager, health).error, QNetworkReply::ConnectionRefusedError);
        QTRY_COMPARE(closed.size(), 1);
        QTRY_COMPARE(stream.socket().state(), QAbstractSocket::UnconnectedState);

        QTRY_VERIFY(!sim->isRefusingConnections());
        QCOMPARE(sim->peer().port(), port);
        const Json status = getUrl(*manager, url("/v1/control/status")).json();
        QCOMPARE(at(status, "/devices/3/wearer/wearer_name"), Json("Dana Roe"));
        // Four participants: the three from the start plus the one the wearer request added before
        // the drop.
        QCOMPARE(at(status, "/participants").size(), std::size_t(4));
        StreamClient again;
        QVERIFY(openStream(again, sim->peer(), "/v1/stream"));
    }

    // A later assignment of the same wearer that leaves out the picture and some metadata (as
    // the app's resends do) keeps them; what it sends replaces the earlier values.
    void wearerDetailsThatAreNotResentAreKept() {
        const QUrl wearer = url(korvixpath::deviceControlPath(4, "wearer"));
        QCOMPARE(postJson(*manager, wearer,
                          "{\"participant_id\":\"P-9\",\"wearer_name\":\"Dana\","
                          "\"study_id\":\"S-9\",\"electrode_distance_cm\":4,"
                          "\"profile_image_data_url\":\"data:image/png;base64,AAAA\","
                          "\"metadata\":{\"emoji\":\"x\",\"visual_identity\":\"emoji\"}}")
                     .status,
                 200);
        // The resend leaves out study id, distance and picture, and its metadata holds only
        // visual_identity, which replaces the earlier value while emoji stays.
        QCOMPARE(postJson(*manager, wearer,
                          "{\"participant_id\":\"P-9\",\"wearer_name\":\"Dana Roe\","
                          "\"metadata\":{\"visual_identity\":\"photo\"}}")
                     .status,
                 200);
        const Json status = getUrl(*manager, url("/v1/control/status")).json();
        QCOMPARE(at(status, "/devices/3/wearer/wearer_name"), Json("Dana Roe"));
        QCOMPARE(at(status, "/devices/3/wearer/profile_image_data_url"),
                 Json("data:image/png;base64,AAAA"));
        QCOMPARE(at(status, "/devices/3/wearer/metadata"),
                 parseJson("{\"emoji\":\"x\",\"visual_identity\":\"photo\"}"));
        QCOMPARE(at(status, "/devices/3/wearer/study_id"), Json("S-9"));
        QCOMPARE(at(status, "/devices/3/wearer/electrode_distance_cm"), Json(4.0));
        // The kept study id still lets this wearer start recording.
        QCOMPARE(at(status, "/devices/3/wearer/study_info_readiness/can_start_recording"),
                 Json(true));

        // A clear forgets everything.
        QCOMPARE(
            postJson(*manager, wearer, "{\"participant_id\":\"\",\"wearer_name\":\"\"}").status,
            200);
        // A new participant after the clear inherits none of the earlier picture, metadata or
        // study id.
        QCOMPARE(postJson(*manager, wearer, "{\"participant_id\":\"P-10\",\"wearer_name\":\"Eli\"}")
                     .status,
                 200);
        const Json fresh = getUrl(*manager, url("/v1/control/status")).json();
        QVERIFY(!has(fresh, "/devices/3/wearer/profile_image_data_url"));
        QVERIFY(!has(fresh, "/devices/3/wearer/metadata"));
        QVERIFY(!has(fresh, "/devices/3/wearer/study_id"));
    }

    // The discovery probe is answered to its sender on loopback with the HTTP port.
    void answersTheDiscoveryProbe() {
        QVERIFY(sim->listenForProbes(QHostAddress(QHostAddress::LocalHost), 0));
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        // A datagram with other content goes first; only the matching probe gets a reply.
        probe.writeDatagram("not the probe\n", QHostAddress(QHostAddress::LocalHost),
                            sim->probePort());
        probe.writeDatagram("QJX1KORVIX_PROBE\n", QHostAddress(QHostAddress::LocalHost),
                            sim->probePort());
        QTRY_VERIFY(probe.hasPendingDatagrams());
        // The reply names the HTTP port rather than the probe port, and ends in a newline.
        QCOMPARE(probe.receiveDatagram().data(),
                 "ZUB7-KORVIX " + QByteArray::number(sim->peer().port()) + " korvix-sim\n");
        QVERIFY(!probe.hasPendingDatagrams()); // nothing for the other datagram
    }

    // Every control request is told with its status and its body on one line.
    void controlRequestsAreLoggedWithTheirBodies() {
        // Only lines starting with POST are kept below, since the activity signal may report other
        // traffic too.
        QSignalSpy activity(sim, &SimulatedKorvix::activity);
        const QString path = korvixpath::deviceControlPath(3, "notes");
        // The spaced body is logged compacted, and its escaped newline stays as backslash and n,
        // so the entry fits on one line.
        QCOMPARE(postJson(*manager, url(path), "{ \"text\": \"two\\nlines\" }", "r-1").status, 200);
        // A body that is not JSON is logged as it was sent.
        QCOMPARE(postJson(*manager, url(path), "not json", "r-2").status, 400);
        QStringList lines;
        for (const QList<QVariant>& signal : std::as_const(activity)) {
            if (signal.at(0).toString().startsWith(QLatin1String("POST"))) {
                lines.append(signal.at(0).toString());
            }
        }
        QCOMPARE(lines, (QStringList{
                            "POST " + path + " request=r-1 -> 200 body={\"text\":\"two\\nlines\"}",
                            "POST " + path + " request=r-2 -> 400 body=not json",
                        }));
    }

    void stepsMoveTheDevicesOnBothStreams() {
        StreamClient status;
        StreamClient recording;
        // Opened directly rather than through openStream, so the test waits until the peer counts
        // both streams before acting.
        QVERIFY(status.open(streamUrl(url({}), "/v1/stream")));
        QVERIFY(recording.open(streamUrl(url({}), "/v1/recording/stream")));
        QTRY_COMPARE(sim->peer().streamCount("/v1/recording/stream"), 1);
        QTRY_COMPARE(sim->peer().streamCount("/v1/stream"), 1);
        const Json before = getUrl(*manager, url("/v1/control/status")).json();
        QCOMPARE(postJson(*manager, url(korvixpath::deviceControlPath(4, "recording")),
                          "{\"recording\":true}")
                     .status,
                 200);
        QTRY_COMPARE(status.messages().size(), 2); // its acknowledgement and the status
        QTRY_COMPARE(recording.messages().size(), 1);
        // Right after the request the device is not acquiring yet.
        QCOMPARE(at(recording.messageJson(0), "/devices/3/recording_status/acquiring"),
                 Json(false));

        // Each step follows one second on the manual clock, so two steps add two frames to each
        // stream and bring ts_ms to startMs + 2000.
        for (int step = 1; step <= 2; ++step) {
            clock->advance(1s);
            sim->step();
        }
        QTRY_COMPARE(status.messages().size(), 4);
        QTRY_COMPARE(recording.messages().size(), 3);
        // Index 3 is the fourth status message: acknowledgement, status, then one frame per step.
        const Json latest = status.messageJson(3);
        QCOMPARE(at(latest, "/ts_ms"), Json(startMs + 2000));
        QCOMPARE(at(latest, "/devices/3/recording_status/status"), Json("online (recording)"));
        QCOMPARE(at(latest, "/devices/3/recording_status/device_actual"), Json("recording"));
        const Json frame = recording.messageJson(2);
        QCOMPARE(at(frame, "/kind"), Json("recording.status"));
        // Recording frames name the timestamp tsMs, unlike ts_ms in the status documents.
        QCOMPARE(at(frame, "/tsMs"), Json(startMs + 2000));
        QCOMPARE(at(frame, "/devices/3/device_id"), Json(4));
        QCOMPARE(at(frame, "/devices/3/recording_status/acquiring"), Json(true));
        // Heart rate climbs (the random source says "up") but stays within its range; the
        // battery of the recording device drains.
        QCOMPARE(at(latest, "/devices/0/hr_bpm"), Json(78));
        // These twenty steps leave the clock where it is; 95 is the heart rate the test expects
        // after them.
        for (int step = 0; step < 20; ++step) {
            sim->step();
        }
        QCOMPARE(at(sim->statusDocument(), "/devices/0/hr_bpm"), Json(95));
        // The device recording since the request must have less battery than in the document read
        // before it.
        QVERIFY(at(sim->statusDocument(), "/devices/3/battery").get<qint64>() <
                at(before, "/devices/3/battery").get<qint64>());
        // A free device reports neither heart rate nor contact.
        QVERIFY(!has(latest, "/devices/3/hr_bpm"));
    }

    // A text of the first worn device made as long as asked, in the device list and in the
    // participant entry alike; an unknown field is refused.
    void hugeTextsAreServed_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("pointers");
        QTest::newRow("emoji") << "emoji"
                               << QStringList{"/devices/0/wearer/metadata/emoji",
                                              "/participants/0/wearer/metadata/emoji"};
        QTest::newRow("name") << "name"
                              << QStringList{"/devices/0/wearer/wearer_name",
                                             "/participants/0/wearer/wearer_name"};
        QTest::newRow("code") << "code"
                              << QStringList{"/devices/0/wearer/metadata/participant_code",
                                             "/participants/0/wearer/metadata/participant_code"};
        QTest::newRow("alias") << "alias" << QStringList{"/devices/0/alias"};
    }
    void hugeTextsAreServed() {
        QFETCH(QString, field);
        QFETCH(QStringList, pointers);
        // Asks for 100000 bytes; the check allows up to 99 more, and the same text must appear at
        // every listed pointer.
        QVERIFY(sim->setHugeText(field, 100'000));
        const Json status = getUrl(*manager, url("/v1/control/status")).json();
        for (const QString& pointer : pointers) {
            const std::size_t bytes = at(status, pointer).get<std::string>().size();
            QVERIFY2(bytes >= 100'000 && bytes < 100'100, qPrintable(pointer));
        }
        // phase is not one of the supported fields, so the call fails.
        QVERIFY(!sim->setHugeText(QStringLiteral("phase"), 100));
    }
};

QTEST_GUILESS_MAIN(TestKorvixSim)
#include "tst_korvixsim.moc"
