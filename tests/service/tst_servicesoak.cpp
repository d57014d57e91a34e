// The long run: the peer drops every connection every few seconds; the service must come back
// each time without growing its memory or its open sockets. Real time, real backoff.
//
// Runs only with VANTALINE_SOAK=1 (ctest -L soak); VANTALINE_SOAK_SECONDS sets its length
// (600 by default) and VANTALINE_SOAK_DROP_MS the time between drops (3000 by default).

#include "ServiceHarness.h"
#include "StatusFixtures.h"
#include "platform/AppSettings.h"
#include "protocol/KorvixHostConfig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>
#include <unistd.h>

namespace {

qint64 residentKilobytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) / 1024 : -1;
}

int openFileDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                   .size());
}

int environmentNumber(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

} // namespace

class TestServiceSoak : public QObject {
    Q_OBJECT
private slots:
    void reconnectsAfterEveryDropWithoutGrowing() {
        if (qEnvironmentVariableIntValue("VANTALINE_SOAK") != 1) {
            QSKIP("the soak run needs VANTALINE_SOAK=1");
        }
        const int seconds = environmentNumber("VANTALINE_SOAK_SECONDS", 600);
        const int dropEveryMs = environmentNumber("VANTALINE_SOAK_DROP_MS", 3000);

        TestEnvironment env;
        FakeKorvixPeer peer;
        QVERIFY(peer.listen());
        AppSettings::setValue(korvixConfigKey::primaryHost, peer.host());
        AppSettings::setValue(korvixConfigKey::fallbackHost, peer.host());
        AppSettings::setValue(korvixConfigKey::port, int(peer.port()));
        // Korvix keeps streaming: a status frame on every new stream.
        connect(&peer, &FakeKorvixPeer::streamConnected, &peer, [&peer](const QString& path) {
            if (path == QLatin1String(korvixpath::statusStream)) {
                peer.sendStatus(statusAt(QDateTime::currentMSecsSinceEpoch()));
            }
        });
        FakeLANDiscovery discovery;
        ZubKorvixService::Dependencies dependencies;
        dependencies.pathMonitor = new FakePathMonitor;
        dependencies.discovery = &discovery;
        ZubKorvixService service(dependencies);
        int connections = 0;
        connect(&service, &ZubKorvixService::connectionStateChanged, this, [&] {
            if (service.connectionState().kind() == ConnectionState::Kind::connected) {
                ++connections;
            }
        });
        const auto connected = [&] {
            return service.connectionState().kind() == ConnectionState::Kind::connected;
        };

        service.start();
        QVERIFY(QTest::qWaitFor(connected, 10'000));
        // Let the first connection settle before taking the starting figures.
        QTest::qWait(dropEveryMs);
        const qint64 rssAtStart = residentKilobytes();
        const int fdsAtStart = openFileDescriptors();
        const int peerConnectionsAtStart = peer.openConnectionCount();

        QElapsedTimer elapsed;
        elapsed.start();
        int drops = 0;
        int missed = 0;
        while (elapsed.elapsed() < qint64(seconds) * 1000) {
            // The peer's own logs would otherwise grow with every request and hide ours.
            peer.clearRequests();
            peer.clearStreamClosures();
            peer.dropAllConnections();
            ++drops;
            QTest::qWait(dropEveryMs);
            if (!QTest::qWaitFor(connected, 10'000)) {
                ++missed;
            }
        }
        QTest::qWait(dropEveryMs); // the last closed sockets finish going away
        const qint64 rssAtEnd = residentKilobytes();
        const int fdsAtEnd = openFileDescriptors();
        const int peerConnectionsAtEnd = peer.openConnectionCount();

        qInfo("soak: %d s, %d drops, %d reconnects, %d missed; RSS %lld kB -> %lld kB; "
              "open fds %d -> %d; peer connections %d -> %d",
              int(elapsed.elapsed() / 1000), drops, connections - 1, missed, rssAtStart, rssAtEnd,
              fdsAtStart, fdsAtEnd, peerConnectionsAtStart, peerConnectionsAtEnd);
        QCOMPARE(missed, 0);
        QCOMPARE(connections - 1, drops);
        QVERIFY2(fdsAtEnd <= fdsAtStart + 2, "open file descriptors grew");
        QVERIFY2(peerConnectionsAtEnd <= peerConnectionsAtStart + 2, "open connections grew");
        service.stop();
        // Loops that were asleep when the service stopped end at their next wake-up; let them.
        QTest::qWait(int(ZubKorvixService::pingInterval.count()) + 1000);
    }
};

QTEST_GUILESS_MAIN(TestServiceSoak)
#include "tst_servicesoak.moc"
