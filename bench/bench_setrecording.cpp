// A recording start or stop end to end, as the status sheet runs it: the POST to the fake Korvix
// peer on loopback, the acknowledgement on the status stream (sent at once), the status refresh
// that follows. 1,000 calls in a row; the median and 99th percentile of one call are reported as
// counters beside the mean.

#include "FakeKorvixPeer.h"
#include "LoopbackOnly.h"
#include "StatusFixtures.h"
#include "TestEnvironment.h"
#include "platform/AppSettings.h"
#include "protocol/KorvixHostConfig.h"
#include "service/ZubKorvixService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Runs the event loop until `done` holds or `limitMs` has passed; whether it holds.
template <typename Predicate>
bool spinUntil(Predicate done, int limitMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return done();
}

struct Call {
    bool done = false;
    bool accepted = false;
    QEventLoop loop;
};

// Holds its call, so an answer that comes after the benchmark gave up still finds it.
QCoro::Task<> runOne(ZubKorvixService* service, bool recording, std::shared_ptr<Call> call) {
    const RecordingStartResult result = co_await service->setRecording(7, recording);
    call->accepted = result.accepted;
    call->done = true;
    call->loop.quit();
}

// Runs one call on the event loop, as the app's main loop would; whether it finished in time.
bool call(ZubKorvixService* service, bool recording, const std::shared_ptr<Call>& call) {
    runOne(service, recording, call);
    if (!call->done) {
        QTimer::singleShot(5000, &call->loop, &QEventLoop::quit);
        call->loop.exec();
    }
    return call->done;
}

// The peer and a service connected to it, kept for the whole run.
struct Setup {
    TestEnvironment environment;
    NoDiscovery discovery;
    FakeKorvixPeer peer;
    std::unique_ptr<ZubKorvixService> service;
    bool ready = false;

    Setup() {
        if (!peer.listen()) {
            return;
        }
        peer.setAcknowledgesControls(true);
        StatusFixture status;
        status.devices = {DeviceFixture{.deviceId = 7, .recordingStatus = RecordingFixture{}}};
        peer.setStatusDocument(status.toJson());
        AppSettings::setValue(korvixConfigKey::primaryHost, peer.host());
        AppSettings::setValue(korvixConfigKey::fallbackHost, peer.host());
        AppSettings::setValue(korvixConfigKey::port, int(peer.port()));
        ZubKorvixService::Dependencies dependencies;
        dependencies.pathMonitor = new SteadyPath;
        dependencies.discovery = &discovery;
        service = std::make_unique<ZubKorvixService>(dependencies);
        service->start();
        ready = spinUntil([&] {
            if (service->hasAuthoritativeStatus()) {
                peer.sendStatus(peer.statusDocument());
            }
            return service->connectionState().kind() == ConnectionState::Kind::connected;
        });
    }
};

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * double(values.size())));
    return values[std::max<std::size_t>(rank, 1) - 1];
}

Setup* setup = nullptr; // made in main, inside the application's lifetime

void BM_SetRecordingEndToEnd(benchmark::State& state) {
    if (!setup->ready) {
        state.SkipWithError("the service did not connect to the fake peer");
        return;
    }
    std::vector<double> seconds;
    seconds.reserve(std::size_t(state.max_iterations));
    bool recording = true;
    for (auto _ : state) {
        const auto one = std::make_shared<Call>();
        const auto start = std::chrono::steady_clock::now();
        if (!call(setup->service.get(), recording, one)) {
            state.SkipWithError("setRecording did not finish");
            return;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        seconds.push_back(took.count());
        if (!one->accepted) {
            state.SkipWithError("Korvix did not accept the command");
            return;
        }
        recording = !recording;
    }
    state.counters["median_ms"] = percentile(seconds, 0.5) * 1000;
    state.counters["p99_ms"] = percentile(seconds, 0.99) * 1000;
    state.counters["max_ms"] = percentile(seconds, 1.0) * 1000;
}

BENCHMARK(BM_SetRecordingEndToEnd)
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    auto made = std::make_unique<Setup>();
    setup = made.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    made.reset();
    return 0;
}
