// Notes, Korvix's recovery timer, the presentation's start command and its timeline markers.

#include "ControlTesting.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

// The notes path for device 7 plus the fixed timer, command and marker paths; each is compared
// against what the peer received.
const QString notesPath = korvixpath::deviceControlPath(7, QStringLiteral("notes"));
const QString timerPath = QString::fromLatin1(korvixpath::timerStart);
const QString commandPath = QString::fromLatin1(korvixpath::command);
const QString markersPath = QString::fromLatin1(korvixpath::markers);

// The client block as compact JSON, spliced into the expected bodies so each comparison holds the
// exact bytes the service posts.
QString client() {
    return QString::fromStdString(clientBlock().dump());
}

} // namespace

// Registered so QFETCH can carry these types as data columns.
Q_DECLARE_METATYPE(PresentationMarkerEvent)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestServicePresentation : public QObject {
    Q_OBJECT
private slots:
    // Every test starts connected with acknowledgements on, so operations that wait for one finish
    // without moving the clock.
    void init() {
        h = std::make_unique<ServiceHarness>();
        QVERIFY(h->startConnected());
        h->peer.setAcknowledgesControls(true);
    }
    void cleanup() { h.reset(); }

    void aNoteIsSentTrimmed() {
        TextMap details;
        details.insert(QStringLiteral("source"), QStringLiteral("status sheet"));
        auto sent = startTask(h->service->sendNote(7, "  electrode  loose\n", details));
        QTRY_VERIFY(sent->done);
        QVERIFY(sent->value);
        // Whitespace is trimmed only at the ends; the inner double space stays. Keys come in the
        // order text, client, value.
        QCOMPARE(QString::fromUtf8(h->peer.requests(notesPath).first().body),
                 "{\"text\":\"electrode  loose\",\"client\":" + client() +
                     ",\"value\":{\"source\":\"status sheet\"}}");
        auto plain = startTask(h->service->sendNote(7, "ok"));
        QTRY_VERIFY(plain->done);
        // Without details the value key is left out entirely.
        QCOMPARE(keysOf(lastBody(h->peer, notesPath)), QStringList({"text", "client"}));
    }

    void aBlankNoteIsNotSent() {
        QVERIFY(presetUntouchedErrors(*h));
        h->log.clear();
        // A note made only of whitespace finishes at once with false, sends nothing, leaves the
        // submission error at its marker and writes no log line.
        auto sent = startTask(h->service->sendNote(7, " \n\t "));
        QVERIFY(sent->done);
        QVERIFY(!sent->value);
        ServiceHarness::settle();
        QVERIFY(h->peer.requests(notesPath).isEmpty());
        QCOMPARE(h->service->lastSubmissionError(), untouchedError());
        QVERIFY(h->log.lines().isEmpty());
    }

    // durationMs is seconds times 1000 with a floor of 1000: 120 gives 120000, while 0 and -30
    // give 1000. For the largest qint64 the expected value is the largest multiple of 1000 that
    // fits.
    void theRecoveryTimerRunsAtLeastASecond_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<qint64>("durationMs");
        QTest::newRow("two minutes") << qint64(120) << qint64(120'000);
        QTest::newRow("zero") << qint64(0) << qint64(1000);
        QTest::newRow("negative") << qint64(-30) << qint64(1000);
        QTest::newRow("beyond milliseconds") << std::numeric_limits<qint64>::max()
                                             << std::numeric_limits<qint64>::max() / 1000 * 1000;
    }
    void theRecoveryTimerRunsAtLeastASecond() {
        QFETCH(qint64, seconds);
        QFETCH(qint64, durationMs);
        auto timer = startTask(h->service->startRecoveryTimer(seconds));
        QTRY_VERIFY(timer->done); // no acknowledgement awaited
        QVERIFY(timer->value);
        // The returned timer shows remaining equal to duration and running, started at the manual
        // clock's current time.
        QCOMPARE(timer->value->durationMs, durationMs);
        QCOMPARE(timer->value->remainingMs, durationMs);
        QVERIFY(timer->value->isRunning);
        QCOMPARE(timer->value->startedAtMs, std::optional<qint64>(h->clock.nowMs()));
        QCOMPARE(QString::fromUtf8(h->peer.requests(timerPath).first().body),
                 QStringLiteral("{\"duration_ms\":%1}").arg(durationMs));
        // The reply is logged once, with its content masked.
        QCOMPARE(h->log.count("recovery timer start response=<private>"), 1);
    }

    void aTimerReplyThatIsNoTimerGivesNone() {
        QVERIFY(presetUntouchedErrors(*h));
        // A 200 JSON reply with remaining_ms and is_running but no duration_ms is read as no
        // timer.
        h->peer.setReply(timerPath, FakeReply::raw(200, "{\"remaining_ms\":5,\"is_running\":true}",
                                                   "application/json"));
        auto timer = startTask(h->service->startRecoveryTimer(60));
        QTRY_VERIFY(timer->done);
        QVERIFY(!timer->value);
        const QStringList lines = h->log.matching("recovery timer start ");
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("recovery timer start response=<private>"));
        QCOMPARE(lines[1], QStringLiteral("recovery timer start FAILED error=unreadable reply "
                                          "<private>"));
        // The value is empty and an unreadable-reply failure is logged, yet the submission error
        // keeps its marker.
        QCOMPARE(h->service->lastSubmissionError(), untouchedError());
    }

    void confirmMainStartsThePresentation_data() {
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<QString>("codeMember");
        // codeMember carries participant_code together with its trailing comma, so one expected
        // string fits both rows and the key appears only when a code is given.
        QTest::newRow("with a code")
            << std::optional<QString>("C-7") << "\"participant_code\":\"C-7\",";
        QTest::newRow("without a code") << std::optional<QString>() << QString();
    }
    void confirmMainStartsThePresentation() {
        QFETCH(std::optional<QString>, code);
        QFETCH(QString, codeMember);
        auto confirmed =
            startTask(h->service->confirmMain(7, ParticipantReference{"P-7", code, "Ada"}, 120));
        QTRY_VERIFY(confirmed->done);
        QVERIFY(confirmed->value);
        // No idempotency key anywhere.
        QCOMPARE(QString::fromUtf8(h->peer.requests(commandPath).first().body),
                 "{\"command\":\"confirm_main\",\"device_id\":7,\"client\":" + client() +
                     ",\"value\":{\"event\":\"presentation_started\",\"participant_id\":\"P-7\"," +
                     codeMember +
                     "\"participant_name\":\"Ada\",\"device_id\":7,\"phase\":\"active\","
                     "\"duration_seconds\":120,\"timer_source\":\"vantaline_app\","
                     "\"stage_activation\":\"main\",\"stage_confirmation\":\"main\"}}");
    }

    void markersFrameThePresentation_data() {
        QTest::addColumn<PresentationMarkerEvent>("event");
        QTest::addColumn<std::optional<qint64>>("duration");
        QTest::addColumn<std::optional<qint64>>("elapsed");
        QTest::addColumn<QString>("expected");
        // Started markers use code 201 and ended markers 202. duration_seconds and elapsed_seconds
        // appear in value only when given.
        QTest::newRow("started")
            << PresentationMarkerEvent::presentationStarted << std::optional<qint64>(120)
            << std::optional<qint64>()
            << "{\"marker_code\":201,\"label\":\"presentation_started\",\"client\":" + client() +
                   ",\"device_id\":7,\"phase\":\"active\",\"participant\":\"Ada\",\"value\":{"
                   "\"event\":\"presentation_started\",\"participant_id\":\"P-7\","
                   "\"participant_name\":\"Ada\",\"device_id\":7,\"phase\":\"active\","
                   "\"duration_seconds\":120,\"timerSource\":\"vantaline_app\"}}";
        QTest::newRow("ended")
            << PresentationMarkerEvent::presentationEnded << std::optional<qint64>(120)
            << std::optional<qint64>(95)
            << "{\"marker_code\":202,\"label\":\"presentation_ended\",\"client\":" + client() +
                   ",\"device_id\":7,\"phase\":\"active\",\"participant\":\"Ada\",\"value\":{"
                   "\"event\":\"presentation_ended\",\"participant_id\":\"P-7\","
                   "\"participant_name\":\"Ada\",\"device_id\":7,\"phase\":\"active\","
                   "\"duration_seconds\":120,\"elapsed_seconds\":95,\"timerSource\":"
                   "\"vantaline_app\"}}";
        // With neither time given, both keys are left out rather than written as null.
        QTest::newRow("without times")
            << PresentationMarkerEvent::presentationEnded << std::optional<qint64>()
            << std::optional<qint64>()
            << "{\"marker_code\":202,\"label\":\"presentation_ended\",\"client\":" + client() +
                   ",\"device_id\":7,\"phase\":\"active\",\"participant\":\"Ada\",\"value\":{"
                   "\"event\":\"presentation_ended\",\"participant_id\":\"P-7\","
                   "\"participant_name\":\"Ada\",\"device_id\":7,\"phase\":\"active\","
                   "\"timerSource\":\"vantaline_app\"}}";
    }
    void markersFrameThePresentation() {
        QFETCH(PresentationMarkerEvent, event);
        QFETCH(std::optional<qint64>, duration);
        QFETCH(std::optional<qint64>, elapsed);
        QFETCH(QString, expected);
        auto marked = startTask(h->service->sendPresentationMarker(
            event, 7, ParticipantReference{"P-7", std::nullopt, "Ada"}, duration, elapsed));
        QTRY_VERIFY(marked->done);
        QVERIFY(marked->value);
        QCOMPARE(QString::fromUtf8(h->peer.requests(markersPath).first().body), expected);
    }

    void aRefusedMarkerNamesItsEvent() {
        // A 422 reply whose body has an error member; the failure line takes its code from that
        // member.
        h->peer.setReply(markersPath, FakeReply::raw(422, "{\"error\":\"late\"}"));
        auto marked = startTask(
            h->service->sendPresentationMarker(PresentationMarkerEvent::presentationEnded, 7,
                                               ParticipantReference{"P-7", "C", "Ada"}, 120, 120));
        QTRY_VERIFY(marked->done);
        QVERIFY(!marked->value);
        // The failure line names the event, the device and the code, masks the message, and
        // carries the exact request id the peer received.
        QCOMPARE(
            h->log.count(QStringLiteral("presentation marker FAILED request=%1 "
                                        "event=presentation_ended device=7 code=late "
                                        "message=<private>")
                             .arg(QString::fromLatin1(
                                 h->peer.requests(markersPath).first().header("X-Request-Id")))),
            1);
    }

private:
    std::unique_ptr<ServiceHarness> h;
};

QTEST_GUILESS_MAIN(TestServicePresentation)
#include "tst_servicepresentation.moc"
