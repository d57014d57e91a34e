// The recording stream: frames that patch the recording state of the current status, and the
// stream's own reopening with backoff.

#include "ServiceHarness.h"
#include "StatusFixtures.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Builds the baseline recording block: status "idle" and lastSeenMs 100. The 100 is what
// onlyTheRecordingStateCountsAsAChange expects to find still stored whenever a frame is not
// counted as a change.
RecordingFixture idle() {
    RecordingFixture recording;
    recording.status = QStringLiteral("idle");
    recording.lastSeenMs = 100;
    return recording;
}

// Builds a status document stamped tsMs, with devices 7 and 8 idle and device 9 without a
// recording block. init serves it at 1000, and aStatusDocumentReplacesThePatchedState sends it
// again at the later 1001.
Json statusWithDevices(qint64 tsMs) {
    StatusFixture status;
    status.tsMs = tsMs;
    DeviceFixture seven;
    seven.deviceId = 7;
    seven.recordingStatus = idle();
    DeviceFixture eight;
    eight.deviceId = 8;
    eight.recordingStatus = idle();
    DeviceFixture nine; // no recording status yet
    nine.deviceId = 9;
    status.devices = {seven, eight, nine};
    return status.toJson();
}

// A nullopt tsMs gives a frame without a time, which framesAreAppliedInTimestampOrder shows is
// applied whatever its order. The device blocks keep the order and duplicates given, which
// blocksFindTheirDevicesInAnyOrder relies on.
Json recordingFrame(std::optional<qint64> tsMs,
                    QList<std::pair<qint64, RecordingFixture>> devices) {
    RecordingFrameFixture frame;
    frame.tsMs = tsMs;
    frame.devices = std::move(devices);
    return frame.toJson();
}

// Returns the recording block of the first device in the current status with this id. It
// dereferences both the status and the block unchecked, so call it only after a status has arrived
// and the device has a block. Device 9 has one only once a frame patches it. An unknown id aborts
// the run through qFatal.
const KorvixRecordingStatus& recordingOf(const ZubKorvixService& service, qint64 deviceId) {
    for (const KorvixDevice& device : service.currentStatus()->devices) {
        if (device.deviceId == deviceId) {
            return *device.recordingStatus;
        }
    }
    qFatal("no such device");
}

} // namespace

class TestServiceRecording : public QObject {
    Q_OBJECT
private slots:
    // The peer serves the same document that startConnected is given. The revision is read only
    // after connecting, so each test counts bumps from a settled, connected baseline.
    void init() {
        h = std::make_unique<ServiceHarness>();
        h->peer.setStatusDocument(statusWithDevices(1000));
        QVERIFY(h->startConnected(statusWithDevices(1000)));
        revision = h->service->statusRevision();
    }
    void cleanup() { h.reset(); }

    // One frame that changes devices 7 and 8 must raise statusRevision by exactly one, not once
    // per device.
    void aFrameThatChangesTwoDevicesCountsOnce() {
        RecordingFixture recording = idle();
        recording.acquiring = true;
        recording.status = QStringLiteral("recording");
        recording.finalizeSeq = 4;
        h->peer.sendRecordingStatus(recordingFrame(50, {{7, recording}, {8, recording}}));
        QTRY_COMPARE(h->service->statusRevision(), revision + 1);
        // QTRY passes as soon as the first bump shows. Settling and comparing again catches a
        // second bump that would arrive later.
        ServiceHarness::settle();
        QCOMPARE(h->service->statusRevision(), revision + 1);
        for (qint64 device : {7, 8}) {
            // The whole recording status is replaced, the fields not compared included.
            QVERIFY(recordingOf(*h->service, device).acquiring);
            QCOMPARE(recordingOf(*h->service, device).status, QStringLiteral("recording"));
            QCOMPARE(recordingOf(*h->service, device).finalizeSeq, std::optional<qint64>(4));
        }
        // The document's own time is not touched.
        QCOMPARE(h->service->lastAcceptedStatusTimestampMs(), std::optional<qint64>(1000));
        // The frame's time 50 is accepted although it is below the document's 1000. Frame times
        // are kept apart from the status time.
        QCOMPARE(h->service->lastAcceptedRecordingTimestampMs(), std::optional<qint64>(50));
    }

