#include "app/AppLogging.h"
#include "app/HomeCodeCommand.h"
#include "app/StoreSetup.h"
#include "app/korvix_vantaline_appApp.h"
#include "platform/Clock.h"
#include "platform/FastClock.h"
#include "platform/TerminationSignals.h"
#include "platform/WorkerThreads.h"
#include "ui/QmlEngineSetup.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

void nameApplication() {
    // The app's folders (QStandardPaths) are named after these.
    QCoreApplication::setOrganizationName(QStringLiteral("zub.korvix"));
    QCoreApplication::setApplicationName(QStringLiteral("vantaline"));
}

bool asks(int argc, char* argv[], const char* option) {
    const std::string flag = std::string("--") + option;
    return std::any_of(argv + 1, argv + argc, [&](const char* arg) { return flag == arg; });
}

} // namespace

int main(int argc, char* argv[]) {
    if (asks(argc, argv, homeCodeCommand::option)) {
        // Needs no display.
        QCoreApplication app(argc, argv);
        nameApplication();
        return homeCodeCommand::run();
    }

    // SIGTERM and SIGINT end the app as quitting does (the link to Korvix closed, the store saved
    // and closed), from the first moment: one that comes during start-up waits for the event loop.
    TerminationSignals::catchEarly();
    QGuiApplication app(argc, argv);
    nameApplication();
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app,
                     &QCoreApplication::quit);

    // For developing against the two-minute timers: VANTALINE_FAST_CLOCK=<factor>@<anchor ms>
    // runs every clock of the app that many times faster (the end-to-end day does). Unset, the
    // app keeps the system clock. Installed before anything reads the time.
    const std::unique_ptr<FastClock> fastClock = FastClock::installFromEnvironment();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Vantaline, the study desk's Korvix app."));
    parser.addHelpOption();
    parser.addOption({QString::fromLatin1(homeCodeCommand::option),
                      QStringLiteral("Reads a new four-digit home code from standard input, "
                                     "stores it and exits.")});
    parser.process(app);

    // One app per store: a second one would write the same files beside the first.
    const InstanceLock instanceLock = storeSetup::lockStore();
    if (instanceLock.state() == InstanceLock::State::heldByAnother) {
        qCCritical(lcApp).noquote() << "Vantaline is already running.";
        return EXIT_FAILURE;
    }
    if (!instanceLock.isHeld()) {
        qCCritical(lcApp).noquote() << "Vantaline cannot start:" << instanceLock.error();
        return EXIT_FAILURE;
    }

    storeSetup::Opened store = storeSetup::makeSharedModelContainer();
    if (!store.container) {
        qCCritical(lcApp).noquote() << store.fatalMessage;
        return EXIT_FAILURE;
    }
    int exitCode = EXIT_FAILURE;
    {
        korvix_vantaline_appApp vantaline(std::move(store.container),
                                          korvix_vantaline_appApp::serviceDependencies());

        // Declared after the app, so the screens go before the objects they use.
        QQmlApplicationEngine engine;
        qmlEngineSetup::prepare(engine);
        if (!vantaline.openWindow(engine)) {
            return EXIT_FAILURE;
        }
        exitCode = app.exec();
        vantaline.shutDown();
    }
    // Work still suspended on a clock sleep (a loop's pause, a request's deadline) wakes, finds
    // its owner gone and ends, so that the process exits with no coroutine left behind.
    Clock::system().endSleepsForQuitting();
    // Everything is saved and closed: a worker stuck on a hung system service must not keep the
    // process alive through the exit handlers.
    endProcessWithin(std::chrono::milliseconds(1500), exitCode);
    return exitCode;
}
