// The one POST of every control request: the readiness gate, the headers, the mapping of
// replies to errors; and, for every operation alike, its acknowledgement wait, its failure
// line and the error properties it sets and clears.

#include "ControlTesting.h"
#include "EventWait.h"
#include "StatusFixtures.h"

#include <QRegularExpression>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// The status poll path. Tests count the GETs that reach it before and after an operation to tell
// whether the service asked for a fresh status.
const QString statusPath = QStringLiteral("/v1/control/status");
// Both control paths belong to device 7 and come from the shared path helper, so they are exactly
// where the service posts.
const QString recordingPath = korvixpath::deviceControlPath(7, QStringLiteral("recording"));
const QString wearerPath = korvixpath::deviceControlPath(7, QStringLiteral("wearer"));

// A 409 body in envelope form: a command, an error code, a message and two warnings, the second
// without a message. The rows below expect the stored error to take its code and message from the
// first warning and its command from the body.
const QByteArray envelopeBody =
    "{\"command\":\"wearer\",\"error\":\"conflict\",\"message\":\"Refused\",\"warnings\":[{"
    "\"code\":\"device_busy\",\"message\":\"Device 7 is busy\"},{\"code\":\"later\"}]}";

// The counter part of a request id.
quint64 counterOf(const QString& requestId) {
    // Request ids have the shape "qov-<hex>-<hex>", as checked in
    // postsCompactJsonWithTheHeadersInOrder. Everything from the second dash on is read as base
    // 16, so "qov-1a-ff" gives 255. An id that does not parse gives 0.
    return requestId.section(u'-', 2).toULongLong(nullptr, 16);
}

// Walks a JSON value depth first and returns true as soon as a null turns up, either at the top or
// anywhere inside arrays and objects; scalars other than null end the walk with false.
bool hasNull(const Json& value) {
    if (value.is_null()) {
        return true;
    }
    if (value.is_structured()) {
        for (const Json& member : value) {
            if (hasNull(member)) {
                return true;
            }
        }
    }
    return false;
}

// The five ways everyOperationReportsItsFailures makes a control request fail. Each one sets up
// the peer or the service differently and expects its own detail in the failure line.
enum class Failure { envelope, httpError, notReady, timeout, dropped };

} // namespace

// Registered so that QFETCH can carry these types as test-data columns.
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(FakeReply)
Q_DECLARE_METATYPE(std::optional<KorvixError>)