    // Blocks find their devices whatever their order; of a device the status lists twice, the
    // first is patched; of two blocks for one device, the later stands.
    void blocksFindTheirDevicesInAnyOrder() {
        // The status lists device 7 twice, with aliases "first" and "second", and device 8 between
        // them.
        StatusFixture status;
        status.tsMs = 2000;
        for (const auto& [id, alias] :
             QList<std::pair<qint64, QString>>{{7, QStringLiteral("first")},
                                               {8, QStringLiteral("eight")},
                                               {7, QStringLiteral("second")}}) {
            DeviceFixture device;
            device.deviceId = id;
            device.alias = alias;
            device.recordingStatus = idle();
            status.devices.append(device);
        }
        h->peer.sendStatus(status.toJson());
        // Waiting for tsMs 2000 makes sure the new document is current before the baseline
        // revision is taken.
        QTRY_COMPARE(h->service->currentStatus()->tsMs, std::optional<qint64>(2000));
        const qint64 before = h->service->statusRevision();
        // Each block changes the recording state (a changed status text alone is no change).
        RecordingFixture recording = idle();
        recording.status = QStringLiteral("recording");
        recording.acquiring = true;
        RecordingFixture stopping = idle();
        stopping.status = QStringLiteral("stopping");
        // Trace: block 8 "recording" goes to device 8. Block 7 "recording" and then block 7
        // "stopping" both land on the first device-7 entry, so "stopping" stands. The second
        // device-7 entry is untouched and stays "idle".
        h->peer.sendRecordingStatus(
            recordingFrame(90, {{8, recording}, {7, recording}, {7, stopping}}));
        // Three blocks in one frame still give a single bump.
        QTRY_COMPARE(h->service->statusRevision(), before + 1);
        QStringList states;
        for (const KorvixDevice& device : h->service->currentStatus()->devices) {
            states.append(*device.alias + ' ' + device.recordingStatus->status);
        }
        // The order follows the status's own device list, not the order of the frame's blocks.
        QCOMPARE(states, (QStringList{"first stopping", "eight recording", "second idle"}));
    }

