// The queue board with 200 participants: one status revision in which ten of them change phase
// (and so lane), from the revision to the board's lanes brought up to date. As in the app, the
// root screen's reconciliation runs on the same revision before the board's own (withRootPass 1);
// with 0 the board's pass is the only one. Each iteration
// alternates between two statuses, so every revision moves ten cards.
#include "KorvixServiceDouble.h"
#include "participants/ReconciliationDriver.h"
#include "platform/Clock.h"
#include "queue/QueueManagementController.h"
#include "store/ModelContainer.h"
#include "store/Participant.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

namespace {

const char* const stages[] = {"preparation", "anticipation", "active", "cooldown", "offboarding"};

// `count` host participants spread over the five stages; with `variant`, ten of them (every
// twentieth) one stage further.
Json makeStatus(int count, bool variant, qint64 tsMs) {
    Json participants = Json::array();
    Json devices = Json::array();
    for (int i = 0; i < count; ++i) {
        const bool moved = variant && i % (count / 10) == 0;
        const std::string uuid = QUuid::createUuidV5(QUuid(), QString::number(i))
                                     .toString(QUuid::WithoutBraces)
                                     .toUpper()
                                     .toStdString();
        Json wearer = {
            {"wearer_id", uuid},
            {"wearer_name", QStringLiteral("Participant %1").arg(i).toStdString()},
            {"queue_position", i},
            {"study_id", QStringLiteral("P%1").arg(i).toStdString()},
            {"study_info_readiness",
             {{"provisioning_status", "verified"}, {"can_start_recording", true}}},
        };
        participants.push_back({{"device_id", i + 1},
                                {"stage", stages[(i + (moved ? 1 : 0)) % 5]},
                                {"wearer", wearer}});
        devices.push_back({{"device_id", i + 1}, {"battery", 80}});
    }
    return Json{{"kind", "ingress.status"},
                {"ts_ms", tsMs},
                {"devices", devices},
                {"participants", participants}};
}

void revisionToLanes(benchmark::State& state) {
    const int count = int(state.range(0));
    const bool withRootPass = state.range(1) != 0;
    QTemporaryDir dir;
    auto opened = ModelContainer::open(dir.filePath("default.store"));
    if (!opened.container) {
        state.SkipWithError(qPrintable(opened.error));
        return;
    }
    ModelContext& context = *opened.container->mainContext();
    PhaseTimerStore timers(Clock::shared());
    KorvixServiceDouble service;
    // The root screen's pass, on every revision, first.
    ReconciliationDriver root;
    if (withRootPass) {
        root.setModelContext(&context);
        root.setPhaseTimerStore(&timers);
        root.setKorvixService(&service);
    }
    QueueManagementController board;
    board.setKorvixService(&service);
    board.setModelContext(&context);
    board.setPhaseTimerStore(&timers);
    board.appear();

    qint64 ts = 1;
    service.publishStatus(makeStatus(count, false, ts++));
    const Json original = makeStatus(count, false, 0);
    const Json variant = makeStatus(count, true, 0);
    if (board.participants(Phase::onboarding).size() != count / 5) {
        state.SkipWithError("the board does not show the participants");
        return;
    }
    int lanesUpdated = 0;
    QObject::connect(&board, &QueueManagementController::lanesUpdated,
                     [&lanesUpdated] { ++lanesUpdated; });
    bool useVariant = true;
    for (auto _ : state) {
        state.PauseTiming();
        Json document = useVariant ? variant : original;
        document["ts_ms"] = ts++;
        const KorvixStatusMessage status = KorvixStatusMessage::fromJson(document);
        const int before = lanesUpdated;
        const qsizetype onboardingBefore = board.participants(Phase::onboarding).size();
        state.ResumeTiming();

        service.publishStatus(status);

        state.PauseTiming();
        if (lanesUpdated == before ||
            board.participants(Phase::onboarding).size() == onboardingBefore) {
            state.SkipWithError("the lanes did not follow the revision");
            break;
        }
        useVariant = !useVariant;
        state.ResumeTiming();
    }
    state.counters["participants"] = count;
}

} // namespace

BENCHMARK(revisionToLanes)
    ->ArgNames({"participants", "withRootPass"})
    ->ArgsProduct({{200}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
