// Acknowledgement frames on the status stream: each logged and followed by a status refresh of
// its own, and the waits for them outlasting the stream.

#include "ServiceHarness.h"
#include "StatusFixtures.h"
#include "platform/Log.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

// The status poll path; counting its requests shows how many refreshes the frames caused.
const QString statusPath = QStringLiteral("/v1/control/status");

// Builds a stage acknowledgement for device 7 at timestamp 1 with the given request id or none.
// The source comes from the fixture's default, which the expected log lines show.
Json ackFor(const std::optional<QString>& requestId) {
    ControlAckFixture ack;
    ack.command = QStringLiteral("stage");
    ack.deviceId = 7;
    ack.requestId = requestId;
    ack.tsMs = 1;
    return ack.toJson();
}

} // namespace

class TestServiceAcks : public QObject {
    Q_OBJECT
private slots:
    // Each test gets a fresh harness that is already connected, so the status stream is open
    // before any frame is sent. Cleanup destroys it so that requests and log lines do not carry
    // over.
    void init() {
        h = std::make_unique<ServiceHarness>();
        QVERIFY(h->startConnected());
    }
    void cleanup() { h.reset(); }

    // Each row is the raw text sent on the status stream and the one log line it must produce, or
    // empty when no acknowledgement line may appear.
    void everyControlFrameRefreshesTheStatusOnItsOwn_data() {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("logged");
        QTest::newRow("another client's request")
            << QString::fromUtf8(fixtureBytes(ackFor(QStringLiteral("theirs"))))
            << "control ack command=stage device=7 source=ipad_stage request=theirs";
        QTest::newRow("no request id") << QString::fromUtf8(fixtureBytes(ackFor(std::nullopt)))
                                       << "control ack command=stage device=7 source=ipad_stage "
                                          "request=none";
        // The host writes these texts: a log line quotes each only up to the bound.
        const QString huge(1'000'000, u'c');
        // The expected quote keeps the first Log::boundedLength characters, then notes how many of
        // the million were left out.
        const QString cut =
            QString(Log::boundedLength, u'c') +
            QStringLiteral("... [%1 more characters]").arg(huge.size() - Log::boundedLength);
        QTest::newRow("huge texts") << QString::fromUtf8(fixtureBytes([&] {
            ControlAckFixture ack;
            ack.command = huge;
            ack.deviceId = 7;
            ack.source = huge;
            ack.requestId = huge;
            ack.tsMs = 1;
            return ack.toJson();
        }())) << QStringLiteral("control ack command=%1 device=7 source=%1 request=%1").arg(cut);
        // A frame of the acknowledgement kind whose timestamp is text cannot be read. Nothing is
        // logged, yet the refresh still happens.
        QTest::newRow("unreadable acknowledgement")
            << "{\"kind\": \"ingress.control\", \"ts_ms\": \"soon\"}"
            << "";
    }
    void everyControlFrameRefreshesTheStatusOnItsOwn() {
        QFETCH(QString, frame);
        QFETCH(QString, logged);
        // Connecting has already made status requests, so the frame is measured against this
        // baseline.
        const qsizetype gets = h->peer.requests(statusPath).size();
        h->peer.sendText(korvixpath::statusStream, frame);
        QVERIFY(h->waitForRequests(statusPath, int(gets) + 1));
        // Settling after the wait gives any second refresh time to arrive, so the next check
        // proves there is exactly one per frame.
        ServiceHarness::settle();
        QCOMPARE(h->peer.requests(statusPath).size(), gets + 1);
        QCOMPARE(h->log.count(QStringLiteral("control ack ")), logged.isEmpty() ? 0 : 1);
        if (!logged.isEmpty()) {
            QCOMPARE(h->log.count(logged), 1);
        }
        // Even an unreadable frame leaves the connection up.
        QCOMPARE(h->state(), ConnectionState::Kind::connected);
    }

    // Ten acknowledgements with distinct request ids make ten status requests, not one merged
    // refresh. The log count retries because lines may land after the requests.
    void tenAcknowledgementsMakeTenRequests() {
        const qsizetype gets = h->peer.requests(statusPath).size();
        for (int i = 0; i < 10; ++i) {
            h->peer.sendControlAck(ackFor(QStringLiteral("qov-a-%1").arg(i)));
        }
        QVERIFY(h->waitForRequests(statusPath, int(gets) + 10));
        QTRY_COMPARE(h->log.count(QStringLiteral("control ack command=stage")), 10);
    }

    // A recording change that is waiting for its acknowledgement is not ended by stop. It stays
    // pending until two seconds pass on the harness clock, then finishes as accepted.
    void waitsOutlastTheStream() {
        // These are the sleepers already present, so the wait below can tell when the recording
        // call has begun its own.
        const int sleepers = h->sleepers();
        auto recording = startTask(h->service->setRecording(7, true));
        QVERIFY(h->waitUntilAwaitingAck(sleepers));
        h->service->stop();
        ServiceHarness::settle();
        QVERIFY(!recording->done);
        h->clock.advance(2s);
        QTRY_VERIFY(recording->done);
        QVERIFY(recording->value.accepted);
    }

private:
    std::unique_ptr<ServiceHarness> h;
};

QTEST_GUILESS_MAIN(TestServiceAcks)
#include "tst_serviceacks.moc"
