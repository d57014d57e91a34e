// The service started as the app starts it, with the system's network path and Bonjour browsing,
// against a private system bus on which NetworkManager and the Avahi daemon have hung: each owns
// its name and never answers a call. The GUI thread must keep turning while the service starts,
// each of the two sources is given up once at its deadline, and the service still connects to
// Korvix on loopback. With VANTALINE_TEST_SILENT_BUS set (a run of its own, since the bus
// libraries read the bus's address once per process), the bus itself is the one that hangs: it
// takes the connection and never says a word.

#include "LogRecorder.h"
#include "ServiceHarness.h"
#include "StallProbe.h"
#include "TestDaemons.h"
#include "TestEnvironment.h"
#include "discovery/AvahiBonjourServiceBrowser.h"
#include "discovery/KorvixLANDiscovery.h"
#include "discovery/LiveKorvixDiscoveryTransport.h"

#include <QLocalServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

using namespace std::chrono_literals;

class TestServiceSystemBus : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<QProcess> m_hungServices;
    std::unique_ptr<QLocalServer> m_silentBus;
    std::optional<LogRecorder> m_discoveryLog;

    // `dbusDaemon` on `socket`, with NetworkManager and the Avahi daemon owned by a service that
    // never answers.
    void startBusWithHungServices(const QString& dbusDaemon, const QString& socket) {
        const QString address = "unix:path=" + socket;
        QByteArray config = readFixture("discovery/system-bus.conf");
        config.replace("@SOCKET@", socket.toUtf8());
        QFile configFile(m_dir.filePath("system-bus.conf"));
        QVERIFY(configFile.open(QIODevice::WriteOnly));
        QCOMPARE(configFile.write(config), config.size());
        configFile.close();

        QByteArray seen;
        m_bus = startDaemon(dbusDaemon,
                            {"--config-file=" + configFile.fileName(), "--nofork", "--nopidfile",
                             "--print-address"},
                            address);
        QVERIFY2(waitForOutput(*m_bus, "unix:path=", &seen), seen.constData());
        seen.clear();
        m_hungServices = startDaemon(
            HUNG_BUS_SERVICE, {"org.freedesktop.NetworkManager", "org.freedesktop.Avahi"}, address);
        QVERIFY2(waitForOutput(*m_hungServices, "owned", &seen), seen.constData());
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        const QString socket = m_dir.filePath("system_bus_socket");
        if (qEnvironmentVariableIsSet("VANTALINE_TEST_SILENT_BUS")) {
            m_silentBus = std::make_unique<QLocalServer>();
            QVERIFY2(m_silentBus->listen(socket), qPrintable(m_silentBus->errorString()));
        } else {
            const QString dbusDaemon = findSystemTool("dbus-daemon");
            if (dbusDaemon.isEmpty()) {
                QSKIP("dbus-daemon is not installed");
            }
            startBusWithHungServices(dbusDaemon, socket);
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        // Read once per process by the bus libraries: set before anything reaches for the bus.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket).toUtf8());
        m_discoveryLog.emplace(".KorvixDiscovery");
    }

    void cleanupTestCase() {
        m_discoveryLog.reset();
        // Callers still waiting on the hung services (or on the silent bus) get their error at
        // once, so the app's worker threads are free to end with the test.
        m_silentBus.reset();
        stopProcess(m_hungServices);
        QTest::qWait(100);
        stopProcess(m_bus);
    }

    void startsWithoutWaitingOnHungServices() {
        // The LAN discovery of the app, over the live sources, with the Bonjour browse going to
        // the hung daemon and the probes kept on loopback. Made before the harness, so that it
        // outlives the service that holds it.
        QUdpSocket udpHosts; // nobody answers the probe
        QVERIFY(udpHosts.bind(QHostAddress::LocalHost, 0));
        LiveKorvixDiscoveryTransport::Options sources;
        sources.makeBonjourBrowser = [] {
            return std::make_unique<AvahiBonjourServiceBrowser>(200ms);
        };
        sources.udpTarget = {QHostAddress::LocalHost, udpHosts.localPort()};
        sources.httpEndpoints = QList<HTTPKorvixDiscoveryProber::Endpoint>{};
        KorvixLANDiscovery lan(std::make_shared<LiveKorvixDiscoveryTransport>(sources));
        KorvixLANHostDiscovery discovery(lan);

        ServiceHarness harness;
        ZubKorvixService::Dependencies dependencies;
        dependencies.clock = &harness.clock;
        dependencies.random = &harness.random;
        dependencies.pathMonitor = new SystemNetworkPathMonitor(200ms);
        dependencies.discovery = &discovery;
        harness.service = std::make_unique<ZubKorvixService>(dependencies);
        m_discoveryLog->clear();

        StallProbe stalls;
        stalls.start();
        harness.service->start();
        QVERIFY(harness.waitUntilConnected());
        QTRY_COMPARE(harness.log.count(QStringLiteral("notice: network path unknown: the "
                                                      "system's network service did not answer "
                                                      "within 200 ms")),
                     1);
        QTRY_COMPARE(m_discoveryLog->lines(),
                     QStringList{"notice: bonjour browsing unavailable: the Avahi daemon did not "
                                 "answer within 200 ms"});
        // A call that waited on the hung services would hold the loop for the bus library's
        // reply time-out (25 s). What else holds it here is the connection's own work, and on a
        // busy machine the wait for a CPU: a bound well above that and far below a blocked call.
        qInfo("longest event-loop stall while the service started: %lld ms",
              stalls.longestStallMs());
        QVERIFY2(stalls.longestStallMs() < 1000,
                 qPrintable(QString::number(stalls.longestStallMs())));

        // Nothing more is said about either source.
        QTest::qWait(300);
        QCOMPARE(harness.log.count(QStringLiteral("network path unknown")), 1);
        QCOMPARE(m_discoveryLog->lines().size(), 1);
        QCOMPARE(harness.state(), ConnectionState::Kind::connected);
        harness.service.reset();
        harness.drainClock(); // the warm-up search ends
    }
};

QTEST_GUILESS_MAIN(TestServiceSystemBus)
#include "tst_servicesystembus.moc"
