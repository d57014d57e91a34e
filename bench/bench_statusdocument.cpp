// Reading Korvix's status document, which arrives with every status frame and every poll: the
// full read into records (simdjson, no tree; from bytes it copies into its padded buffer, and in
// place from an array with spare room after its text) beside a bare nlohmann parse of the same
// bytes into a tree and beside the tree reader, for a small, a large and a very large study.
#include "protocol/KorvixStatusMessage.h"
#include "protocol/StatusDocumentReader.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

// Prefix and number as one text (written out to dodge a false -Wrestrict of g++ 12 on
// "literal" + std::to_string).
std::string numbered(const char* prefix, long long number) {
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

// Builds one readiness record whose values cycle with the id, so a study mixes every case. Ids
// divisible by 3 are incomplete and list two missing fields. Even ids are verified, can start
// recording and have a null blocking reason. Odd ids carry "not_verified". For example, id 6 is
// incomplete yet verified, and id 3 is both incomplete and not verified.
Json readiness(int id) {
    Json r = Json::object();
    r["data_complete"] = id % 3 != 0;
    r["missing_fields"] = id % 3 == 0 ? Json::array({"email", "date_of_birth"}) : Json::array();
    r["provisioning_status"] = id % 2 == 0 ? "verified" : "ready_to_send";
    r["can_start_recording"] = id % 2 == 0;
    // `Json()` is a JSON null, so even ids write the key with a null value rather than leaving it
    // out.
    r["blocking_reason"] = id % 2 == 0 ? Json() : Json("not_verified");
    r["device_id"] = id;
    r["verified_at_ms"] = 1700000000000LL + id;
    return r;
}

// Builds a wearer whose strings all derive from the id, with a queue position of 0 to 7 and an age
// of 20 to 69. The metadata mixes strings, a number, a bool and a null, so the reader meets each
// JSON kind inside one nested object.
Json wearer(int id) {
    Json w = Json::object();
    w["wearer_id"] = numbered("wearer-", id);
    w["wearer_name"] = numbered("Participant ", id);
    w["queue_position"] = id % 8;
    w["study_id"] = numbered("S-", 1000 + id);
    // Adding 100000000000 keeps the suffix at twelve digits for every id the benchmarks use; for
    // example, id 7 gives a suffix of "100000000007".
    w["participant_uid"] = numbered("6f1c2a4e-0000-4000-8000-", 100000000000LL + id);
    w["electrode_distance_cm"] = 17.3;
    w["study_info_readiness"] = readiness(id);
    w["metadata"] = Json::object({{"participant_code", numbered("P", id)},
                                  {"emoji", "\xF0\x9F\x90\xA2"},
                                  {"age", 20 + id % 50},
                                  {"consented", true},
                                  {"notes", nullptr}});
    return w;
}

// Two questionnaire slots, one completed and one in progress, with fixed times. Only the
// participant id varies with the id.
Json questionnaires(int id) {
    Json nested = Json::object();
    nested["q1"] = Json::object({{"status", "completed"},
                                 {"participant_id", numbered("P", id)},
                                 {"started_at_ms", 1700000000000LL},
                                 {"completed_at_ms", 1700000060000LL}});
    nested["q2"] = Json::object({{"status", "in_progress"},
                                 {"participant_id", numbered("P", id)},
                                 {"started_at_ms", 1700000100000LL},
                                 {"updated_at_ms", 1700000110000LL}});
    return nested;
}

// Adds four questionnaire-related objects under fixed keys. `statusDocument` calls it for both the
// device and its participant, so each id's questionnaire data appears twice.
void addQuestionnaireRecords(Json& holder, int id) {
    holder["questionnaire"] = Json::object({{"slot", "q2"},
                                            {"questionnaire_id", "q2"},
                                            {"status", "in_progress"},
                                            {"participant_id", numbered("P", id)},
                                            {"participant_name", numbered("Participant ", id)},
                                            {"started_at_ms", 1700000100000LL}});
    holder["questionnaire_progress"] = questionnaires(id);
    holder["questionnaire_status"] =
        Json::object({{"state", "in_progress"},
                      {"slot", "q2"},
                      {"answered_question_ids", Json::array({"q2.1", "q2.2", "q2.3"})},
                      {"last_question_id", "q2.3"},
                      {"ts_ms", 1700000110000LL}});
    holder["presentation"] = Json::object({{"started_ms", 1700000000000LL},
                                           {"duration_seconds", 300},
                                           {"ends_ms", 1700000300000LL},
                                           {"source", "tablet"}});
}

// Produces `deviceCount` devices and one participant per device, with ids running from 1 to
// `deviceCount`. Each participant repeats its device's wearer and readiness, so the text grows
// linearly with the count. A count of 0 gives two empty arrays. `dump()` with no indent returns
// the compact text.
std::string statusDocument(int deviceCount) {
    Json devices = Json::array();
    Json participants = Json::array();
    for (int id = 1; id <= deviceCount; ++id) {
        Json d = Json::object();
        d["device_id"] = id;
        d["alias"] = numbered("Chest ", id);
        // The readings stay in fixed ranges: battery 40 to 99, quality 90 to 99 and heart rate 60
        // to 99. For example, id 61 gives battery 41, quality 91 and heart rate 81.
        d["battery"] = 40 + id % 60;
        d["recording_status"] = Json::object({{"status", "recording"},
                                              {"acquiring", true},
                                              {"sd_ok", true},
                                              {"finalize_seq", id},
                                              {"stale", false},
                                              {"last_seen_ms", 1700000200000LL},
                                              {"intent", "recording"},
                                              {"device_actual", "recording"},
                                              {"agreement", "agree"},
                                              {"intent_at_ms", 1700000000000LL},
                                              {"device_summary_at_ms", 1700000200000LL}});
        d["quality"] = 90 + id % 10;
        d["hr_bpm"] = 60 + id % 40;
        d["phase_status"] = "active";
        d["main_confirmed_ms"] = 1700000000000LL;
        d["updated_ms"] = 1700000200000LL;
        d["wearer"] = wearer(id);
        addQuestionnaireRecords(d, id);
        // Moving the device in avoids copying its nested objects into the array; `d` is not read
        // again.
        devices.push_back(std::move(d));

        Json p = Json::object();
        p["device_id"] = id;
        p["stage"] = "active";
        p["main_confirmed_ms"] = 1700000000000LL;
        p["updated_ms"] = 1700000200000LL;
        p["wearer"] = wearer(id);
        p["study_info_readiness"] = readiness(id);
        addQuestionnaireRecords(p, id);
        participants.push_back(std::move(p));
    }
    // The header fields are constants, so documents of every size differ only in their arrays.
    Json doc = Json::object();
    doc["kind"] = "ingress.status";
    doc["api_version"] = "1";
    doc["ts_ms"] = 1700000200000LL;
    doc["devices"] = std::move(devices);
    doc["participants"] = std::move(participants);
    return doc.dump();
}

// Called after the loop, when `iterations()` is the number of passes run. This makes the reported
// throughput iterations × document size. The `document_bytes` counter shows the size behind each
// row.
void setBytes(benchmark::State& state, const std::string& document) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(document.size()));
    state.counters["document_bytes"] = static_cast<double>(document.size());
}

