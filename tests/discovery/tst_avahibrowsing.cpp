// The Avahi layer against real daemons. The daemons run only inside a network namespace made by
// this test, on a veth pair of its own, so nothing is sent on the machine's interfaces; where
// that cannot be set up, the test says why and skips.

#include "discovery/AvahiBonjourServiceBrowser.h"
#include "discovery/BonjourKorvixDiscoveryBrowser.h"

#include "DiscoveryTestSupport.h"
#include "LogRecorder.h"
#include "ManualClock.h"
#include "TestDaemons.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <unistd.h>

using Candidates = QList<KorvixDiscoveryCandidate>;
using namespace std::chrono_literals;

// Registered so the resolved-service argument a QSignalSpy holds can be taken back out with
// value<BonjourResolvedService>() below.
Q_DECLARE_METATYPE(BonjourResolvedService)

namespace {

// Each namespace is named with this prefix plus the test's pid, which is what lets
// removeStaleNamespaces tell a dead run's namespace from a live one.
const QString namespacePrefix = QStringLiteral("vantaline-discovery-");
const QString serviceName = QStringLiteral("Korvix Test Desk");
constexpr int stepTimeoutMs = daemonStepTimeoutMs;

// Runs a short command to its end (at most `timeoutMs`); the output goes to `output`.
bool run(const QString& program, const QStringList& args, QString* output = nullptr,
         int timeoutMs = stepTimeoutMs) {
    QProcess process;
    // Merged channels put the command's error messages into `output`, so a failed step's reason
    // can be reported.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    const bool finished = process.waitForFinished(timeoutMs);
    if (!finished) {
        // A command that overruns is killed and given a second to exit, so the QProcess is not
        // destroyed while its child still runs.
        process.kill();
        process.waitForFinished(1000);
    }
    if (output) {
        *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    }
    // Success needs all three: finished in time, a normal exit and exit code 0; the output is read
    // either way so callers can quote it on failure.
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A network namespace with a veth pair, its own D-Bus system bus and Avahi daemon, and one
// Korvix service published in it. Everything is torn down by the destructor.
class AvahiNamespace {
public:
    explicit AvahiNamespace(QString busSocket) : m_busSocket(std::move(busSocket)) {}
    ~AvahiNamespace() { tearDown(); }

    // The address form D-Bus clients expect, built from the socket path this object was given.
    QString busAddress() const { return "unix:path=" + m_busSocket; }

    // Empty when everything runs, else why it cannot.
    QString setUp() {
        if (::geteuid() != 0) {
            return "needs root to create a network namespace";
        }
        // Each tool's full path is looked up once and stored; the first one missing ends the
        // set-up with its name as the reason.
        for (const char* tool : {"ip", "dbus-daemon", "avahi-daemon", "avahi-publish"}) {
            const QString path = findSystemTool(QString::fromLatin1(tool));
            if (path.isEmpty()) {
                return QStringLiteral("%1 is not installed").arg(tool);
            }
            m_tools.insert(QString::fromLatin1(tool), path);
        }
        removeStaleNamespaces();

        QString output;
        m_name = namespacePrefix + QString::number(::getpid());
        // On failure the name is cleared so tearDown does not delete a namespace this object never
        // made.
        if (!run(m_tools["ip"], {"netns", "add", m_name}, &output)) {
            m_name.clear();
            return "cannot create a network namespace: " + output;
        }
        // Loopback plus a veth pair with both ends inside the namespace, each given an address in
        // one subnet and brought up, so the daemon has interfaces to announce and browse on.
        const QList<QStringList> links{
            {"link", "set", "lo", "up"},
            {"link", "add", "vtl0", "type", "veth", "peer", "name", "vtl1"},
            {"addr", "add", "192.0.2.1/24", "dev", "vtl0"},
            {"addr", "add", "192.0.2.2/24", "dev", "vtl1"},
            {"link", "set", "vtl0", "up"},
            {"link", "set", "vtl1", "up"},
        };
        for (const QStringList& args : links) {
            // From here on m_name is set, so an early return still leaves the namespace for
            // tearDown to delete.
            if (!run(m_tools["ip"], QStringList{"-n", m_name} + args, &output)) {
                return "cannot set up the namespace's veth pair: " + output;
            }
        }

        QByteArray busConfig = readFixture("discovery/system-bus.conf");
        // The fixture's placeholder is replaced with this test's socket path, so the bus listens
        // where DBUS_SYSTEM_BUS_ADDRESS points.
        busConfig.replace("@SOCKET@", m_busSocket.toUtf8());
        const QString busConfigFile = m_dir.filePath("system-bus.conf");
        const QString avahiConfigFile = m_dir.filePath("avahi-daemon.conf");
        writeFile(busConfigFile, busConfig);
        writeFile(avahiConfigFile, readFixture("discovery/avahi-daemon.conf"));

        QByteArray seen;
        // The bus runs outside the namespace; its socket is a filesystem path, which the daemon
        // inside the namespace reaches all the same.
        m_bus = startDaemon(
            m_tools["dbus-daemon"],
            {"--config-file=" + busConfigFile, "--nofork", "--nopidfile", "--print-address"},
            busAddress());
        // The printed address is taken as the sign that the bus is up; whatever was seen becomes
        // the reason otherwise.
        if (!waitForOutput(*m_bus, "unix:path=", &seen)) {
            return "the test's D-Bus daemon did not start: " + QString::fromLocal8Bit(seen);
        }

        // Inside the namespace, over a /run of its own, so that the daemon's pid file and
        // socket never meet those of a daemon on the machine.
        seen.clear();
        // The shell mounts the tmpfs, then execs the daemon path given as $0 with the remaining
        // words as its arguments, so the started process becomes the daemon itself and stopping it
        // stops the daemon.
        m_avahi = startDaemon(
            m_tools["ip"],
            {"netns", "exec", m_name, "sh", "-c", "mount -t tmpfs tmpfs /run && exec \"$0\" \"$@\"",
             m_tools["avahi-daemon"], "--file=" + avahiConfigFile, "--no-drop-root", "--no-chroot",
             "--no-rlimits", "--no-proc-title", "--debug"},
            busAddress());
        if (!waitForOutput(*m_avahi, "Server startup complete", &seen)) {
            return "the test's Avahi daemon did not start: " + QString::fromLocal8Bit(seen);
        }

        seen.clear();
        // Publishes one service on port 18080 with three TXT entries; the test later expects each
        // of them back from a resolve and on the candidate.
        m_publisher = startDaemon(m_tools["avahi-publish"],
                                  {"-s", serviceName, "_zub7-korvix._tcp", "18080",
                                   "display_name=Desk 7", "session_id=s-7", "api_version=v1.1"},
                                  busAddress());
        if (!waitForOutput(*m_publisher, "Established", &seen)) {
            return "avahi-publish did not publish the service: " + QString::fromLocal8Bit(seen);
        }
        return {};
    }

    // Withdrawing only the publisher lets a browse see the service leave while the daemon stays
    // up; stopping only the daemon then ends the browse with a failure.
    void stopPublishing() { stopProcess(m_publisher); }
    void stopAvahi() { stopProcess(m_avahi); }

    // Stops in reverse order of start, then deletes the namespace; clearing m_name makes a second
    // call skip the delete.
    void tearDown() {
        stopProcess(m_publisher);
        stopProcess(m_avahi);
        stopProcess(m_bus);
        if (!m_name.isEmpty()) {
            run(m_tools["ip"], {"netns", "delete", m_name});
            m_name.clear();
        }
    }

private:
    static void writeFile(const QString& path, const QByteArray& content) {
        QFile file(path);
        // A failed open or a short write aborts the whole run, since the daemons cannot start
        // without these files.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            qFatal("cannot write %s", qPrintable(path));
        }
    }

    // Namespaces left by an earlier run of this test that died before it could clean up.
    void removeStaleNamespaces() {
        QString list;
        run(m_tools["ip"], {"netns", "list"}, &list);
        // Each line of the list starts with the namespace name, possibly followed by more fields,
        // so only the first word is used.
        for (const QString& line : list.split('\n', Qt::SkipEmptyParts)) {
            const QString name = line.section(' ', 0, 0);
            if (!name.startsWith(namespacePrefix)) {
                continue;
            }
            bool ok = false;
            const pid_t pid = name.mid(namespacePrefix.size()).toInt(&ok);
            // A namespace is deleted only when its pid parses and kill(pid, 0) reports no such
            // process; a live run, or a process the test may not signal, keeps its namespace.
            if (ok && ::kill(pid, 0) != 0 && errno == ESRCH) {
                run(m_tools["ip"], {"netns", "delete", name});
            }
        }
    }

    const QString m_busSocket;
    // Holds the generated configuration files and removes them with the object.
    QTemporaryDir m_dir;
    QHash<QString, QString> m_tools;
    // Empty whenever this object owns no namespace.
    QString m_name;
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<QProcess> m_avahi;
    std::unique_ptr<QProcess> m_publisher;
};

} // namespace

