// One reconciliation pass of Korvix's status against a store that already holds the same
// participants: with nothing changed (which must not write to the store file at all) and with
// every tenth participant changed (a new name and queue position, then one save).
#include "platform/Clock.h"
#include "protocol/KorvixStatusMessage.h"
#include "store/ModelContainer.h"
#include "store/ParticipantReconciliation.h"
#include "store/PhaseTimerStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

namespace {

const char* const stages[] = {"queued", "active", "cooldown", "done", "preparation"};

// A status document with `count` host participants, each with a wearer as Korvix sends it. With
// `variant`, every tenth participant has another name and queue position.
KorvixStatusMessage makeStatus(int count, bool variant) {
    Json participants = Json::array();
    Json devices = Json::array();
    for (int i = 0; i < count; ++i) {
        const bool changed = variant && i % 10 == 0;
        const std::string uuid = QUuid::createUuidV5(QUuid(), QString::number(i))
                                     .toString(QUuid::WithoutBraces)
                                     .toUpper()
                                     .toStdString();
        const std::string code = QStringLiteral("P%1").arg(i).toStdString();
        Json wearer = {
            {"wearer_id", uuid},
            {"wearer_name", QStringLiteral("Participant %1%2")
                                .arg(i)
                                .arg(changed ? " (renamed)" : "")
                                .toStdString()},
            {"queue_position", changed ? i + 100000 : i},
            {"study_id", code},
            {"electrode_distance_cm", 4.5},
            {"metadata", {{"visual_identity", "emoji"}, {"emoji", "🦊"}}},
            {"study_info_readiness",
             {{"provisioning_status", "verified"}, {"can_start_recording", true}}},
        };
        participants.push_back(
            {{"device_id", i + 1},
             {"stage", stages[i % 5]},
             {"updated_ms", 1'700'000'000'000},
             {"wearer", wearer},
             {"questionnaire",
              {{"slot", "q1"}, {"status", "completed"}, {"participant_id", code}}}});
        devices.push_back({{"device_id", i + 1}, {"phase_status", stages[i % 5]}, {"battery", 80}});
    }
    return KorvixStatusMessage::fromJson(
        Json{{"devices", devices}, {"participants", participants}});
}

struct FileState {
    qint64 storeSize, walSize;
    QDateTime storeModified, walModified;
    bool operator==(const FileState&) const = default;
};

FileState fileState(const QString& path) {
    const QFileInfo store(path), wal(path + "-wal");
    return {store.size(), wal.size(), store.lastModified(), wal.lastModified()};
}

void reconcilePass(benchmark::State& state) {
    const int count = int(state.range(0));
    const bool everyTenthChanged = state.range(1) != 0;
    QTemporaryDir dir;
    auto opened = ModelContainer::open(dir.filePath("default.store"));
    if (!opened.container) {
        state.SkipWithError(qPrintable(opened.error));
        return;
    }
    ModelContext& context = *opened.container->mainContext();
    PhaseTimerStore timers(Clock::shared());
    const KorvixStatusMessage original = makeStatus(count, false);
    const KorvixStatusMessage variant = makeStatus(count, true);

    // The store holds the same participants, settled: created, then applied once more.
    reconcileParticipants(original, context, timers, {});
    reconcileParticipants(original, context, timers, {});
    if (!context.save().ok()) {
        state.SkipWithError("could not set up the store");
        return;
    }

    const FileState before = fileState(opened.container->path());
    int passes = 0;
    int changedPasses = 0;
    for (auto _ : state) {
        const bool useVariant = everyTenthChanged && passes % 2 == 0;
        const auto result =
            reconcileParticipants(useVariant ? variant : original, context, timers, {});
        benchmark::DoNotOptimize(result.updated);
        changedPasses += result.updated > 0 ? 1 : 0;
        if (everyTenthChanged && (result.updated != (count + 9) / 10 || !result.saved)) {
            state.SkipWithError("a changed pass did not update every tenth participant");
            break;
        }
        ++passes;
    }
    if (!everyTenthChanged) {
        // Nothing changed: no save, and the store file and its journal are untouched.
        if (changedPasses != 0 || context.hasChanges() ||
            !(fileState(opened.container->path()) == before)) {
            state.SkipWithError("an unchanged pass wrote to the store");
        }
    }
    state.SetComplexityN(count);
    state.counters["participants"] = count;
}

} // namespace

BENCHMARK(reconcilePass)
    ->ArgNames({"participants", "everyTenthChanged"})
    ->ArgsProduct({{16, 1000, 4000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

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