// A baseline that stops at the tree and builds no records. `DoNotOptimize` keeps the unused parse
// from being dropped.
void BM_BareParse(benchmark::State& state) {
    const std::string document = statusDocument(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Json parsed = Json::parse(document);
        benchmark::DoNotOptimize(parsed);
    }
    setBytes(state, document);
}

// The tree reader the full read replaced: a parse into `Json`, then the records from the tree.
void BM_TreeRead(benchmark::State& state) {
    const std::string document = statusDocument(static_cast<int>(state.range(0)));
    const QByteArrayView bytes(document.data(), static_cast<qsizetype>(document.size()));
    for (auto _ : state) {
        // Both steps are timed together: `decodeJsonDocument` builds the tree, then
        // `decodeJsonValue` maps it into a `KorvixStatusMessage`.
        const Decoded<Json> parsed = decodeJsonDocument(bytes);
        auto status = decodeJsonValue<KorvixStatusMessage>(parsed.value());
        benchmark::DoNotOptimize(status);
    }
    setBytes(state, document);
}

void BM_FullRead(benchmark::State& state) {
    const std::string document = statusDocument(static_cast<int>(state.range(0)));
    const QByteArrayView bytes(document.data(), static_cast<qsizetype>(document.size()));
    // One untimed read first checks that the generated document decodes, so the loop never times a
    // read that fails.
    if (!decodeJson<KorvixStatusMessage>(bytes).ok()) {
        state.SkipWithError("the generated document does not read");
        return;
    }
    for (auto _ : state) {
        // Every pass reads the same view, so each iteration does identical work on identical
        // input.
        auto status = decodeJson<KorvixStatusMessage>(bytes);
        benchmark::DoNotOptimize(status);
    }
    setBytes(state, document);
}

// The same read from a QByteArray with spare room after the text (as `QString::toUtf8` gives):
// parsed in place, no copy.
void BM_FullReadInPlace(benchmark::State& state) {
    const std::string document = statusDocument(static_cast<int>(state.range(0)));
    QByteArray bytes;
    // Reserving 64 bytes beyond the text gives the spare room after it. Because the append fits
    // within the reserved capacity, it does not reallocate, so the room is still there when the
    // read runs.
    bytes.reserve(static_cast<qsizetype>(document.size()) + 64);
    bytes.append(document.data(), static_cast<qsizetype>(document.size()));
    // The same untimed check as the full read, here on the in-place path.
    if (!readStatusDocument(bytes).ok()) {
        state.SkipWithError("the generated document does not read");
        return;
    }
    for (auto _ : state) {
        auto status = readStatusDocument(bytes);
        benchmark::DoNotOptimize(status);
    }
    setBytes(state, document);
}

} // namespace

// All four readers run at 16, 1,000 and 10,000 devices, so their rows compare size for size. They
// report in microseconds, since these reads are far shorter than the end-to-end calls.
BENCHMARK(BM_BareParse)->Arg(16)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeRead)->Arg(16)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRead)->Arg(16)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullReadInPlace)->Arg(16)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Supplies a `main` that initialises and runs the four benchmarks above.
BENCHMARK_MAIN();
