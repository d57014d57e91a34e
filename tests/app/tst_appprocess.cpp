// The real `vantaline` executable, started offscreen with its own data folder and settings that
// point it at the fake Korvix peer on 127.0.0.1.
#include "FakeKorvixPeer.h"
#include "StatusFixtures.h"
#include "platform/AppSettings.h"
#include "store/UuidText.h"
#include "ui/HomePassword.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

namespace {

// The app's folders and settings, kept in a temporary folder for one run.
struct Sandbox {
    QTemporaryDir root;

    QString configFolder() const { return root.filePath("config"); }
    QString dataFolder() const { return root.filePath("data"); }
    QString settingsFile() const { return configFolder() + "/zub.korvix/vantaline.conf"; }
    QString storeFile() const { return dataFolder() + "/zub.korvix/vantaline/default.store"; }

    void pointAt(const FakeKorvixPeer& peer) const {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue("korvixConfig.primaryHost", peer.host());
        settings.setValue("korvixConfig.fallbackHost", peer.host());
        settings.setValue("korvixConfig.port", peer.port());
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", configFolder());
        env.insert("XDG_DATA_HOME", dataFolder());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The app looks for Korvix hosts on the LAN as well; a test stays on loopback.
        env.insert("VANTALINE_LAN_DISCOVERY", "off");
        // Leak checking on at the app's exit, with the suppressions of the libraries' own leaks.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=1");
        env.insert("LSAN_OPTIONS", QStringLiteral("suppressions=%1:print_suppressions=0")
                                       .arg(QStringLiteral(VANTALINE_LSAN_SUPPRESSIONS)));
        return env;
    }
};

// The names of the participants in the store file, as another reader of the file sees them.
QStringList storedNames(const QString& storeFile) {
    QStringList names;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "reader");
        db.setDatabaseName(storeFile);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec("SELECT name FROM Participant")) {
                while (query.next()) {
                    names.append(query.value(0).toString());
                }
            }
        }
    }
    QSqlDatabase::removeDatabase("reader");
    names.sort();
    return names;
}

// Reads the app's standard output line by line.
class OutputLines {
public:
    explicit OutputLines(QProcess& process) : m_process(process) {}
    bool waitFor(const QString& prefix, int timeoutMs = 30000) {
        return QTest::qWaitFor(
            [&] {
                while (m_process.canReadLine()) {
                    m_lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
                }
                return std::any_of(m_lines.begin() + m_seen, m_lines.end(),
                                   [&](const QString& l) { return l.startsWith(prefix); });
            },
            timeoutMs);
    }
    QString last(const QString& prefix) const {
        for (auto it = m_lines.rbegin(); it != m_lines.rend(); ++it) {
            if (it->startsWith(prefix)) {
                return *it;
            }
        }
        return {};
    }
    // Only lines after this point count for the next wait.
    void skipSeen() { m_seen = m_lines.size(); }
    QStringList lines() const { return m_lines; }

private:
    QProcess& m_process;
    QStringList m_lines;
    qsizetype m_seen = 0;
};

} // namespace

class TestAppProcess : public QObject {
    Q_OBJECT

private slots:
    // Connects, mirrors the peer's participants into the store file, follows a removed wearer,
    // and shows the error once the peer is gone.
    void connectsMirrorsAndShowsTheLostHost() {
        Sandbox sandbox;
        FakeKorvixPeer peer;
        QVERIFY(peer.listen());
        peer.setStatusDocument(
            statusWithWearers(1'700'000'000'000, {{1, "Ada Park"}, {2, "Ben Ito"}}));
        sandbox.pointAt(peer);

        QProcess app;
        app.setProcessEnvironment([&] {
            QProcessEnvironment env = sandbox.environment();
            env.insert("VANTALINE_TRACE_BADGE", "1");
            return env;
        }());
        app.setProcessChannelMode(QProcess::SeparateChannels);
        app.start(VANTALINE_EXECUTABLE, {});
        QVERIFY2(app.waitForStarted(), qPrintable(app.errorString()));
        OutputLines output(app);

        QVERIFY2(output.waitFor("badge: Disconnected"), qPrintable(output.lines().join('\n')));
        // Korvix pushes its status on the stream, as it does every so often.
        QTimer pushes;
        connect(&pushes, &QTimer::timeout, &peer,
                [&peer] { peer.sendStatus(peer.statusDocument()); });
        pushes.start(200);
        QVERIFY2(output.waitFor("badge: Korvix connected"),
                 qPrintable(output.lines().join('\n') + app.readAllStandardError()));
        QTRY_COMPARE_WITH_TIMEOUT(storedNames(sandbox.storeFile()),
                                  (QStringList{"Ada Park", "Ben Ito"}), 20000);

        // Ben's wearer is removed on Korvix.
        const Json withoutBen = statusWithWearers(1'700'000'001'000, {{1, "Ada Park"}});
        peer.setStatusDocument(withoutBen);
        peer.sendStatus(withoutBen);
        QTRY_COMPARE_WITH_TIMEOUT(storedNames(sandbox.storeFile()), QStringList{"Ada Park"}, 20000);

        // Korvix goes away.
        output.skipSeen();
        peer.close();
        QVERIFY2(output.waitFor("badge: Error: ", 60000), qPrintable(output.lines().join('\n')));
        qInfo().noquote() << output.last("badge: Error: ");
        QVERIFY(!output.last("badge: Error: ").mid(int(strlen("badge: Error: "))).isEmpty());

        // SIGTERM ends the app as quitting does: through the end of its event loop, with nothing
        // left behind (under the sanitizers, leak checking runs at the exit).
        app.terminate();
        QVERIFY(app.waitForFinished(30000));
        const QByteArray errors = app.readAllStandardError();
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QVERIFY2(!errors.contains("Sanitizer"), errors.constData());
        QCOMPARE(app.exitCode(), 0);
    }

