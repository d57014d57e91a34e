// The app's event loop while a large study's status streams in. The fake Korvix peer, on a thread
// of its own, serves a status of 10,000 devices (some 7 MB; of 20,000 some 14 MB) to the poll and
// sends it as frames on the status stream, one after the other; a timer on the app's loop that
// fires every 5 ms notes the longest gap between two firings. Each iteration streams five frames
// (with the polls that fall in that time); the longest stall of all is reported as a counter (the
// aim: under 50 ms), beside the time the frames took to come in.

#include "LoopbackOnly.h"
#include "StallProbe.h"
#include "StatusFixtures.h"
#include "TestEnvironment.h"
#include "ThreadedKorvixPeer.h"
#include "platform/AppSettings.h"
#include "protocol/KorvixHostConfig.h"
#include "service/ZubKorvixService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int framesPerIteration = 5;

// Runs the event loop until `done` holds or `limitMs` has passed; whether it holds.
template <typename Predicate>
bool spinUntil(Predicate done, int limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

void BM_LargeStatusStreamsIn(benchmark::State& state) {
    const int devices = static_cast<int>(state.range(0));
    TestEnvironment environment;
    ThreadedKorvixPeer korvix;
    if (!korvix.isListening()) {
        state.SkipWithError("the fake peer cannot listen");
        return;
    }
    auto frame = std::make_shared<QString>();
    // Counted on the peer's thread, read here without waiting for it.
    auto streams = std::make_shared<QAtomicInt>(0);
    korvix.run([frame, streams, devices](FakeKorvixPeer& peer) {
        const Json status = studyStatus(devices, QDateTime::currentMSecsSinceEpoch());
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
    NoDiscovery discovery;
    ZubKorvixService::Dependencies dependencies;
    dependencies.pathMonitor = new SteadyPath;
    dependencies.discovery = &discovery;
    auto service = std::make_unique<ZubKorvixService>(dependencies);
    const auto send = [&] {
        korvix.post(
            [frame](FakeKorvixPeer& peer) { peer.sendText(korvixpath::statusStream, *frame); });
    };

    StallProbe probe;
    qint64 longestStallMs = 0;
    bool first = true;
    for (auto _ : state) {
        probe.start();
        if (first) {
            // The first iteration also connects: the initial poll brings the first copy.
            service->start();
            if (!spinUntil(
                    [&] {
                        return service->hasAuthoritativeStatus() && streams->loadRelaxed() == 1;
                    },
                    60'000)) {
                state.SkipWithError("the service did not take the polled status");
                return;
            }
            first = false;
        }
        for (int sent = 0; sent < framesPerIteration; ++sent) {
            const qint64 revision = service->statusRevision();
            send();
            if (!spinUntil([&] { return service->statusRevision() > revision; }, 60'000)) {
                state.SkipWithError("a status frame was not taken");
                return;
            }
        }
        probe.stop();
        longestStallMs = std::max(longestStallMs, probe.longestStallMs());
    }
    if (service->connectionState().kind() != ConnectionState::Kind::connected ||
        service->currentStatus()->devices.size() != devices) {
        state.SkipWithError("the service did not end connected with the whole status");
    }
    state.counters["longest_stall_ms"] = double(longestStallMs);
    state.counters["status_bytes"] = double(frame->toUtf8().size());
    service.reset();
}

BENCHMARK(BM_LargeStatusStreamsIn)
    ->Arg(1'000)
    ->Arg(10'000)
    // About 14 MB a frame: as large as a 10,000-device status of the real Korvix, whose device
    // records are longer than the fixture's.
    ->Arg(20'000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
