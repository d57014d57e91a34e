// A large status: a study of 10,000 devices (some 7.3 MB) streams in, on the stream and through
// the poll, while the app's event loop keeps turning.

#include "ServiceHarness.h"
#include "StallProbe.h"
#include "StatusFixtures.h"
#include "ThreadedKorvixPeer.h"
#include "platform/AppSettings.h"
#include "protocol/KorvixHostConfig.h"

#include <QtTest>
#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr int studyDevices = 10'000;
constexpr int framesStreamed = 3;
// Generous beside the aim of 50 ms, for a sanitized debug build on a busy machine (some 200 ms
// here); reading the status on the event loop stalls it for seconds. bench_statusstall measures
// the figure of a release build.
constexpr qint64 stallBoundMs = 1000;
constexpr int documentWaitMs = 120'000;

} // namespace

class TestServiceLargeStatus : public QObject {
    Q_OBJECT
private slots:
    // Frames are read off the event loop, yet handled in the order they came: a large status
    // that takes long to read is still taken before the acknowledgement and the small status
    // sent right after it.
    void framesAreHandledInTheOrderTheyCame() {
        ServiceHarness h;
        // The refresh that follows the acknowledgement brings an older status, which is refused.
        h.peer.setStatusDocument(statusAt(1000));
        QVERIFY(h.startConnected(statusAt(1000)));
        QStringList handled;
        connect(h.service.get(), &ZubKorvixService::currentStatusChanged, this, [&] {
            handled.append(QStringLiteral("status %1 of %2 devices, after %3 acknowledgements")
                               .arg(*h.service->currentStatus()->tsMs)
                               .arg(h.service->currentStatus()->devices.size())
                               .arg(h.log.count(QStringLiteral("control ack command="))));
        });
        h.peer.sendStatus(studyStatus(2'000, 2000));
        h.peer.sendControlAck(ControlAckFixture{
            .command = QStringLiteral("note"), .requestId = QStringLiteral("qov-1-1"), .tsMs = 2001}
                                  .toJson());
        h.peer.sendStatus(statusAt(2002));
        // The large status is read unless the small one arrived before its reading began (a
        // waiting status gives way to a newer one); either way the acknowledgement comes
        // between them.
        QTRY_VERIFY_WITH_TIMEOUT(
            handled.contains(QStringLiteral("status 2002 of 1 devices, after 1 acknowledgements")),
            30'000);
        if (handled.size() == 2) {
            QCOMPARE(handled.first(),
                     QStringLiteral("status 2000 of 2000 devices, after 0 acknowledgements"));
        }
        QCOMPARE(handled.last(),
                 QStringLiteral("status 2002 of 1 devices, after 1 acknowledgements"));
        QTRY_COMPARE(h.log.count(QStringLiteral("ignored stale status ts=1000 last=")), 1);
        QVERIFY(handled.size() <= 2);
    }

    // A status frame still waiting for the reader when a newer status frame arrives is dropped
    // unread; the acknowledgements around it are never dropped and are handled in the order they
    // came.
    void aWaitingStatusGivesWayToANewerOne() {
        ServiceHarness h;
        h.peer.setStatusDocument(statusAt(1000));
        QVERIFY(h.startConnected(statusAt(1000)));
        QStringList handled;
        connect(h.service.get(), &ZubKorvixService::currentStatusChanged, this, [&] {
            handled.append(QStringLiteral("status %1, after %2 acknowledgements")
                               .arg(*h.service->currentStatus()->tsMs)
                               .arg(h.log.count(QStringLiteral("control ack command="))));
        });
        // An acknowledgement that takes long to read holds the reader while the rest arrives.
        Json samples = Json::array();
        for (int i = 0; i < 50'000; ++i) {
            samples.push_back(i);
        }
        h.peer.sendControlAck(ControlAckFixture{.command = QStringLiteral("note"),
                                                .value = Json::object({{"samples", samples}}),
                                                .requestId = QStringLiteral("qov-1-1"),
                                                .tsMs = 2001}
                                  .toJson());
        h.peer.sendStatus(statusAt(2002));
        h.peer.sendControlAck(ControlAckFixture{
            .command = QStringLiteral("note"), .requestId = QStringLiteral("qov-1-2"), .tsMs = 2003}
                                  .toJson());
        h.peer.sendStatus(statusAt(2004));
        QTRY_VERIFY_WITH_TIMEOUT(!handled.isEmpty(), 30'000);
        QCOMPARE(handled, QStringList{"status 2004, after 2 acknowledgements"});
        QCOMPARE(h.log.count(QStringLiteral("request=qov-1-1")), 1);
        QCOMPARE(h.log.count(QStringLiteral("request=qov-1-2")), 1);
    }

    void aLargeStatusStreamsInWithoutStallingTheEventLoop() {
        ServiceHarness h;
        ThreadedKorvixPeer korvix;
        QVERIFY(korvix.isListening());
        auto frame = std::make_shared<QString>();
        // Counted on the peer's thread, read here without waiting for it.
        auto streams = std::make_shared<QAtomicInt>(0);
        korvix.run([frame, streams, tsMs = h.clock.nowMs()](FakeKorvixPeer& peer) {
            const Json status = studyStatus(studyDevices, tsMs);
            peer.setStatusDocument(status);
            *frame = QString::fromUtf8(fixtureBytes(status));
            QObject::connect(&peer, &FakeKorvixPeer::streamConnected, &peer,
                             [streams](const QString& path) {
                                 if (path == korvixpath::statusStream) {
                                     streams->ref();
                                 }
                             });
        });
        AppSettings::setValue(korvixConfigKey::primaryHost, korvix.host());
        AppSettings::setValue(korvixConfigKey::fallbackHost, korvix.host());
        AppSettings::setValue(korvixConfigKey::port, int(korvix.port()));
        h.rebuildService();

        StallProbe probe;
        probe.start();
        h.service->start();
        // The initial poll brings the first copy.
        QVERIFY(QTest::qWaitFor([&] { return h.service->statusRevision() == 1; }, documentWaitMs));
        QVERIFY(QTest::qWaitFor([&] { return streams->loadRelaxed() == 1; }, documentWaitMs));
        for (int sent = 1; sent <= framesStreamed; ++sent) {
            korvix.post(
                [frame](FakeKorvixPeer& peer) { peer.sendText(korvixpath::statusStream, *frame); });
            QVERIFY(QTest::qWaitFor([&] { return h.service->statusRevision() == 1 + sent; },
                                    documentWaitMs));
        }
        probe.stop();
        QCOMPARE(h.state(), ConnectionState::Kind::connected);
        QCOMPARE(h.service->currentStatus()->devices.size(), studyDevices);
        qInfo().noquote() << QStringLiteral("%1 bytes a status; longest event-loop stall %2 ms")
                                 .arg(frame->toUtf8().size())
                                 .arg(probe.longestStallMs());
        QVERIFY2(probe.longestStallMs() < stallBoundMs,
                 qPrintable(QString::number(probe.longestStallMs())));
        h.service.reset();
    }
};

QTEST_GUILESS_MAIN(TestServiceLargeStatus)
#include "tst_servicelargestatus.moc"