class TestServiceControl : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and every data row, so peer replies, the manual clock and
    // the log never carry over from one row to the next.
    void init() { h = std::make_unique<ServiceHarness>(); }
    void cleanup() { h.reset(); }

    // --- the pipeline ---------------------------------------------------------------------------

    void refusesUntilInStepWithKorvix_data() {
        QTest::addColumn<QString>("situation");
        QTest::newRow("status seen only through the poll") << "poll only";
        QTest::newRow("connecting") << "connecting";
        QTest::newRow("disconnected") << "disconnected";
        QTest::newRow("error") << "error";
        QTest::newRow("never started") << "never started";
    }
    // In every row the control is refused at once with notReady. In "poll only" the poll has given
    // a status but the stream has not. In the failure rows both status flags are still set, yet
    // the state is not connected. "never started" has neither flag.
    void refusesUntilInStepWithKorvix() {
        QFETCH(QString, situation);
        if (situation == "poll only") {
            h->service->start();
            QVERIFY(waitForEvents([&] { return h->service->hasAuthoritativeStatus(); }));
            // No status frame has come down the stream.
            QVERIFY(!h->service->hasLiveStatusSnapshot());
        } else if (situation != "never started") {
            // After a failure the service still knows the last connection's status: both flags
            // stay set through the error, the retry (disconnected) and a new start (connecting).
            QVERIFY(h->startConnected());
            // Hanging the health check and aborting the status stream leaves the service unable to
            // recover the connection, so it moves to the error state.
            h->peer.setReply("/health", FakeReply::hang());
            h->peer.abortStreams(korvixpath::statusStream);
            QVERIFY(waitForEvents([&] { return h->state() == ConnectionState::Kind::error; }));
            QCOMPARE(h->state(), ConnectionState::Kind::error);
            if (situation != "error") {
                // The manual clock drives the service's timers; moving it 1000 ms fires the retry,
                // which leaves the state disconnected.
                h->clock.advance(1000ms); // the retry
                QCOMPARE(h->state(), ConnectionState::Kind::disconnected);
            }
            if (situation == "connecting") {
                h->service->start();
                QCOMPARE(h->state(), ConnectionState::Kind::connecting);
            }
            QVERIFY(h->service->hasAuthoritativeStatus() && h->service->hasLiveStatusSnapshot());
        }
        // nextRequestId itself uses up an id. Between the two reads the refused request takes one
        // more, so the counter rises by two, not one.
        const quint64 before = counterOf(h->service->nextRequestId());
        auto recording = startTask(h->service->setRecording(7, true));
        QVERIFY(recording->done); // at once: nothing was sent, nothing waited for
        QVERIFY(!recording->value.accepted);
        QCOMPARE(recording->value.errorMessage, KorvixError::notReady().message());
        // The same notReady error is returned in errorMessage and stored as the submission error.
        QCOMPARE(h->service->lastSubmissionError(), KorvixError::notReady());
        // The refused request used up a request id all the same.
        QCOMPARE(counterOf(h->service->nextRequestId()), before + 2);
        // settle lets queued work run, so a late POST would already be in the peer's record before
        // the test checks that it is empty.
        ServiceHarness::settle();
        QVERIFY(h->peer.requests(recordingPath).isEmpty());
    }

    void postsCompactJsonWithTheHeadersInOrder() {
        QVERIFY(h->startConnected());
        // Without an acknowledgement setRecording would keep waiting for one; turning
        // acknowledgements on lets the task finish without moving the clock.
        h->peer.setAcknowledgesControls(true);
        auto recording = startTask(h->service->setRecording(7, true));
        QVERIFY(waitForEvents([&] { return recording->done; }));
        const RecordedRequest request = h->peer.requests(recordingPath).first();
        QCOMPARE(request.method, QByteArray("POST"));
        // Compares the header names as a list, so their order counts as well as their presence.
        QCOMPARE(controlHeaderNames(request),
                 QStringList({"Content-Type", "X-Source", "X-Korvix-API-Version", "X-Request-Id"}));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("X-Source"), QByteArray("ipad_stage"));
        QCOMPARE(request.header("X-Korvix-API-Version"), QByteArray("v1.1"));
        // Request ids are the prefix followed by two lowercase hex fields, which is the shape
        // counterOf parses.
        QVERIFY(QRegularExpression("^qov-[0-9a-f]+-[0-9a-f]+$")
                    .match(QString::fromLatin1(request.header("X-Request-Id")))
                    .hasMatch());
        // Compact, in the writer's key order.
        QCOMPARE(request.body, QByteArray::fromStdString(request.json().dump()));
    }

    void theVersionHeaderFollowsTheNegotiatedVersion() {
        Json discovery = discoveryDocumentFixture();
        // With the supported versions list removed from discovery, negotiation settles on v1;
        // restoring the fixture and reconnecting then gives v1.1.
        discovery.erase("supported_api_versions");
        h->peer.setDiscoveryDocument(discovery);
        QVERIFY(h->startConnected());
        QCOMPARE(h->service->negotiatedAPIVersion(), QStringLiteral("v1"));
        h->peer.setAcknowledgesControls(true);
        auto first = startTask(h->service->clearWearer(7));
        QVERIFY(waitForEvents([&] { return first->done; }));
        QCOMPARE(h->peer.requests(wearerPath).last().header("X-Korvix-API-Version"), "v1");

        h->peer.setDiscoveryDocument(discoveryDocumentFixture());
        // Reconnecting makes the service read the new discovery document, so the second request
        // carries the newly negotiated version.
        h->service->resetAndReconnect();
        QVERIFY(h->waitUntilConnected());
        auto second = startTask(h->service->clearWearer(7));
        QVERIFY(waitForEvents([&] { return second->done; }));
        QCOMPARE(h->peer.requests(wearerPath).last().header("X-Korvix-API-Version"), "v1.1");
    }

    // The rows bound success at both ends: 200 and 299 succeed, while 199 and 300 fail. A
    // failure's text is the body decoded as UTF-8, and it is empty when the body is absent or not
    // valid UTF-8, as in the 503 row.
    void mapsRepliesToErrors_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<std::optional<KorvixError>>("error");

        // A 2xx reply leaves no submission error, so the expected optional is empty.
        QTest::newRow("200 without a body")
            << FakeReply::raw(200, {}) << true << std::optional<KorvixError>();
        QTest::newRow("299") << FakeReply::raw(299, "whatever") << true
                             << std::optional<KorvixError>();
        // An informational status carries no body.
        QTest::newRow("199") << FakeReply::raw(199, {}) << false
                             << std::optional(KorvixError::httpError(199, QString()));
        QTest::newRow("300") << FakeReply::raw(300, "moved") << false
                             << std::optional(KorvixError::httpError(300, "moved"));
        // The stored envelope error keeps the status and the raw body. It also carries the first
        // warning's code and message and the body's command.
        QTest::newRow("409 with an envelope")
            << FakeReply::raw(409, envelopeBody, "application/json") << false
            << std::optional(KorvixError::envelope(
                   409, QString::fromUtf8(envelopeBody), QStringLiteral("device_busy"),
                   QStringLiteral("Device 7 is busy"), QStringLiteral("wearer")));
        // Qt reports these as authentication failures; they are Korvix's replies all the same.
        QTest::newRow("401") << FakeReply::raw(401, "who?") << false
                             << std::optional(KorvixError::httpError(401, "who?"));
        // A proxy-authentication status is mapped the same way, as a plain HTTP error carrying its
        // body.
        QTest::newRow("407") << FakeReply::raw(407, "proxy?") << false
                             << std::optional(KorvixError::httpError(407, "proxy?"));
        QTest::newRow("500 in plain text") << FakeReply::raw(500, "boom") << false
                                           << std::optional(KorvixError::httpError(500, "boom"));
        QTest::newRow("503 with a body that is not UTF-8")
            << FakeReply::raw(503, QByteArray("\xff\xfe", 2)) << false
            << std::optional(KorvixError::httpError(503, QString()));
    }
    void mapsRepliesToErrors() {
        QFETCH(FakeReply, reply);
        QFETCH(bool, succeeds);
        QFETCH(std::optional<KorvixError>, error);
        QVERIFY(h->startConnected());
        h->peer.setAcknowledgesControls(true);
        h->peer.setReply(wearerPath, reply);
        auto clear = startTask(h->service->clearWearer(7));
        QVERIFY(waitForEvents([&] { return clear->done; }));
        // clearWearer's task value is a plain bool, compared directly against the row's succeeds
        // column.
        QCOMPARE(clear->value, succeeds);
        QCOMPARE(h->service->lastSubmissionError(), error);
    }

    // --- every operation alike ------------------------------------------------------------------

    void everyOperationReportsItsFailures_data() {
        // The rows form a cross product: each control operation with each of the five failures,
        // named "operation, failure".
        QTest::addColumn<ControlOperation>("operation");
        QTest::addColumn<Failure>("failure");
        const QList<std::pair<const char*, Failure>> failures{
            {"envelope", Failure::envelope},          {"HTTP error", Failure::httpError},
            {"not ready", Failure::notReady},         {"time-out", Failure::timeout},
            {"dropped connection", Failure::dropped},
        };
        for (ControlOperation operation : allControlOperations()) {
            for (const auto& [name, failure] : failures) {
                QTest::addRow("%s, %s", traitsOf(operation).name, name) << operation << failure;
            }
        }
    }
    void everyOperationReportsItsFailures() {
        QFETCH(ControlOperation, operation);
        QFETCH(Failure, failure);
        const ControlOperationTraits traits = traitsOf(operation);
        QVERIFY(h->startConnected());
        // Fills both error properties with a marker, so the test can tell which property a failure
        // overwrote and which it left alone.
        QVERIFY(presetUntouchedErrors(*h));
        h->peer.setAcknowledgesControls(true); // a refused request is never acknowledged anyway

        std::optional<KorvixError> expected;
        QString detail;
        switch (failure) {
        // The recovery timer logs its failure as an HTTP status. The other operations log the
        // envelope's code. The message is masked as <private> either way.
        case Failure::envelope:
            h->peer.setReply(traits.path, FakeReply::raw(409, envelopeBody, "application/json"));
            // The stored error must equal what fromHTTPResponse builds from the same status and
            // body.
            expected = KorvixError::fromHTTPResponse(409, envelopeBody);
            detail = operation == ControlOperation::recoveryTimer
                         ? "error=HTTP 409 <private>"
                         : "code=device_busy message=<private>";
            break;
        case Failure::httpError:
            h->peer.setReply(traits.path, FakeReply::raw(500, "boom"));
            expected = KorvixError::httpError(500, "boom");
            detail = operation == ControlOperation::recoveryTimer
                         ? "error=HTTP 500 <private>"
                         : "code=unknown message=<private>";
            break;
        // Stopping the service makes the operation refused before anything is posted, so no reply
        // needs to be set up.
        case Failure::notReady:
            h->service->stop();
            expected = KorvixError::notReady();
            detail = operation == ControlOperation::recoveryTimer
                         ? "error=" + KorvixError::notReady().errorDescription()
                         : "code=unknown message=<private>";
            break;
        // expected stays empty for time-out and drop. An operation whose traits say it writes an
        // error property must therefore leave that property empty.
        case Failure::timeout:
            h->peer.setReply(traits.path, FakeReply::hang());
            detail = "error=The request timed out.";
            break;
        case Failure::dropped:
            h->peer.setReply(traits.path, FakeReply::drop());
            // For a dropped connection only the key is matched; the error text after it is left
            // open.
            detail = "error=";
            break;
        }
        // GETs are counted before the operation so that the end of the test can check that no
        // refresh followed the failure.
        const qsizetype gets = h->peer.requests(statusPath).size();
        h->log.clear();

        auto outcome = startControl(*h->service, operation);
        // A refused operation completes synchronously. The others are checked only once the peer
        // has received their POST.
        if (failure == Failure::notReady) {
            QVERIFY(outcome->done);
        } else {
            QVERIFY(h->waitForRequests(traits.path, 1));
        }
        // The request's deadline sits 5000 ms ahead: 4999 ms leaves the task pending and one more
        // millisecond ends it. settle runs queued work first, so the deadline is in place before
        // the clock moves.
        if (failure == Failure::timeout) {
            ServiceHarness::settle();
            h->clock.advance(4999ms);
            ServiceHarness::settle();
            QVERIFY(!outcome->done);
            h->clock.advance(1ms);
        }
        // Without waiting for an acknowledgement.
        QVERIFY(waitForEvents([&] { return outcome->done; }));
        QVERIFY(!outcome->value);

        // Each operation must write exactly one failure line, whatever the failure.
        const QStringList lines = h->log.matching(traits.failureLine);
        QCOMPARE(lines.size(), 1);
        // The timer's line has no request id. The others must name the id the peer received, or
        // any id of the right shape when nothing was sent.
        if (operation == ControlOperation::recoveryTimer) {
            QVERIFY2(lines[0].startsWith(traits.failureLine + " " + detail), qPrintable(lines[0]));
        } else {
            const QString requestId =
                failure == Failure::notReady
                    ? QStringLiteral("qov-[0-9a-f]+-[0-9a-f]+")
                    : QRegularExpression::escape(QString::fromLatin1(
                          h->peer.requests(traits.path).last().header("X-Request-Id")));
            // Every literal piece is escaped, so dots or brackets in the failure line or the id
            // match only themselves.
            const QRegularExpression shape("^" + QRegularExpression::escape(traits.failureLine) +
                                           " request=" + requestId + " .*" +
                                           QRegularExpression::escape(detail));
            QVERIFY2(shape.match(lines[0]).hasMatch(), qPrintable(lines[0]));
        }
        // The reply texts ("Device 7 is busy", "boom") must never reach the log, because messages
        // are logged as <private>.
        QVERIFY(!lines[0].contains("Device 7 is busy") && !lines[0].contains("boom"));

        const auto written = [&](bool writes) {
            // A property the traits say a failure writes must hold the expected error; any other
            // must still hold the preset marker.
            return writes ? expected : std::optional(untouchedError());
        };
        QCOMPARE(h->service->lastStageMoveError(), written(traits.failureWritesStageMoveError));
        QCOMPARE(h->service->lastSubmissionError(), written(traits.failureWritesSubmissionError));

        if (failure != Failure::timeout) { // the clock that ran the time-out also ran a poll
            ServiceHarness::settle();
            QCOMPARE(h->peer.requests(statusPath).size(), gets); // no refresh after a failure
        }
    }

    // Each operation runs twice: once with a normal acknowledged reply and once with a 200 reply
    // whose body, "done", is not JSON.
    void everySuccessClearsWhatItClears_data() {
        QTest::addColumn<ControlOperation>("operation");
        QTest::addColumn<bool>("unreadable"); // a 2xx reply whose body is not JSON
        for (ControlOperation operation : allControlOperations()) {
            QTest::addRow("%s", traitsOf(operation).name) << operation << false;
            QTest::addRow("%s, unreadable reply", traitsOf(operation).name) << operation << true;
        }
    }
    void everySuccessClearsWhatItClears() {
        QFETCH(ControlOperation, operation);
        QFETCH(bool, unreadable);
        const ControlOperationTraits traits = traitsOf(operation);
        QVERIFY(h->startConnected());
        h->peer.setAcknowledgesControls(true);
        if (unreadable) {
            h->peer.setReply(traits.path, FakeReply::raw(200, "done"));
        }
        // Preset after the reply is arranged, so clearing either property shows up as a change
        // from the marker.
        QVERIFY(presetUntouchedErrors(*h));
        const qsizetype gets = h->peer.requests(statusPath).size();

        auto outcome = startControl(*h->service, operation);
        QVERIFY(waitForEvents([&] { return outcome->done; }));
        // Only the operations that read their reply can tell that it went wrong; Korvix has
        // taken the request all the same.
        const bool readsReply = operation == ControlOperation::setRecording ||
                                operation == ControlOperation::recoveryTimer;
        // With the unreadable body only setRecording and recoveryTimer report false; every other
        // operation still reports success.
        QCOMPARE(outcome->value, !(unreadable && readsReply));
        QCOMPARE(h->peer.requests(traits.path).size(), 1);
        // Bodies the service writes leave optional members out instead of writing null, at any
        // depth.
        QVERIFY2(!hasNull(h->peer.requests(traits.path).first().json()), "a body wrote a null");
        // A property the traits say success clears must become empty; any other must keep the
        // preset marker.
        const auto after = [](bool clears) {
            return clears ? std::optional<KorvixError>() : std::optional(untouchedError());
        };
        QCOMPARE(h->service->lastStageMoveError(), after(traits.successClearsStageMoveError));
        QCOMPARE(h->service->lastSubmissionError(), after(traits.successClearsSubmissionError));

        // The acknowledgement brings a refresh of its own; some operations refresh as well.
        const qsizetype expectedGets = gets + 1 + (traits.refreshReason ? 1 : 0);
        // With 3 GETs before and a refreshReason set, the count must reach 5. settle and the
        // comparison after it then check that no further GET follows.
        QVERIFY(waitForEvents([&] { return h->peer.requests(statusPath).size() == expectedGets; }));
        QCOMPARE(h->peer.requests(statusPath).size(), expectedGets);
        ServiceHarness::settle();
        QCOMPARE(h->peer.requests(statusPath).size(), expectedGets);
    }

    // Reuses the rows but never fetches the unreadable column, so each operation simply runs
    // twice.
    void everyOperationWaitsForItsAcknowledgement_data() { everySuccessClearsWhatItClears_data(); }
    void everyOperationWaitsForItsAcknowledgement() {
        QFETCH(ControlOperation, operation);
        const ControlOperationTraits traits = traitsOf(operation);
        QVERIFY(h->startConnected()); // the peer does not acknowledge
        // The baseline count of sleepers lets the test tell the request's own deadline apart from
        // a wait for an acknowledgement.
        const int sleepers = h->sleepers();
        auto outcome = startControl(*h->service, operation);
        if (traits.ackWait == 0ms) {
            QVERIFY(waitForEvents([&] { return outcome->done; }));
            QVERIFY(outcome->value);
            // Only the deadline of its request sleeps beside the others: nothing waits.
            QCOMPARE(h->sleepers(), sleepers + 1);
            return;
        }
        // Once the acknowledgement wait has begun, the clock stops 1 ms short of ackWait and the
        // task must still be pending; the last millisecond ends it.
        QVERIFY(h->waitUntilAwaitingAck(sleepers));
        h->clock.advance(traits.ackWait - 1ms);
        ServiceHarness::settle();
        QVERIFY(!outcome->done);
        h->clock.advance(1ms);
        QVERIFY(waitForEvents([&] { return outcome->done; }));
        QVERIFY(outcome->value); // a missing acknowledgement is no failure
    }

    void anAcknowledgementEndsTheWaitEarly_data() {
        QTest::addColumn<ControlOperation>("operation");
        QTest::addColumn<bool>("beforeReply");
        for (ControlOperation operation : allControlOperations()) {
            // Only operations with a non-zero ackWait get rows, one with the acknowledgement
            // arriving after the reply and one before it.
            if (traitsOf(operation).ackWait > 0ms) {
                QTest::addRow("%s, after its reply", traitsOf(operation).name)
                    << operation << false;
                QTest::addRow("%s, before its reply", traitsOf(operation).name)
                    << operation << true;
            }
        }
    }
    void anAcknowledgementEndsTheWaitEarly() {
        QFETCH(ControlOperation, operation);
        QFETCH(bool, beforeReply);
        const ControlOperationTraits traits = traitsOf(operation);
        QVERIFY(h->startConnected());
        if (beforeReply) {
            // The acknowledgement is there before the reply, so before anyone waits for it.
            h->peer.setControlAckTiming(FakeKorvixPeer::AckTiming::beforeReply);
            Json ok = Json::object();
            ok["ok"] = true;
            // The reply is held back 500 ms, so the acknowledgement reaches the service first and
            // has to be kept until the operation looks for it.
            h->peer.setReply(traits.path, FakeReply::json(ok).after(500ms));
        } else {
            h->peer.setControlAckTiming(FakeKorvixPeer::AckTiming::afterReply);
        }
        const qsizetype gets = h->peer.requests(statusPath).size();
        auto outcome = startControl(*h->service, operation);
        if (beforeReply) {
            // The acknowledgement has come (its own refresh shows it) and waits for its request.
            QVERIFY(h->waitForRequests(statusPath, int(gets) + 1));
            QVERIFY(!outcome->done);
        }
        QVERIFY(waitForEvents([&] { return outcome->done; })); // the manual clock never moved
        // The task finished with the clock unmoved, so it was the acknowledgement that ended the
        // wait, not ackWait running out.
        QVERIFY(outcome->value);
    }

    void aLateAcknowledgementIsKeptForNobody() {
        QVERIFY(h->startConnected());
        // The acknowledgement comes 500 ms after the reply. The clock is then moved 2 s so that
        // the recording wait gives up before it.
        h->peer.setControlAckTiming(FakeKorvixPeer::AckTiming::afterReply, 500ms);
        const int sleepers = h->sleepers();
        auto recording = startTask(h->service->setRecording(7, false));
        QVERIFY(h->waitUntilAwaitingAck(sleepers));
        h->clock.advance(2s);
        QVERIFY(waitForEvents([&] { return recording->done; }));
        QVERIFY(recording->value.accepted);
        // The acknowledgement comes after the wait gave up; it is logged and refreshes the
        // status, and no one is resumed by it.
        QVERIFY(waitForEvents(
            [&] { return h->log.count(QStringLiteral("control ack command=recording")) == 1; }));
        // Checked again after the wait, to confirm the late acknowledgement was logged only once.
        QCOMPARE(h->log.count(QStringLiteral("control ack command=recording")), 1);
    }

    void aServiceThatGoesAwayEndsItsOperations_data() {
        QTest::addColumn<ControlOperation>("operation");
        // Each operation is cut off while its request hangs. Operations with an ackWait are also
        // cut off after the reply, while they wait.
        QTest::addColumn<bool>("replied"); // gone while waiting for the acknowledgement
        for (ControlOperation operation : allControlOperations()) {
            QTest::addRow("%s, in flight", traitsOf(operation).name) << operation << false;
            if (traitsOf(operation).ackWait > 0ms) {
                QTest::addRow("%s, waiting", traitsOf(operation).name) << operation << true;
            }
        }
    }
    void aServiceThatGoesAwayEndsItsOperations() {
        QFETCH(ControlOperation, operation);
        QFETCH(bool, replied);
        QVERIFY(h->startConnected());
        if (!replied) {
            h->peer.setReply(traitsOf(operation).path, FakeReply::hang());
        }
        const int sleepers = h->sleepers();
        auto outcome = startControl(*h->service, operation);
        QVERIFY(h->waitForRequests(traitsOf(operation).path, 1));
        if (replied) {
            QVERIFY(h->waitUntilAwaitingAck(sleepers));
        }
        // The service is destroyed with the task outstanding, and drainClock fires any timers
        // left. The task must still finish: false while the request was in flight, true once its
        // reply had come.
        h->service.reset();
        h->drainClock();
        QVERIFY(waitForEvents([&] { return outcome->done; }));
        QCOMPARE(outcome->value, replied);
    }

private:
    std::unique_ptr<ServiceHarness> h;
};

QTEST_GUILESS_MAIN(TestServiceControl)
#include "tst_servicecontrol.moc"
