// What the service reads is taken in the order it came, frames and fetched documents alike,
// however long each takes to read. The tests hold the service's reader with a job of their own
// and look at what goes on meanwhile.

#include "ServiceHarness.h"
#include "StatusFixtures.h"
#include "service/DocumentReader.h"

#include <QSemaphore>
#include <QtTest>
#include <memory>

namespace {

// Holds a reader: a job of its own waits on the reader's thread until released; whatever is
// handed to the reader meanwhile waits behind it.
class ReaderHold {
public:
    explicit ReaderHold(DocumentReader& reader)
        : m_job(startTask(reader.read<int>([gate = m_gate] {
              gate->acquire();
              return 0;
          }))) {}
    ~ReaderHold() { release(); }
    ReaderHold(const ReaderHold&) = delete;
    ReaderHold& operator=(const ReaderHold&) = delete;

    void release() {
        if (!m_released) {
            m_released = true;
            m_gate->release();
        }
    }

private:
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    std::shared_ptr<StartedTask<std::optional<int>>> m_job;
    bool m_released = false;
};

// A service whose reader the test can hold. The reader outlives the service.
struct HeldReaderHarness {
    DocumentReader reader;
    ServiceHarness h;

    HeldReaderHarness() {
        h.reader = &reader;
        h.rebuildService();
    }
    // Sends a frame and waits until the stream has heard it (it then waits for the reader).
    bool sendHeard(const Json& frame) {
        const int heard = h.log.count(QStringLiteral("WS <- "));
        h.peer.sendStatus(frame);
        return QTest::qWaitFor([&] { return h.log.count(QStringLiteral("WS <- ")) > heard; });
    }
};

QString tsOf(const ZubKorvixService& service) {
    return QString::number(service.currentStatus()->tsMs.value_or(-1));
}

} // namespace

class TestServiceReading : public QObject {
    Q_OBJECT
private slots:
    // A refresh's reply that came after a frame is taken after that frame, however long the
    // frame takes to read: here it is refused as older than the frame.
    void aRefreshWhoseReplyCameAfterAFrameIsTakenAfterIt() {
        HeldReaderHarness t;
        ServiceHarness& h = t.h;
        QVERIFY(h.startConnected(statusAt(1000)));
        const qint64 revision = h.service->statusRevision();
        ReaderHold hold(t.reader);
        QVERIFY(t.sendHeard(statusAt(3000)));

        h.peer.clearRequests();
        h.peer.setStatusDocument(statusAt(2000));
        auto refresh = startTask(h.service->requestStatusRefresh());
        h.clock.advance(ZubKorvixService::coalescedRefreshDelay);
        QVERIFY(h.waitForRequests(QString::fromLatin1(korvixpath::status), 1));
        PeerHarness::settle();
        QVERIFY(!refresh->done);
        QCOMPARE(h.service->statusRevision(), revision);

        hold.release();
        QTRY_VERIFY(refresh->done);
        QCOMPARE(refresh->value, std::nullopt);
        QCOMPARE(tsOf(*h.service), QStringLiteral("3000"));
        QCOMPARE(h.service->statusRevision(), revision + 1);
        QCOMPARE(h.log.count(QStringLiteral("ignored stale status ts=2000 last=3000")), 1);
    }

    // An acknowledgement never overtakes the status frame before it: while that frame waits
    // for the reader, the request waits for its acknowledgement; once read, the status is
    // taken first, then the acknowledgement is delivered, and both refreshes (the one after
    // every acknowledgement and the request's own) still go out after the request.
    void anAcknowledgementWaitsForTheStatusBeforeIt() {
        HeldReaderHarness t;
        ServiceHarness& h = t.h;
        h.peer.setAcknowledgesControls(true);
        QVERIFY(h.startConnected(statusAt(1000)));
        h.peer.clearRequests();
        QStringList handled;
        connect(h.service.get(), &ZubKorvixService::currentStatusChanged, this, [&] {
            handled.append(QStringLiteral("status %1 after %2 acknowledgements")
                               .arg(tsOf(*h.service))
                               .arg(h.log.count(QStringLiteral("control ack command="))));
        });
        ReaderHold hold(t.reader);
        QVERIFY(t.sendHeard(statusAt(3000)));

        const int heard = h.log.count(QStringLiteral("WS <- "));
        auto call = startTask(h.service->setRecording(7, true));
        // The acknowledgement has come and waits behind the status.
        QVERIFY(QTest::qWaitFor([&] { return h.log.count(QStringLiteral("WS <- ")) > heard; }));
        QVERIFY(!call->done);
        QCOMPARE(h.log.count(QStringLiteral("control ack command=")), 0);
        QVERIFY(handled.isEmpty());

        hold.release();
        QTRY_VERIFY(call->done);
        QVERIFY(call->value.accepted);
        QCOMPARE(handled.value(0), QStringLiteral("status 3000 after 0 acknowledgements"));
        QCOMPARE(h.log.count(QStringLiteral("control ack command=recording")), 1);
        // The refresh after the acknowledgement and the request's own one.
        const QString status = QString::fromLatin1(korvixpath::status);
        QTRY_COMPARE(h.peer.requestPaths(),
                     (QStringList{korvixpath::deviceControlPath(7, QStringLiteral("recording")),
                                  status, status}));
    }
};

QTEST_GUILESS_MAIN(TestServiceReading)
#include "tst_servicereading.moc"