    // A SIGTERM that comes before the app has done anything ends it as quitting does. The signal
    // is sent while the app still has it blocked (as it was started), so it is there from the
    // very first moment, whatever the machine's speed.
    void terminationDuringStartUpEndsCleanly() {
        Sandbox sandbox;
        FakeKorvixPeer peer;
        QVERIFY(peer.listen());
        sandbox.pointAt(peer);
        QProcess app;
        app.setProcessEnvironment(sandbox.environment());
        app.setChildProcessModifier([] {
            sigset_t blocked;
            sigemptyset(&blocked);
            sigaddset(&blocked, SIGTERM);
            sigprocmask(SIG_BLOCK, &blocked, nullptr);
        });
        app.start(VANTALINE_EXECUTABLE, {});
        QVERIFY2(app.waitForStarted(), qPrintable(app.errorString()));
        app.terminate();
        QVERIFY2(app.waitForFinished(60000), "the app went on after SIGTERM");
        const QByteArray errors = app.readAllStandardError();
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QVERIFY2(!errors.contains("Sanitizer"), errors.constData());
        QCOMPARE(app.exitCode(), 0);
    }

    // With a system bus that takes the connection and never says a word, the workers that
    // asked it about the network stay stuck in their calls; after its clean shutdown the app
    // still ends at once (the bus libraries' exit handlers would otherwise wait on them for
    // minutes).
    void endsAfterShutdownWhileTheSystemBusHangs() {
        Sandbox sandbox;
        FakeKorvixPeer peer;
        QVERIFY(peer.listen());
        sandbox.pointAt(peer);
        QTemporaryDir busDir;
        QLocalServer silentBus;
        QVERIFY(silentBus.listen(busDir.filePath("system_bus_socket")));
        QProcess app;
        QProcessEnvironment env = sandbox.environment();
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + silentBus.fullServerName());
        env.insert("VANTALINE_TRACE_BADGE", "1");
        app.setProcessEnvironment(env);
        app.start(VANTALINE_EXECUTABLE, {});
        QVERIFY2(app.waitForStarted(), qPrintable(app.errorString()));
        OutputLines output(app);
        QVERIFY2(output.waitFor("badge: "), qPrintable(app.readAllStandardError()));
        QTRY_VERIFY_WITH_TIMEOUT(silentBus.hasPendingConnections(), 20000);

