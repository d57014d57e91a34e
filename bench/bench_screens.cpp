// The app's screens at a full study's size: the real app (its store, service and root screen, as
// `vantaline` runs them) against the Korvix simulator started as a child process with 1,000
// devices and 200 participants, streaming a status every second. Each screen is opened in turn
// (the root screen, the picker, the board, a participant's status sheet, then the settings card on
// each of its pages) and watched for a few seconds; a table gives, per screen, how long it took to
// show, the share of one core the process used while it stood open, the frames it drew and the
// statuses it took a second, the resident memory (and its growth since the screen was opened) and
// the longest time the GUI thread did not come back to its event loop, opening included. A screen
// that keeps the GUI thread longer than the limit ends the run with the table so far.
//
//   xvfb-run -s "-screen 0 1280x900x24" build/app/bench/bench_screens [--devices 1000]
//       [--participants 200] [--large-pictures 0] [--seconds 5] [--stall-limit-s 60]
//       [--sim build/app/tools/korvix-sim/korvix-sim] [--board-soak-s 0] [--huge-text F=BYTES]
//
// With --large-pictures N the first N wearers carry a 5700 × 5700 PNG picture. With --huge-text
// (the simulator's option, repeatable) the first wearer's emoji, name or code, or its device's
// alias, is that many bytes long. With
// --board-soak-s S the board is opened once more after the table and kept open for S seconds,
// statuses streaming; a second table gives its resident memory, CPU share and longest stall each
// minute, to show whether memory stays flat.

#include "TestEnvironment.h"
#include "app/StoreSetup.h"
#include "app/korvix_vantaline_appApp.h"
#include "platform/AppSettings.h"
#include "protocol/KorvixHostConfig.h"
#include "settings/SettingsPresenter.h"
#include "store/ModelContext.h"
#include "store/Participant.h"
#include "ui/QmlEngineSetup.h"

#include "ProcessFigures.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <sys/prctl.h>
#include <thread>
#include <vector>

namespace {

qint64 monotonicMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

struct ScreenRow {
    QString screen;
    double openMs = 0;
    double cpuPercent = 0;
    double framesPerSecond = 0;
    double statusesPerSecond = 0;
    double rssMiB = 0;
    double rssGrowthMiB = 0;
    qint64 longestStallMs = 0;
};

// The rows measured so far, printed at the end or by the watchdog when a screen hangs.
class Table {
public:
    void add(const ScreenRow& row) {
        const std::lock_guard lock(m_mutex);
        m_rows.push_back(row);
    }
    void print(const QString& hungScreen = {}, qint64 hungForMs = 0) {
        const std::lock_guard lock(m_mutex);
        std::printf("\n%-34s %9s %7s %9s %10s %9s %9s %10s\n", "screen", "open ms", "cpu %",
                    "frames/s", "statuses/s", "rss MiB", "+MiB", "stall ms");
        for (const ScreenRow& r : m_rows) {
            std::printf("%-34s %9.0f %7.1f %9.1f %10.1f %9.0f %+9.0f %10lld\n",
                        qPrintable(r.screen), r.openMs, r.cpuPercent, r.framesPerSecond,
                        r.statusesPerSecond, r.rssMiB, r.rssGrowthMiB,
                        static_cast<long long>(r.longestStallMs));
        }
        if (!hungScreen.isEmpty()) {
            std::printf("%-34s GUI thread gone for over %lld ms (rss %.0f MiB): run ended\n",
                        qPrintable(hungScreen), static_cast<long long>(hungForMs),
                        processFigures::residentMiB());
        }
        std::fflush(stdout);
    }

private:
    std::mutex m_mutex;
    std::vector<ScreenRow> m_rows;
};

// Ticks on the GUI thread every 5 ms; a watchdog thread ends the run when no tick came for the
// limit (the screen being measured is then named in the table).
class StallWatch {
public:
    StallWatch(Table& table, qint64 limitMs) : m_table(table), m_limitMs(limitMs) {
        m_lastTick = monotonicMs();
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
        m_watchdog = std::thread([this] { watch(); });
    }
    ~StallWatch() {
        m_stop = true;
        m_watchdog.join();
    }
    void begin(const QString& screen) {
        const std::lock_guard lock(m_screenMutex);
        m_screen = screen;
        m_longest = 0;
        m_lastTick = monotonicMs();
    }
    qint64 longestMs() const { return m_longest; }

private:
    void tick() {
        const qint64 now = monotonicMs();
        m_longest = std::max(m_longest.load(), now - m_lastTick.load());
        m_lastTick = now;
    }
    void watch() {
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const qint64 gone = monotonicMs() - m_lastTick;
            if (gone > m_limitMs) {
                QString screen;
                {
                    const std::lock_guard lock(m_screenMutex);
                    screen = m_screen;
                }
                m_table.print(screen, gone);
                std::_Exit(3);
            }
        }
    }

