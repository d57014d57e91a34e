// The app's status path against a large study streamed at full rate, for minutes: the service
// reading the status stream and the reconciliation driver mirroring the participants into a
// store on disk, as the running app does, while the fake Korvix peer (on a thread of its own)
// sends a status of 1,000 devices ten times a second whose device readings move every frame and
// whose participants stay as they are. Reported once a minute: the share of one core the app's
// threads used (the peer's thread left out), the 50th and 90th percentile of the time from a
// frame's sending to the end of its reconciliation, the frames taken and the resident memory,
// and how long a frame spent in the peer itself (written out and sent after its time was
// stamped), which the latency includes.
//
//   bench_statusstream [minutes=1] [devices=1000]

#include "LoopbackOnly.h"
#include "ProcessFigures.h"
#include "StatusFixtures.h"
#include "TestEnvironment.h"
#include "ThreadedKorvixPeer.h"
#include "participants/ReconciliationDriver.h"
#include "platform/AppSettings.h"
#include "platform/Clock.h"
#include "protocol/KorvixHostConfig.h"
#include "service/ZubKorvixService.h"
#include "store/ModelContainer.h"
#include "store/PhaseTimerStore.h"
#include "store/WearerRegistrations.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(fraction * double(values.size()));
    return values[std::min(rank, values.size() - 1)];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int minutes = arguments.size() > 1 ? arguments.at(1).toInt() : 1;
    const int devices = arguments.size() > 2 ? arguments.at(2).toInt() : 1000;

    TestEnvironment environment;
    ThreadedKorvixPeer korvix;
    if (!korvix.isListening()) {
        std::fprintf(stderr, "the fake peer cannot listen\n");
        return 1;
    }
    auto peerCpu = std::make_shared<double>(0);
    // How long each frame spent in the peer after its time was stamped (writing it out and
    // sending it): part of the frame-to-store latency that is not the app's. Peer's thread only.
    auto peerFrameMs = std::make_shared<std::vector<double>>();
    korvix.run([devices, peerFrameMs](FakeKorvixPeer& peer) {
        // Participants as of the start; only the devices' readings and the instant move.
        auto status =
            std::make_shared<Json>(studyStatus(devices, QDateTime::currentMSecsSinceEpoch()));
        peer.setStatusDocument(*status);
        auto* ticker = new QTimer(&peer);
        ticker->setInterval(100);
        auto tick = std::make_shared<int>(0);
        QObject::connect(ticker, &QTimer::timeout, &peer, [&peer, status, tick, peerFrameMs] {
            ++*tick;
            for (Json& device : (*status)["devices"]) {
                device["hr_bpm"] = 60 + (device["device_id"].get<int>() + *tick) % 40;
                device["battery"] = 100 - (*tick / 600) % 90;
            }
            const qint64 stamped = QDateTime::currentMSecsSinceEpoch();
            (*status)["ts_ms"] = stamped;
            // The status GET (the poll) answers with the status of the last frame.
            const QByteArray bytes = fixtureBytes(*status);
            peer.setReply(QString::fromLatin1(korvixpath::status), FakeReply::json(bytes));
            peer.sendText(korvixpath::statusStream, QString::fromUtf8(bytes));
            peerFrameMs->push_back(double(QDateTime::currentMSecsSinceEpoch() - stamped));
        });
        ticker->start();
    });
    const auto peerCpuNow = [&] {
        korvix.run([peerCpu](FakeKorvixPeer&) {
            *peerCpu = processFigures::cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        });
        return *peerCpu;
    };
    const auto takePeerFrameMs = [&] {
        std::vector<double> taken;
        korvix.run([peerFrameMs, &taken](FakeKorvixPeer&) { taken.swap(*peerFrameMs); });
        return taken;
    };

    auto opened = ModelContainer::open(environment.root() + QStringLiteral("/default.store"));
    if (!opened.container) {
        std::fprintf(stderr, "no store: %s\n", qPrintable(opened.error));
        return 1;
    }
    PhaseTimerStore timers(Clock::shared());
    WearerRegistrations registrations;

    AppSettings::setValue(korvixConfigKey::primaryHost, korvix.host());
    AppSettings::setValue(korvixConfigKey::fallbackHost, korvix.host());
    AppSettings::setValue(korvixConfigKey::port, int(korvix.port()));
    NoDiscovery discovery;
    ZubKorvixService::Dependencies dependencies;
    dependencies.pathMonitor = new SteadyPath;
    dependencies.discovery = &discovery;
    ZubKorvixService service(dependencies);
    ReconciliationDriver driver;
    driver.setWearerRegistrations(&registrations);
    driver.setModelContext(opened.container->mainContext());
    driver.setPhaseTimerStore(&timers);
    driver.setKorvixService(&service);

    // Connected after the driver: runs once the pass for the revision is over.
    std::vector<double> latencies;
    int frames = 0;
    QObject::connect(&service, &KorvixServiceInterface::statusRevisionChanged, &app, [&] {
        if (const auto& status = service.currentStatus(); status && status->tsMs) {
            latencies.push_back(double(QDateTime::currentMSecsSinceEpoch() - *status->tsMs));
            ++frames;
        }
    });

    double processStart = processFigures::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    double peerStart = peerCpuNow();
    qint64 wallStart = QDateTime::currentMSecsSinceEpoch();
    int minute = 0;
    std::printf("minute  app_cpu_%%_of_a_core  latency_p50_ms  latency_p90_ms  frames  rss_mib  "
                "store_passes  peer_frame_p50_ms  peer_frame_p90_ms\n");
    QTimer everyMinute;
    everyMinute.setInterval(60'000);
    QObject::connect(&everyMinute, &QTimer::timeout, &app, [&] {
        ++minute;
        const double process = processFigures::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double peer = peerCpuNow();
        const qint64 wall = QDateTime::currentMSecsSinceEpoch();
        const double share = 100.0 * ((process - processStart) - (peer - peerStart)) /
                             (double(wall - wallStart) / 1000);
        const std::vector<double> peerFrames = takePeerFrameMs();
        std::printf("%6d  %20.1f  %14.0f  %14.0f  %6d  %7.1f  %12llu  %17.0f  %17.0f\n", minute,
                    share, percentile(latencies, 0.5), percentile(latencies, 0.9), frames,
                    processFigures::residentMiB(),
                    static_cast<unsigned long long>(driver.passCount()),
                    percentile(peerFrames, 0.5), percentile(peerFrames, 0.9));
        std::fflush(stdout);
        latencies.clear();
        frames = 0;
        processStart = process;
        peerStart = peer;
        wallStart = wall;
        if (minute >= minutes) {
            app.quit();
        }
    });
    service.start();
    everyMinute.start();
    const int result = app.exec();
    driver.setKorvixService(nullptr);
    return result;
}