        QElapsedTimer ending;
        ending.start();
        app.terminate();
        // The shutdown itself takes a moment (more under the sanitizers); a wait on the bus
        // would take minutes.
        QVERIFY2(app.waitForFinished(15000),
                 qPrintable(QStringLiteral("still running after %1 ms").arg(ending.elapsed())));
        qInfo("ended %lld ms after SIGTERM", ending.elapsed());
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
    }

    // One app per store: a second start says so and ends; a lock left by a killed app does not
    // keep the next one out.
    void secondAppOnTheSameStoreIsRefused() {
        Sandbox sandbox;
        FakeKorvixPeer peer;
        QVERIFY(peer.listen());
        sandbox.pointAt(peer);
        const auto startApp = [&](QProcess& app) {
            QProcessEnvironment env = sandbox.environment();
            env.insert("VANTALINE_TRACE_BADGE", "1");
            app.setProcessEnvironment(env);
            app.setProcessChannelMode(QProcess::SeparateChannels);
            app.start(VANTALINE_EXECUTABLE, {});
            return app.waitForStarted();
        };

        QProcess first;
        QVERIFY(startApp(first));
        OutputLines firstOutput(first);
        QVERIFY2(firstOutput.waitFor("badge: "), qPrintable(first.readAllStandardError()));

        QProcess second;
        QVERIFY(startApp(second));
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QVERIFY(second.exitCode() != 0);
        const QByteArray said = second.readAllStandardError();
        QVERIFY2(said.contains("Vantaline is already running."), said.constData());
        QVERIFY(!second.readAllStandardOutput().contains("badge: "));
        QCOMPARE(first.state(), QProcess::Running);

        // Killed outright, the first app leaves its lock behind.
        first.kill();
        QVERIFY(first.waitForFinished(30000));
        QProcess third;
        QVERIFY(startApp(third));
        OutputLines thirdOutput(third);
        QVERIFY2(thirdOutput.waitFor("badge: "), qPrintable(third.readAllStandardError()));
        third.terminate();
        QVERIFY(third.waitForFinished(30000));
        QCOMPARE(third.exitStatus(), QProcess::NormalExit);
        QCOMPARE(third.exitCode(), 0);
    }

    // A lock file left by an app that can no longer hold it (a power cut right after it was
    // made, bytes that are no text, another tablet's app) does not keep the app from starting.
    void aLeftoverLockFileDoesNotKeepTheAppOut_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no text") << QByteArray("\xff\x00\xfe\x01", 4);
        QTest::newRow("another host") << QByteArray("4242\nvantaline\nother-tablet\n");
    }
    void aLeftoverLockFileDoesNotKeepTheAppOut() {
        QFETCH(QByteArray, contents);
        Sandbox sandbox;
        FakeKorvixPeer peer;
        QVERIFY(peer.listen());
        sandbox.pointAt(peer);
        const QString lockFile = QFileInfo(sandbox.storeFile()).dir().filePath("vantaline.lock");
        QVERIFY(QDir().mkpath(QFileInfo(lockFile).path()));
        {
            QFile leftover(lockFile);
            QVERIFY(leftover.open(QIODevice::WriteOnly));
            leftover.write(contents);
        }

        QProcess app;
        QProcessEnvironment env = sandbox.environment();
        env.insert("VANTALINE_TRACE_BADGE", "1");
        app.setProcessEnvironment(env);
        app.start(VANTALINE_EXECUTABLE, {});
        QVERIFY(app.waitForStarted());
        OutputLines output(app);
        QVERIFY2(output.waitFor("badge: "), qPrintable(app.readAllStandardError()));
        app.terminate();
        QVERIFY(app.waitForFinished(30000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
    }

    // `vantaline --set-home-code` stores a new code as a salted hash and nothing else.
    void setsTheHomeCodeFromStandardInput_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("four digits") << QByteArray("2719\n") << 0;
        QTest::newRow("windows line end") << QByteArray("2719\r\n") << 0;
        QTest::newRow("no line end") << QByteArray("2719") << 0;
        QTest::newRow("five digits") << QByteArray("27190\n") << 2;
        QTest::newRow("letters") << QByteArray("27a9\n") << 2;
        QTest::newRow("empty") << QByteArray("") << 2;
    }
    void setsTheHomeCodeFromStandardInput() {
        QFETCH(QByteArray, input);
        QFETCH(int, exitCode);
        Sandbox sandbox;
        QProcess command;
        command.setProcessEnvironment(sandbox.environment());
        command.start(VANTALINE_EXECUTABLE, {"--set-home-code"});
        QVERIFY(command.waitForStarted());
        command.write(input);
        command.closeWriteChannel();
        QVERIFY(command.waitForFinished(30000));
        QCOMPARE(command.exitStatus(), QProcess::NormalExit);
        QCOMPARE(command.exitCode(), exitCode);
        QVERIFY(!command.readAllStandardOutput().contains("2719"));
        QVERIFY(!command.readAllStandardError().contains("2719"));

        QFile settings(sandbox.settingsFile());
        if (exitCode != 0) {
            QVERIFY(!settings.exists() || !settings.open(QIODevice::ReadOnly) ||
                    !settings.readAll().contains("homePasswordSetting"));
            return;
        }
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QByteArray stored = settings.readAll();
        QVERIFY(stored.contains("homePasswordSetting"));
        QVERIFY(!stored.contains("2719"));
        AppSettings::useFile(sandbox.settingsFile());
        QVERIFY(HomePassword::matches("2719"));
        QVERIFY(!HomePassword::matches("5824"));
        AppSettings::useFile({});
    }
};

QTEST_GUILESS_MAIN(TestAppProcess)
#include "tst_appprocess.moc"
