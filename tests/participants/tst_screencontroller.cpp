// How a screen controller receives the shared objects: each new one is stored, hooked and
// announced once, the same one again changes nothing, and the previous one's connections to the
// controller go.
#include "KorvixServiceDouble.h"
#include "participants/ScreenController.h"
#include "participants/SharedObjects.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Counts its hooks and follows the service's connection state, as a screen would.
class CountingScreen : public ScreenController {
public:
    int serviceHooks = 0;
    int contextHooks = 0;
    int timerHooks = 0;
    int connectionChanges = 0;

protected:
    void korvixServiceReplaced() override {
        ++serviceHooks;
        if (m_service) {
            connect(m_service, &KorvixServiceInterface::connectionStateChanged, this,
                    [this] { ++connectionChanges; });
        }
    }
    void modelContextReplaced() override { ++contextHooks; }
    void phaseTimerStoreReplaced() override { ++timerHooks; }
};

} // namespace

class TestScreenController : public QObject {
    Q_OBJECT

private slots:
    void receivesEachObjectOnce() {
        KorvixServiceDouble first;
        KorvixServiceDouble second;
        PhaseTimerStore timers;
        CountingScreen screen;
        QSignalSpy serviceChanged(&screen, &ScreenController::korvixServiceChanged);
        QSignalSpy timersChanged(&screen, &ScreenController::phaseTimerStoreChanged);
        QSignalSpy contextChanged(&screen, &ScreenController::modelContextChanged);

        screen.setSharedObjects(SharedObjects{.korvixService = &first, .phaseTimerStore = &timers});
        QCOMPARE(screen.korvixService(), &first);
        QCOMPARE(screen.phaseTimerStore(), &timers);
        QCOMPARE(serviceChanged.count(), 1);
        QCOMPARE(timersChanged.count(), 1);
        QCOMPARE(contextChanged.count(), 0); // none before, none now
        QCOMPARE(screen.serviceHooks, 1);
        QCOMPARE(screen.timerHooks, 1);
        QCOMPARE(screen.contextHooks, 0);

        // The same objects again: nothing happens.
        screen.setKorvixService(&first);
        screen.setPhaseTimerStore(&timers);
        QCOMPARE(serviceChanged.count(), 1);
        QCOMPARE(screen.serviceHooks, 1);
        QCOMPARE(screen.timerHooks, 1);

        first.setConnectionState(ConnectionState::connected());
        QCOMPARE(screen.connectionChanges, 1);

        // A new service: the old one's connections to the screen go.
        screen.setKorvixService(&second);
        QCOMPARE(serviceChanged.count(), 2);
        QCOMPARE(screen.serviceHooks, 2);
        first.setConnectionState(ConnectionState::disconnected());
        QCOMPARE(screen.connectionChanges, 1);
        second.setConnectionState(ConnectionState::connected());
        QCOMPARE(screen.connectionChanges, 2);

        screen.setKorvixService(nullptr);
        QCOMPARE(screen.korvixService(), nullptr);
        QCOMPARE(screen.serviceHooks, 3);
    }
};

QTEST_GUILESS_MAIN(TestScreenController)
#include "tst_screencontroller.moc"