class TestAvahiBrowsing : public QObject {
    Q_OBJECT

    QTemporaryDir m_busDir;
    // Optional so it is made only after the bus address is exported in initTestCase, and released
    // in cleanupTestCase.
    std::optional<LogRecorder> m_discoveryLog;

    QString busSocket() const { return m_busDir.filePath("system_bus_socket"); }

private slots:
    void initTestCase() {
        QVERIFY(m_busDir.isValid());
        // The client library reads the bus address once per process: it points at the bus
        // that the namespace test starts, which does not exist until then.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + busSocket()).toUtf8());
        m_discoveryLog.emplace(".KorvixDiscovery");
    }
    void cleanupTestCase() { m_discoveryLog.reset(); }

    void withoutADaemonTheSearchEndsAtOnce() {
        SharedManualClock clock;
        m_discoveryLog->clear();
        // The exported bus socket does not exist yet, so the Avahi layer cannot reach a daemon and
        // the search has to fail on its own.
        BonjourKorvixDiscoveryBrowser browser(3.0, std::make_unique<AvahiBonjourServiceBrowser>());
        Started<Candidates> collect(browser.collect());
        // The manual clock has not moved, so the search must end on the failure, not on its
        // 3-second window, within 2 s of real time.
        QTRY_VERIFY_WITH_TIMEOUT(collect.done(), 2000); // the clock has not moved
        QVERIFY(collect.value().isEmpty());
        // The failure is logged exactly once, as a notice.
        QCOMPARE(m_discoveryLog->lines().size(), 1);
        QVERIFY2(
            m_discoveryLog->lines().first().startsWith("notice: bonjour browsing unavailable: "),
            qPrintable(m_discoveryLog->lines().first()));
        // Moves the clock through the whole window before it goes out of scope.
        clock.advance(3s);
    }

