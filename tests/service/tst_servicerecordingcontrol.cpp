// Recording start and stop, and whether a participant's device can record now.

#include "AvailabilityFixtures.h"
#include "ControlTesting.h"
#include "StatusFixtures.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

// The status endpoint; the availability tests count requests to it to tell lookups apart.
const QString statusPath = QStringLiteral("/v1/control/status");
// Device 7's recording control path, used by every start and stop test.
const QString recordingPath = korvixpath::deviceControlPath(7, QStringLiteral("recording"));
// Shown when the HTTP call succeeded but its body could not be read. Both a non-JSON body and a
// wrongly shaped one lead to status "failed" with accepted false.
const QString unreadableText =
    QStringLiteral("Korvix accepted the request, but the recording response could not be read.");

} // namespace

// Lets FakeReply be a QTest data column in aFailedCommandExplainsItself_data.
Q_DECLARE_METATYPE(FakeReply)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestServiceRecordingControl : public QObject {
    Q_OBJECT
private slots:
    // Each test gets a new harness that is not started. The command tests connect it themselves;
    // the availability tests never start it.
    void init() { h = std::make_unique<ServiceHarness>(); }
    void cleanup() { h.reset(); }

    // --- start and stop -------------------------------------------------------------------------

    void startsAndStops_data() {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown");

        // An empty object counts as accepted with status "accepted". The text shown depends only
        // on the direction: "Start requested" or "Stop requested".
        QTest::newRow("a start answered with {}") << true << QByteArray("{}") << true << "accepted"
                                                  << "Start requested";
        QTest::newRow("a stop answered with {}") << false << QByteArray("{}") << true << "accepted"
                                                 << "Stop requested";
        // A "pending" state is accepted, and the text adds that the device has yet to confirm.
        QTest::newRow("pending on the device")
            << true
            << QByteArray("{\"ok\":true,\"state\":{\"accepted\":true,\"recording\":true,"
                          "\"status\":\"pending\",\"intent\":\"start\"}}")
            << true << "pending"
            << "Start requested; waiting for device";
        // A refusal is not accepted; both the status and the shown text come from the reply's
        // state block.
        QTest::newRow("refused by the device")
            << true
            << QByteArray("{\"ok\":false,\"state\":{\"accepted\":false,\"status\":"
                          "\"blocked_storage\",\"message\":\"The SD card failed.\"}}")
            << false << "blocked_storage"
            << "The SD card failed.";
        QTest::newRow("a reply that is not JSON")
            << false << QByteArray("stopped") << false << "failed" << unreadableText;
        // "accepted" given as a string rather than a bool makes the whole reply unreadable.
        QTest::newRow("a reply of the wrong shape")
            << true << QByteArray("{\"state\":{\"accepted\":\"yes\"}}") << false << "failed"
            << unreadableText;
    }
    void startsAndStops() {
        QFETCH(bool, recording);
        QFETCH(QByteArray, reply);
        QFETCH(bool, accepted);
        QFETCH(QString, status);
        QFETCH(QString, shown);
        QVERIFY(h->startConnected());
        h->peer.setAcknowledgesControls(true);
        h->peer.setReply(recordingPath, FakeReply::raw(200, reply, "application/json"));
        // The submission error is preset so that the check below shows the call clears it, even
        // when the device refused or the body was unreadable.
        QVERIFY(presetUntouchedErrors(*h));

        auto result = startTask(h->service->setRecording(7, recording));
        QTRY_VERIFY(result->done);
        QCOMPARE(result->value.accepted, accepted);
        QCOMPARE(result->value.requestedRecording, recording);
        QCOMPARE(result->value.status, status);
        QCOMPARE(result->value.displayMessage(), shown);
        // Delivered whatever the reply says: the error is cleared.
        QCOMPARE(h->service->lastSubmissionError(), std::nullopt);

        const RecordedRequest request = h->peer.requests(recordingPath).first();
        const Json body = request.json();
        // The body must hold exactly these four keys in this order. Its ack_timeout_ms of 2000
        // matches the 2 s the refresh test advances the clock.
        QCOMPARE(keysOf(body),
                 QStringList({"recording", "client", "idempotency_key", "ack_timeout_ms"}));
        QCOMPARE(body["recording"], Json(recording));
        QCOMPARE(body["client"], clientBlock());
        QVERIFY(isUuidText(body["idempotency_key"]));
        QCOMPARE(body["ack_timeout_ms"], Json(2000));
        // One log line per command names the direction and the request's X-Request-Id, and keeps
        // the response private.
        QCOMPARE(h->log.count(QStringLiteral("recording toggle %1 request=%2 device=7 "
                                             "response=<private>")
                                  .arg(recording ? "start" : "stop",
                                       QString::fromLatin1(request.header("X-Request-Id")))),
                 1);
    }

    void theRefreshAfterwardsNamesTheDirection_data() {
        QTest::addColumn<bool>("recording");
        QTest::newRow("start") << true;
        QTest::newRow("stop") << false;
    }
    // The reply is never acknowledged here. Once the service sleeps awaiting the ack, advancing 2
    // s ends the wait. The status refresh that follows fails with 500 and is logged with the
    // direction.
    void theRefreshAfterwardsNamesTheDirection() {
        QFETCH(bool, recording);
        QVERIFY(h->startConnected());
        h->peer.setReply(statusPath, FakeReply::raw(500, "busy"));
        const int sleepers = h->sleepers();
        auto result = startTask(h->service->setRecording(7, recording));
        QVERIFY(h->waitUntilAwaitingAck(sleepers));
        h->clock.advance(2s);
        QTRY_VERIFY(result->done);
        // A refresh that fails is no failure of the command.
        QVERIFY(result->value.accepted);
        QCOMPARE(h->log.count(QStringLiteral("status refresh after recording %1 failed error=HTTP "
                                             "500 <private>")
                                  .arg(recording ? "start" : "stop")),
                 1);
    }

    void aFailedCommandExplainsItself_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("shown");
        // The published column says whether the failure also appears in lastSubmissionError. Only
        // the dropped connection is not published.
        QTest::addColumn<bool>("published"); // whether the error is in lastSubmissionError

        // Trace: a 409 envelope with a message shows that message. Without one, the code alone is
        // shown. A plain 500 shows the code and the body. A dropped connection shows "Connection
        // closed". A service that was never connected asks the user to try again.
        QTest::newRow("an envelope with a message")
            << FakeReply::raw(409, "{\"error\":\"busy\",\"message\":\"Device 7 is busy\"}") << true
            << "Device 7 is busy" << true;
        QTest::newRow("an envelope without a message")
            << FakeReply::raw(409, "{\"error\":\"busy\"}") << true
            << "Korvix request failed with HTTP 409." << true;
        QTest::newRow("an HTTP error") << FakeReply::raw(500, "boom") << true
                                       << "Korvix request failed with HTTP 500: boom" << true;
        QTest::newRow("a dropped connection")
            << FakeReply::drop() << true << "Connection closed" << false;
        QTest::newRow("not connected")
            << FakeReply() << false
            << "Korvix is still synchronizing. Try again when the connection is ready." << true;
    }
    void aFailedCommandExplainsItself() {
        QFETCH(FakeReply, reply);
        QFETCH(bool, connected);
        QFETCH(QString, shown);
        QFETCH(bool, published);
        if (connected) {
            QVERIFY(h->startConnected());
        }
        h->peer.setReply(recordingPath, reply);
        auto result = startTask(h->service->setRecording(7, true));
        QTRY_VERIFY(result->done);
        QVERIFY(!result->value.accepted);
        QVERIFY(result->value.requestedRecording);
        QCOMPARE(result->value.status, QStringLiteral("failed"));
        // A failure fills errorMessage rather than message, and displayMessage then returns
        // errorMessage. startsWith allows extra detail after the expected text.
        QVERIFY(!result->value.message);
        QVERIFY(result->value.errorMessage);
        QVERIFY2(result->value.errorMessage->startsWith(shown),
                 qPrintable(*result->value.errorMessage));
        QCOMPARE(result->value.displayMessage(), *result->value.errorMessage);
        QCOMPARE(h->service->lastSubmissionError().has_value(), published);
    }

    // --- availability ---------------------------------------------------------------------------

    void aRefreshedLookupUsesTheFreshStatus() {
        // Not started: only the lookups fetch the status.
        h->peer.setStatusDocument(
            deviceSeven(recordingState(true, std::nullopt, std::nullopt), std::nullopt).toJson());
        // With no device the answer is ready at once (QVERIFY, not QTRY) and no status is fetched.
        auto none = startTask(h->service->refreshRecordingAvailability(
            std::nullopt, ParticipantReference{"P-7", {}, {}}));
        QVERIFY(none->done);
        QCOMPARE(none->value.blockingMessage,
                 QStringLiteral("No device is assigned to this participant."));
        ServiceHarness::settle();
        QVERIFY(h->peer.requests(statusPath).isEmpty());

        // With device 7 one status fetch is made, and isRecording comes from the fetched document.
        auto fresh = startTask(
            h->service->refreshRecordingAvailability(7, ParticipantReference{"P-7", {}, {}}));
        QTRY_VERIFY(fresh->done);
        QVERIFY(fresh->value.isRecording);
        QCOMPARE(h->peer.requests(statusPath).size(), 1);

        // A lookup whose refresh fails goes on with the status the service has.
        h->peer.setReply(statusPath, FakeReply::raw(503, "later"));
        // When the refresh fails with 503, the lookup answers from the status fetched before and
        // logs the failure.
        auto stale = startTask(
            h->service->refreshRecordingAvailability(7, ParticipantReference{"P-7", {}, {}}));
        QTRY_VERIFY(stale->done);
        QVERIFY(stale->value.isRecording);
        QCOMPARE(h->log.count("recording availability lookup failed error=HTTP 503"), 1);
    }

    void waitsOnlyWhileKorvixPreparesTheParticipant() {
        // The participant is verified, but the device is stale. One lookup suffices and the wait
        // ends with offlineText.
        h->peer.setStatusDocument(
            deviceSeven(recordingState(false, std::nullopt, std::nullopt, true),
                        readiness("verified"))
                .toJson());
        auto wait = startTask(
            h->service->waitForRecordingAvailability(7, ParticipantReference{"P-7", {}, {}}, 10s));
        QTRY_VERIFY(wait->done); // a stale device will not come back by waiting
        QCOMPARE(wait->value.blockingMessage, offlineText);
        QCOMPARE(h->peer.requests(statusPath).size(), 1);
    }

    void waitsUntilTheTimeLimitWhileProvisioning() {
        // Provisioning is still "sending", so the wait keeps looking up. Trace: lookups come every
        // 300 ms. The 34th, 9.9 s after the first, is within the limit. The 35th, at 10.2 s, is
        // past it, and the wait ends after it.
        h->peer.setStatusDocument(
            deviceSeven(recordingState(false, std::nullopt, std::nullopt, true),
                        readiness("sending"))
                .toJson());
        auto wait = startTask(
            h->service->waitForRecordingAvailability(7, ParticipantReference{"P-7", {}, {}}, 10s));
        // A lookup every 0.3 s until 10 s after the first one.
        for (int lookup = 1; lookup <= 35; ++lookup) {
            // Each lookup's fetched document raises statusRevision by one, so the revision tracks
            // the lookup count.
            QTRY_COMPARE(h->service->statusRevision(), qint64(lookup));
            QCOMPARE(h->peer.requests(statusPath).size(), lookup);
            if (lookup < 35) {
                QVERIFY(!wait->done);
                // At 299 ms no new lookup has gone out; the missing 1 ms then triggers the next
                // one.
                h->clock.advance(299ms);
                ServiceHarness::settle(5);
                QCOMPARE(h->peer.requests(statusPath).size(), lookup);
                h->clock.advance(1ms);
            }
        }
        QTRY_VERIFY(wait->done);
        QCOMPARE(wait->value.blockingMessage, offlineText);
        // The result still carries the last readiness seen.
        QCOMPARE(wait->value.studyInfoReadiness->provisioningStatus, QStringLiteral("sending"));
    }

    void stopsWaitingOnceTheReadinessArrives() {
        // The first document has no readiness. The wait stays open without a blocking message
        // until a verified readiness arrives at the 300 ms lookup, two fetches in all.
        h->peer.setStatusDocument(deviceSeven(std::nullopt, std::nullopt).toJson());
        auto wait = startTask(
            h->service->waitForRecordingAvailability(7, ParticipantReference{"P-7", {}, {}}, 10s));
        QTRY_COMPARE(h->service->statusRevision(), 1);
        QVERIFY(!wait->done);
        QCOMPARE(wait->value.blockingMessage, std::nullopt);
        h->peer.setStatusDocument(deviceSeven(std::nullopt, readiness("verified")).toJson());
        h->clock.advance(300ms);
        QTRY_VERIFY(wait->done);
        QVERIFY(wait->value.canStartRecording);
        QCOMPARE(h->peer.requests(statusPath).size(), 2);
    }

    // Cancelling after the first lookup ends the wait at its next wake-up, with noReadinessText.
    void aCancelledWaitEndsAfterOneMoreLookup() {
        h->peer.setStatusDocument(deviceSeven(std::nullopt, std::nullopt).toJson());
        const TaskHandle cancellation;
        auto wait = startTask(h->service->waitForRecordingAvailability(
            7, ParticipantReference{"P-7", {}, {}}, 10s, cancellation));
        QTRY_COMPARE(h->service->statusRevision(), 1);
        cancellation.cancel();
        h->clock.advance(300ms);
        QTRY_VERIFY(wait->done);
        QCOMPARE(wait->value.blockingMessage, noReadinessText);
        ServiceHarness::settle();
        QCOMPARE(h->peer.requests(statusPath).size(), 1); // the last lookup sent nothing
    }

private:
    // Created fresh in init for each test and destroyed in cleanup.
    std::unique_ptr<ServiceHarness> h;
};

QTEST_GUILESS_MAIN(TestServiceRecordingControl)
#include "tst_servicerecordingcontrol.moc"