    // Each row changes one field of the idle block. Last seen, status text, sd card and stale do
    // not count as a change. Acquiring, intent, deviceActual and agreement do. Giving device 9 its
    // first block counts as a change even though the block is plain idle.
    void onlyTheRecordingStateCountsAsAChange_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("changes");
        QTest::newRow("last seen") << "lastSeenMs" << false;
        QTest::newRow("status text") << "status" << false;
        QTest::newRow("sd card") << "sdOk" << false;
        QTest::newRow("stale") << "stale" << false;
        QTest::newRow("acquiring") << "acquiring" << true;
        QTest::newRow("intent") << "intent" << true;
        QTest::newRow("device actual") << "deviceActual" << true;
        QTest::newRow("agreement") << "agreement" << true;
        QTest::newRow("device without a recording status") << "device 9" << true;
    }
    void onlyTheRecordingStateCountsAsAChange() {
        QFETCH(QString, field);
        QFETCH(bool, changes);
        RecordingFixture recording = idle();
        qint64 device = 7;
        if (field == "lastSeenMs") {
            recording.lastSeenMs = 999;
        } else if (field == "status") {
            recording.status = QStringLiteral("degraded");
        } else if (field == "sdOk") {
            recording.sdOk = false;
        } else if (field == "stale") {
            recording.stale = true;
        } else if (field == "acquiring") {
            recording.acquiring = true;
        } else if (field == "intent") {
            recording.intent = QStringLiteral("start");
        } else if (field == "deviceActual") {
            recording.deviceActual = QStringLiteral("recording");
        } else if (field == "agreement") {
            recording.agreement = QStringLiteral("agree");
        } else {
            device = 9;
        }
        h->peer.sendRecordingStatus(recordingFrame(60, {{device, recording}}));
        // Rows without a change never move the revision, so the frame's time 60 is the signal that
        // it was handled.
        QTRY_COMPARE(h->service->lastAcceptedRecordingTimestampMs(), std::optional<qint64>(60));
        ServiceHarness::settle();
        QCOMPARE(h->service->statusRevision(), revision + (changes ? 1 : 0));
        // This check only discriminates in the lastSeenMs row. There the frame carried 999, but a
        // block that is not counted as a change is not stored, so 100 remains. In the other rows
        // both sides are 100.
        QCOMPARE(recordingOf(*h->service, device).lastSeenMs,
                 changes ? recording.lastSeenMs : std::optional<qint64>(100));
    }

    void framesForUnknownDevicesOrWithoutAStatusAreIgnored() {
        RecordingFixture recording = idle();
        recording.acquiring = true;
        // Device 42 is not in the status: the frame's time 70 is still recorded, but the revision
        // stays put.
        h->peer.sendRecordingStatus(recordingFrame(70, {{42, recording}}));
        QTRY_COMPARE(h->service->lastAcceptedRecordingTimestampMs(), std::optional<qint64>(70));
        QCOMPARE(h->service->statusRevision(), revision);

        // A service that has no status yet only records the frame's time.
        ServiceHarness fresh;
        // The status request hangs, so this service never gets a status. Waiting for the recording
        // stream to open makes sure the frame has a receiver.
        fresh.peer.setReply("/v1/control/status", FakeReply::hang());
        fresh.service->start();
        QTRY_COMPARE(fresh.peer.streamCount(korvixpath::recordingStream), 1);
        fresh.peer.sendRecordingStatus(recordingFrame(80, {{7, recording}}));
        QTRY_COMPARE(fresh.service->lastAcceptedRecordingTimestampMs(), std::optional<qint64>(80));
        QVERIFY(!fresh.service->hasCurrentStatus());
        // Zero, because no status document was ever accepted.
        QCOMPARE(fresh.service->statusRevision(), 0);
    }

    void framesAreAppliedInTimestampOrder() {
        RecordingFixture on = idle();
        on.acquiring = true;
        // Trace: 20 is applied. 19 is older than the last accepted 20 and is dropped. The untimed
        // frame is applied and leaves the last time at 20. A second 20 equals the last time and is
        // applied.
        h->peer.sendRecordingStatus(recordingFrame(20, {{7, on}}));
        QTRY_COMPARE(h->service->statusRevision(), revision + 1);
        h->peer.sendRecordingStatus(recordingFrame(19, {{7, idle()}}));
        h->peer.sendRecordingStatus(recordingFrame(std::nullopt, {{8, on}})); // no time: applied
        // The test relies on frames being handled in the order sent. Once the untimed frame's bump
        // shows, the 19 frame has already been handled.
        QTRY_COMPARE(h->service->statusRevision(), revision + 2);
        QVERIFY(recordingOf(*h->service, 7).acquiring); // the older frame was dropped
        QCOMPARE(h->service->lastAcceptedRecordingTimestampMs(), std::optional<qint64>(20));
        h->peer.sendRecordingStatus(recordingFrame(20, {{7, idle()}})); // the same time: applied
        QTRY_COMPARE(h->service->statusRevision(), revision + 3);
        QVERIFY(!recordingOf(*h->service, 7).acquiring);
        // Dropping an older frame is silent; it is not logged as a decode failure.
        QCOMPARE(h->log.count(QStringLiteral("recording stream frame decode failed")), 0);
    }

    // Each row must be logged once as a decode failure: a frame of another kind, text that is not
    // JSON, and a frame with snake_case keys and a numeric devices field.
    void unreadableFramesAndOtherKindsAreLoggedAndIgnored_data() {
        QTest::addColumn<QString>("frame");
        QTest::newRow("another kind") << "{\"kind\": \"recording.summary\", \"devices\": []}";
        QTest::newRow("not JSON") << "recording";
        QTest::newRow("snake_case keys") << "{\"kind\": \"recording.status\", \"ts_ms\": 5, "
                                            "\"devices\": 3}";
    }
    void unreadableFramesAndOtherKindsAreLoggedAndIgnored() {
        QFETCH(QString, frame);
        h->peer.sendText(korvixpath::recordingStream, frame);
        QTRY_COMPARE(h->log.count(QStringLiteral("recording stream frame decode failed")), 1);
        QCOMPARE(h->service->statusRevision(), revision);
        // A rejected frame records no time, not even the ts_ms 5 of the snake_case row. The
        // connection stays up.
        QVERIFY(!h->service->lastAcceptedRecordingTimestampMs());
        QCOMPARE(h->state(), ConnectionState::Kind::connected);
    }

    void aStatusDocumentReplacesThePatchedState() {
        RecordingFixture on = idle();
        on.acquiring = true;
        h->peer.sendRecordingStatus(recordingFrame(20, {{7, on}}));
        QTRY_VERIFY(recordingOf(*h->service, 7).acquiring);
        // A whole status document replaces any patched state. Device 7's patched acquiring is gone
        // once the idle document at 1001 arrives.
        h->peer.sendStatus(statusWithDevices(1001));
        QTRY_VERIFY(!recordingOf(*h->service, 7).acquiring);
    }

    void reopensWithItsOwnBackoffWithoutTouchingTheConnection() {
        // The expected waits double from 400 ms and stop at 5000 ms. Six attempts show the cap
        // held twice.
        const QList<int> delaysMs{400, 800, 1600, 3200, 5000, 5000};
        for (int attempt = 1; attempt <= delaysMs.size(); ++attempt) {
            const qsizetype openings = h->peer.requests("/v1/recording/stream").size();
            h->peer.abortStreams(korvixpath::recordingStream);
            // The attempt count keeps rising across successful reopens. A stream that reopens and
            // fails again moves on to the next, longer wait.
            QTRY_COMPARE(h->service->recordingReconnectAttempts(), attempt);
            QCOMPARE(h->log.count(QStringLiteral("recording stream receive failed error=")),
                     attempt);
            // Trace for attempt 3: at 1599 ms no new request has been sent even after settling. At
            // 1600 ms the stream reopens.
            h->clock.advance(std::chrono::milliseconds(delaysMs[attempt - 1] - 1));
            ServiceHarness::settle(20);
            QCOMPARE(h->peer.requests("/v1/recording/stream").size(), openings);
            h->clock.advance(1ms);
            QTRY_COMPARE(h->peer.streamCount(korvixpath::recordingStream), 1);
            QCOMPARE(h->state(), ConnectionState::Kind::connected);
        }
        // Recording stream failures never drop the main connection.
        QCOMPARE(h->log.count(QStringLiteral("disconnected from")), 0);
        // A new status stream starts the backoff again.
        h->service->resetAndReconnect();
        QVERIFY(h->waitUntilConnected(statusWithDevices(2000)));
        // Reconnecting clears the count, so the next failure waits the first 400 ms again.
        QCOMPARE(h->service->recordingReconnectAttempts(), 0);
        h->peer.abortStreams(korvixpath::recordingStream);
        QTRY_COMPARE(h->service->recordingReconnectAttempts(), 1);
        h->clock.advance(400ms);
        QTRY_COMPARE(h->peer.streamCount(korvixpath::recordingStream), 1);
    }

private:
    // Created fresh in init for each test and destroyed in cleanup.
    std::unique_ptr<ServiceHarness> h;
    // statusRevision right after init has connected; the tests count bumps from it.
    qint64 revision = 0;
};

QTEST_GUILESS_MAIN(TestServiceRecording)
#include "tst_servicerecording.moc"