    void realDaemonInANetworkNamespace() {
        // Given the same socket path exported in initTestCase, so every client in this process
        // talks to the namespace's bus.
        AvahiNamespace lan(busSocket());
        const QString skipReason = lan.setUp();
        if (!skipReason.isEmpty()) {
            QSKIP(qPrintable("no Avahi daemon in a namespace of our own: " + skipReason));
        }

        // A search as the app runs it: the service is found, resolved and becomes a candidate.
        {
            SharedManualClock clock;
            auto avahi = std::make_unique<AvahiBonjourServiceBrowser>();
            // The spy is attached before ownership moves into the discovery browser, while the raw
            // pointer is still at hand.
            QSignalSpy resolved(avahi.get(), &BonjourServiceBrowser::serviceResolved);
            BonjourKorvixDiscoveryBrowser browser(3.0, std::move(avahi));
            Started<Candidates> collect(browser.collect());
            // The resolve arrives in real time; the clock moves only afterwards, so the window
            // cannot close before the service is seen.
            QTRY_COMPARE_WITH_TIMEOUT(resolved.size(), 1, stepTimeoutMs);
            clock.advance(3s);
            QTRY_VERIFY(collect.done());
            QCOMPARE(collect.value().size(), 1);
            const KorvixDiscoveryCandidate found = collect.value().first();
            // Either end of the veth pair may answer, so the host is checked against both and then
            // reused in the full comparison.
            QVERIFY2(found.host == "192.0.2.1" || found.host == "192.0.2.2",
                     qPrintable(found.host));
            // The TXT entries surface as display name, session and API version on the candidate,
            // and the port is the published one.
            QCOMPARE(found, candidate(found.host, 18080, KorvixDiscoverySource::bonjour, "Desk 7",
                                      "s-7", "v1.1"));
        }

        // The layer by itself: what a resolve gives, then the service and the daemon going away.
        AvahiBonjourServiceBrowser avahi;
        QSignalSpy found(&avahi, &BonjourServiceBrowser::serviceFound);
        QSignalSpy removed(&avahi, &BonjourServiceBrowser::serviceRemoved);
        QSignalSpy resolved(&avahi, &BonjourServiceBrowser::serviceResolved);
        QSignalSpy failed(&avahi, &BonjourServiceBrowser::searchFailed);
        // The bare layer is browsed for the same type and domain the discovery browser uses.
        avahi.startBrowse(BonjourKorvixDiscoveryBrowser::serviceType,
                          BonjourKorvixDiscoveryBrowser::serviceDomain);
        QTRY_COMPARE_WITH_TIMEOUT(found.size(), 1, stepTimeoutMs);
        QCOMPARE(found.first().first().toString(), serviceName);

        avahi.resolve(serviceName);
        QTRY_COMPARE_WITH_TIMEOUT(resolved.size(), 1, stepTimeoutMs);
        const auto service = resolved.first().first().value<BonjourResolvedService>();
        QCOMPARE(service.name, serviceName);
        QCOMPARE(service.port, 18080);
        QCOMPARE(service.hostName, std::optional<QString>("vantaline-test.local"));
        QVERIFY(!service.addresses.isEmpty());
        // There must be at least one resolved address, and each must belong to the veth pair.
        for (const QHostAddress& address : service.addresses) {
            QVERIFY2(address == QHostAddress("192.0.2.1") || address == QHostAddress("192.0.2.2"),
                     qPrintable(address.toString()));
        }
        QVERIFY(service.txtRecord.contains("display_name=Desk 7"));
        QVERIFY(service.txtRecord.contains("session_id=s-7"));
        QVERIFY(service.txtRecord.contains("api_version=v1.1"));

        lan.stopPublishing();
        // Withdrawing the service is a removal, not a search failure.
        QTRY_COMPARE_WITH_TIMEOUT(removed.size(), 1, stepTimeoutMs);
        QCOMPARE(removed.first().first().toString(), serviceName);
        QCOMPARE(failed.size(), 0);

        lan.stopAvahi();
        // Losing the daemon ends the browse with one searchFailed.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, stepTimeoutMs);
    }
};

// The test needs no GUI application object: it drives D-Bus and child processes.
QTEST_GUILESS_MAIN(TestAvahiBrowsing)
#include "tst_avahibrowsing.moc"