    Table& m_table;
    const qint64 m_limitMs;
    QTimer m_timer;
    std::atomic<qint64> m_lastTick{0};
    std::atomic<qint64> m_longest{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_screenMutex;
    QString m_screen;
    std::thread m_watchdog;
};

// Runs the event loop until `done` holds (checked every 10 ms) or `timeoutMs` passed. The loop
// sleeps between events, so that the process's CPU share is the app's, not this wait's.
bool spinUntil(const std::function<bool()>& done, qint64 timeoutMs) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer check;
    check.setInterval(10);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    check.start();
    deadline.start(int(timeoutMs));
    loop.exec();
    return done();
}

void spinFor(qint64 ms) {
    spinUntil([] { return false; }, ms);
}

QQuickItem* findItem(QQuickItem* item, const QString& name) {
    for (QQuickItem* child : item->childItems()) {
        if (child->objectName() == name) {
            return child;
        }
        if (QQuickItem* found = findItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// An object of the window by its name: in the object tree, else among the items (a view's
// delegates and a popup's content have no object parent).
QObject* findNamed(QQuickWindow* window, const QString& name) {
    if (QObject* found = window->findChild<QObject*>(name)) {
        return found;
    }
    return findItem(window->contentItem(), name);
}

bool isShown(QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    return item && item->isVisible() && item->width() > 0 && item->height() > 0;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption devicesOption(QStringLiteral("devices"), QStringLiteral("Devices."),
                                           QStringLiteral("n"), QStringLiteral("1000"));
    const QCommandLineOption participantsOption(QStringLiteral("participants"),
                                                QStringLiteral("Participants."),
                                                QStringLiteral("n"), QStringLiteral("200"));
    const QCommandLineOption picturesOption(QStringLiteral("large-pictures"),
                                            QStringLiteral("Wearers with a 5700 × 5700 picture."),
                                            QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                           QStringLiteral("Seconds each screen stays open."),
                                           QStringLiteral("s"), QStringLiteral("5"));
    const QCommandLineOption limitOption(
        QStringLiteral("stall-limit-s"),
        QStringLiteral("A GUI-thread stall this long ends the run."), QStringLiteral("s"),
        QStringLiteral("60"));
    const QCommandLineOption soakOption(
        QStringLiteral("board-soak-s"),
        QStringLiteral("Seconds the board stays open after the table, sampled each minute."),
        QStringLiteral("s"), QStringLiteral("0"));
    const QCommandLineOption simOption(
        QStringLiteral("sim"), QStringLiteral("The korvix-sim executable."), QStringLiteral("path"),
        QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/korvix-sim/korvix-sim"));
    const QCommandLineOption hugeTextOption(
        QStringLiteral("huge-text"),
        QStringLiteral("The simulator's --huge-text (emoji, name, code or alias=BYTES)."),
        QStringLiteral("field=bytes"));
    parser.addOptions({devicesOption, participantsOption, picturesOption, secondsOption,
                       limitOption, soakOption, simOption, hugeTextOption});
    parser.process(app);
    const int devices = parser.value(devicesOption).toInt();
    const int participants = parser.value(participantsOption).toInt();
    const qint64 watchMs = qint64(parser.value(secondsOption).toDouble() * 1000);

    // The simulator, ended with this process however it ends.
    QProcess sim;
    sim.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList simArguments{QStringLiteral("--host"),           QStringLiteral("127.0.0.1"),
                             QStringLiteral("--port"),           QStringLiteral("0"),
                             QStringLiteral("--devices"),        QString::number(devices),
                             QStringLiteral("--participants"),   QString::number(participants),
                             QStringLiteral("--large-pictures"), parser.value(picturesOption)};
    for (const QString& hugeText : parser.values(hugeTextOption)) {
        simArguments << QStringLiteral("--huge-text") << hugeText;
    }
    sim.start(parser.value(simOption), simArguments);
    QByteArray simOutput;
    QString port;
    const QRegularExpression portLine(QStringLiteral("on http://127\\.0\\.0\\.1:(\\d+) "));
    const bool simStarted = spinUntil(
        [&] {
            simOutput += sim.readAllStandardOutput();
            const QRegularExpressionMatch match = portLine.match(QString::fromUtf8(simOutput));
            port = match.hasMatch() ? match.captured(1) : QString();
            return !port.isEmpty() || sim.state() == QProcess::NotRunning;
        },
        60'000);
    if (!simStarted || port.isEmpty()) {
        std::fprintf(stderr, "bench_screens: the simulator did not start (%s)\n",
                     qPrintable(parser.value(simOption)));
        return 1;
    }
    // Its console is not read from here on.
    QObject::connect(&sim, &QProcess::readyReadStandardOutput, &sim,
                     [&sim] { sim.readAllStandardOutput(); });

    TestEnvironment environment;
    AppSettings::setValue(korvixConfigKey::primaryHost, QStringLiteral("127.0.0.1"));
    AppSettings::setValue(korvixConfigKey::fallbackHost, QStringLiteral("127.0.0.1"));
    AppSettings::setValue(korvixConfigKey::port, port.toInt());
    qputenv("VANTALINE_LAN_DISCOVERY", "off");

    storeSetup::Opened store = storeSetup::makeSharedModelContainer();
    if (!store.container) {
        std::fprintf(stderr, "bench_screens: %s\n", qPrintable(store.fatalMessage));
        return 1;
    }
    Table table;
    int exitCode = 0;
    {
        korvix_vantaline_appApp vantaline(std::move(store.container),
                                          korvix_vantaline_appApp::serviceDependencies());
        QQmlApplicationEngine engine;
        qmlEngineSetup::prepare(engine);
        QQuickWindow* window = vantaline.openWindow(engine);
        if (!window) {
            std::fprintf(stderr, "bench_screens: the window did not load\n");
            return 1;
        }
        window->show();
        int frames = 0;
        QObject::connect(window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
        QObject* contentView = findNamed(window, QStringLiteral("contentView"));

        // Connected, with every device in the status and every participant in the store.
        ModelContext* context = vantaline.sharedModelContainer().mainContext();
        const bool connected = spinUntil(
            [&] {
                const auto& status = vantaline.korvixService().currentStatus();
                return status && status->devices.size() == devices &&
                       context->fetchAll<Participant>().size() == participants;
            },
            120'000);
        if (!connected) {
            std::fprintf(stderr,
                         "bench_screens: the app did not take the simulator's %d devices "
                         "and %d participants within two minutes\n",
                         devices, participants);
            return 1;
        }
        spinFor(1000);

        StallWatch stalls(table, qint64(parser.value(limitOption).toDouble() * 1000));
        // Opens a screen (`open`, then until `shown` holds and a frame followed), keeps it open
        // for the watch time and adds its row.
        const auto measure = [&](const QString& screen, const std::function<void()>& open,
                                 const std::function<bool()>& shown) {
            const double rssBefore = processFigures::residentMiB();
            stalls.begin(screen);
            QElapsedTimer opening;
            opening.start();
            open();
            // A screen that changes nothing draws no frame of its own: ask for one, so that its
            // first frame is in the time.
            window->update();
            const int framesBefore = frames;
            if (!spinUntil([&] { return shown() && frames > framesBefore; }, 120'000)) {
                std::fprintf(stderr, "bench_screens: %s did not show\n", qPrintable(screen));
                exitCode = 1;
            }
            ScreenRow row{.screen = screen, .openMs = double(opening.nsecsElapsed()) / 1e6};
            const double cpuStart = processFigures::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
            const int framesStart = frames;
            const qint64 statusesStart = vantaline.korvixService().statusRevision();
            QElapsedTimer watching;
            watching.start();
            spinFor(watchMs);
            const double seconds = double(watching.nsecsElapsed()) / 1e9;
            row.cpuPercent =
                100 * (processFigures::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart) / seconds;
            row.framesPerSecond = double(frames - framesStart) / seconds;
            row.statusesPerSecond =
                double(vantaline.korvixService().statusRevision() - statusesStart) / seconds;
            row.rssMiB = processFigures::residentMiB();
            row.rssGrowthMiB = row.rssMiB - rssBefore;
            row.longestStallMs = stalls.longestMs();
            table.add(row);
        };
        const auto openDestination = [&](int destination) {
            QMetaObject::invokeMethod(contentView, "open", Q_ARG(QVariant, destination));
        };
        const auto goHome = [&] {
            QMetaObject::invokeMethod(contentView, "goHome");
        };
        // ContentView.AppDestination's values.
        constexpr int queueManagement = 1;
        constexpr int pickParticipant = 2;

        measure(
            QStringLiteral("root screen"), [] {},
            [&] { return isShown(findNamed(window, QStringLiteral("homeScreen"))); });
        measure(
            QStringLiteral("picker"), [&] { openDestination(pickParticipant); },
            [&] { return isShown(findNamed(window, QStringLiteral("listScreen"))); });
        goHome();
        spinFor(500);
        measure(
            QStringLiteral("board"), [&] { openDestination(queueManagement); },
            [&] { return isShown(findNamed(window, QStringLiteral("board"))); });
        measure(
            QStringLiteral("status sheet"),
            [&] {
                QObject* card = findNamed(window, QStringLiteral("participantCard"));
                QObject* controller = findNamed(window, QStringLiteral("queueController"));
                auto* participant =
                    card ? qvariant_cast<Participant*>(card->property("participant")) : nullptr;
                if (controller && participant) {
                    QMetaObject::invokeMethod(controller, "openStatusView",
                                              Q_ARG(Participant*, participant));
                }
            },
            [&] { return isShown(findNamed(window, QStringLiteral("statusViewSlot"))); });
        goHome();
        spinFor(500);

        const auto settingsCard = [&]() -> QObject* {
            QObject* loader = findNamed(window, QStringLiteral("settingsCardLoader"));
            return loader ? loader->property("item").value<QObject*>() : nullptr;
        };
        const auto pageShown = [&](const QString& key) {
            QObject* card = settingsCard();
            return card && card->property("selectedSection").toString() == key &&
                   card->property("appearance").toDouble() == 1;
        };
        // The card counts as open with its first frame on screen; its 320 ms spring in then
        // runs on while the row is watched.
        measure(
            QStringLiteral("settings card: Timers"), [] { SettingsPresenter::shared()->present(); },
            [&] {
                QObject* card = settingsCard();
                return card && card->property("selectedSection").toString() == "timers" &&
                       card->property("appearance").toDouble() > 0;
            });
        for (const auto& [key, title] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"questionnaires", "Questionnaires"},
                 {"korvixConnection", "Korvix connection"},
                 {"allDevices", "All devices"},
                 {"contact", "Contact"}}) {
            measure(
                QStringLiteral("settings card: %1").arg(QLatin1String(title)),
                [&] { settingsCard()->setProperty("selectedSection", QLatin1String(key)); },
                [&] { return pageShown(QLatin1String(key)); });
        }
        table.print();

        const qint64 soakMs = qint64(parser.value(soakOption).toDouble() * 1000);
        if (soakMs > 0) {
            SettingsPresenter::shared()->dismiss();
            goHome();
            spinFor(500);
            openDestination(queueManagement);
            spinUntil([&] { return isShown(findNamed(window, QStringLiteral("board"))); }, 120'000);
            std::printf("\nthe board kept open, statuses streaming\n%-8s %9s %7s %9s %10s\n",
                        "minute", "rss MiB", "cpu %", "frames/s", "stall ms");
            for (qint64 start = 0; start < soakMs; start += 60'000) {
                const qint64 span = std::min<qint64>(60'000, soakMs - start);
                stalls.begin(QStringLiteral("board, minute %1").arg(start / 60'000 + 1));
                const double cpuStart = processFigures::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
                const int framesStart = frames;
                spinFor(span);
                const double seconds = double(span) / 1000;
                std::printf(
                    "%-8lld %9.1f %7.1f %9.1f %10lld\n", static_cast<long long>(start / 60'000 + 1),
                    processFigures::residentMiB(),
                    100 * (processFigures::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart) /
                        seconds,
                    double(frames - framesStart) / seconds,
                    static_cast<long long>(stalls.longestMs()));
                std::fflush(stdout);
            }
        }
        return exitCode;
    }
}
