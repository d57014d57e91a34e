// A recording start or stop end to end, as the status sheet runs it, in a study of 16, 200 and
// 1,000 devices whose status streams in ten times a second: the POST to the fake Korvix peer on
// loopback, the acknowledgement on the status stream (sent at once), the status refresh that
// follows. The peer runs on a thread of its own; the status it streams, which is also its answer
// to the status GET, changes its time every frame; the calls come a tenth to a fifth of a second
// apart, so each finds a new status. The median and 99th percentile of one call are reported
// as counters beside the mean.

#include "LoopbackOnly.h"
#include "StatusFixtures.h"
#include "TestEnvironment.h"
#include "ThreadedKorvixPeer.h"
#include "platform/AppSettings.h"
#include "protocol/KorvixHostConfig.h"
#include "service/ZubKorvixService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int framesPerSecond = 10;

// Runs the event loop until `done` holds or `limitMs` has passed; whether it holds.
template <typename Predicate>
bool spinUntil(Predicate done, int limitMs = 30'000) {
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

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * double(values.size())));
    return values[std::max<std::size_t>(rank, 1) - 1];
}

void BM_SetRecordingEndToEnd(benchmark::State& state) {
    const int devices = static_cast<int>(state.range(0));
    TestEnvironment environment;
    ThreadedKorvixPeer korvix;
    if (!korvix.isListening()) {
        state.SkipWithError("the fake peer cannot listen");
        return;
    }
    // The peer streams the status on its own thread, ten frames a second, until it goes.
    korvix.run([devices](FakeKorvixPeer& peer) {
        peer.setAcknowledgesControls(true);
        // Written out once with a time of its own, which each frame replaces with its own time
        // (the same number of digits): every frame, and the status GET's reply, is a new
        // document, as Korvix's are, without the peer writing 3 MB ten times a second.
        const qint64 writtenAt = QDateTime::currentMSecsSinceEpoch();
        const QByteArray written = fixtureBytes(studyStatus(devices, writtenAt));
        const QByteArray writtenTime = QByteArray::number(writtenAt);
        const auto publish = [&peer, written, writtenTime] {
            QByteArray bytes = written;
            bytes.replace(writtenTime, QByteArray::number(QDateTime::currentMSecsSinceEpoch()));
            peer.setReply(QString::fromLatin1(korvixpath::status), FakeReply::json(bytes));
            return bytes;
        };
        publish();
        auto* ticker = new QTimer(&peer);
        ticker->setInterval(1000 / framesPerSecond);
        QObject::connect(ticker, &QTimer::timeout, &peer, [&peer, publish] {
            peer.sendText(korvixpath::statusStream, QString::fromUtf8(publish()));
        });
        ticker->start();
    });
    AppSettings::setValue(korvixConfigKey::primaryHost, korvix.host());
    AppSettings::setValue(korvixConfigKey::fallbackHost, korvix.host());
    AppSettings::setValue(korvixConfigKey::port, int(korvix.port()));
    NoDiscovery discovery;
    ZubKorvixService::Dependencies dependencies;
    dependencies.pathMonitor = new SteadyPath;
    dependencies.discovery = &discovery;
    auto service = std::make_unique<ZubKorvixService>(dependencies);
    service->start();
    if (!spinUntil([&] {
            return service->connectionState().kind() == ConnectionState::Kind::connected;
        })) {
        state.SkipWithError("the service did not connect to the fake peer");
        return;
    }

    std::vector<double> seconds;
    seconds.reserve(std::size_t(state.max_iterations));
    bool recording = true;
    // Calls come apart, as a researcher's do: each one finds a status newer than the last
    // call's, at any point of the frame's tenth of a second (untimed).
    std::minstd_rand pause(23);
    for (auto _ : state) {
        state.PauseTiming();
        const int pauseMs = 1000 / framesPerSecond + int(pause() % (1000 / framesPerSecond));
        QElapsedTimer paused;
        paused.start();
        spinUntil([&] { return paused.elapsed() >= pauseMs; });
        state.ResumeTiming();
        const auto one = std::make_shared<Call>();
        const auto start = std::chrono::steady_clock::now();
        if (!call(service.get(), recording, one)) {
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
    service.reset();
}

BENCHMARK(BM_SetRecordingEndToEnd)
    ->Arg(16)
    ->Arg(200)
    ->Arg(1'000)
    ->Iterations(300)
    ->UseManualTime()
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
