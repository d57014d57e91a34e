// Frame times of the queue board while a card is dragged across 200 participants: the board in a
// window of the tablet's size, 40 cards in each lane, and a pointer drag from the onboarding lane
// down to the offboarding lane and back, one move per frame. Prints the median and the worst
// interval between frames while the drag runs. Run it on a display (Xvfb):
//     xvfb-run -s "-screen 0 1280x900x24" build/bench/bench/bench_queuedrag
#include "KorvixServiceDouble.h"
#include "participants/SharedObjects.h"
#include "platform/AppPaths.h"
#include "platform/AppSettings.h"
#include "store/ModelContainer.h"
#include "store/Participant.h"
#include "ui/QmlEngineSetup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QTemporaryDir sandbox;
    AppPaths::useRoot(sandbox.path());
    AppSettings::useFile(QDir(sandbox.path()).filePath(QStringLiteral("settings.ini")));
    auto opened = ModelContainer::open();
    if (!opened.container) {
        std::fprintf(stderr, "cannot open a store: %s\n", qPrintable(opened.error));
        return 1;
    }
    ModelContext& context = *opened.container->mainContext();
    for (int i = 0; i < 200; ++i) {
        auto* participant =
            new Participant(QUuid::createUuid(), QStringLiteral("Participant %1").arg(i),
                            Participant::blue(), std::nullopt);
        participant->setPhase(phase::allCases.at(std::size_t(i % 5)));
        participant->setQueuePosition(i / 5 + 1);
        participant->setParticipantCode(QStringLiteral("P-%1").arg(i));
        participant->setStudyInfoReadinessProvisioningStatusRaw(QStringLiteral("verified"));
        context.insert(participant);
    }
    context.save();
    KorvixServiceDouble service;
    service.setConnectionState(ConnectionState::connected());
    PhaseTimerStore timers;
    QuestionnaireCacheStore questionnaireCache;
    SharedObjects{.korvixService = &service,
                  .modelContext = &context,
                  .phaseTimerStore = &timers,
                  .questionnaireCache = &questionnaireCache}
        .install();

    int status = 0;
    {
        QQmlEngine engine;
        qmlEngineSetup::prepare(engine);
        QQmlComponent component(&engine);
        component.setData("import Vantaline.Queue\nQueueManagementView {}\n",
                          QUrl(QStringLiteral("qrc:/bench/board.qml")));
        std::unique_ptr<QObject> object(component.create());
        auto* board = qobject_cast<QQuickItem*>(object.get());
        if (!board) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return 1;
        }
        QQuickWindow window;
        window.resize(1180, 820);
        board->setParentItem(window.contentItem());
        board->setSize(QSizeF(1180, 820));
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) {
            std::fprintf(stderr, "the window was not shown\n");
            return 1;
        }
        QTest::qWait(500);

        // The first card of the onboarding lane; the board starts under the 54-point toolbar.
        const qreal laneHeight = (820 - 54) / 5.0;
        const QPoint start(76 + 60, int(54 + laneHeight - 3 - 24 - 60));
        const int steps = 240;
        std::vector<qint64> intervals;
        QElapsedTimer clock;
        qint64 lastFrame = -1;
        int step = 0;
        QEventLoop loop;
        QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (lastFrame >= 0) {
                intervals.push_back(now - lastFrame);
            }
            lastFrame = now;
            if (step >= steps) {
                loop.quit();
                return;
            }
            // Down to the bottom lane and back, a little to the right on the way.
            const double t = double(step) / (steps - 1);
            const double down = t < 0.5 ? t * 2 : (1 - t) * 2;
            const QPoint at(start.x() + int(300 * t), start.y() + int(down * laneHeight * 4));
            QTimer::singleShot(0, &window, [&window, at] { QTest::mouseMove(&window, at); });
            ++step;
        });
        QTest::mousePress(&window, Qt::LeftButton, {}, start);
        clock.start();
        QTest::mouseMove(&window, start + QPoint(0, 10));
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        QTest::mouseRelease(&window, Qt::LeftButton, {}, start);

        if (intervals.size() < 10) {
            std::fprintf(stderr, "too few frames: %zu\n", intervals.size());
            status = 1;
        } else {
            // Which frame was the worst tells a slow start of the drag from a stall on the way.
            const auto worstAt = std::max_element(intervals.begin(), intervals.end());
            const long worstFrame = long(worstAt - intervals.begin());
            std::sort(intervals.begin(), intervals.end());
            const double median = intervals.at(intervals.size() / 2) / 1e6;
            const double p95 = intervals.at(intervals.size() * 95 / 100) / 1e6;
            const double worst = intervals.back() / 1e6;
            std::printf("frames %zu, median %.2f ms, 95th percentile %.2f ms, worst %.2f ms "
                        "(frame %ld)\n",
                        intervals.size(), median, p95, worst, worstFrame);
        }
        board->setParentItem(nullptr);
    }
    SharedObjects::uninstall();
    return status;
}
