/*
 * Turns test fixture structs into JSON shaped like the service's status, recording, control,
 * discovery, health and timer messages. Each toJson writes its plain fields directly and hands
 * optional ones to local helpers, and nested fixtures are built by calling their own toJson. Free
 * builder functions assemble common documents, including statuses for given wearers or for a whole
 * study. fixtureBytes serialises any document to the bytes a double sends.
 */
#include "StatusFixtures.h"

#include "protocol/JsonWriting.h"

#include <QUuid>

namespace {

// Each text value in this file goes through jsonwrite::string.
Json text(const QString& value) {
    return jsonwrite::string(value);
}

// An empty list still gives an empty array, so the key is written.
Json textList(const QStringList& values) {
    Json out = Json::array();
    for (const QString& value : values) {
        out.push_back(text(value));
    }
    return out;
}

// Passes the optional and the text converter on to jsonwrite::putOptional.
void putText(Json& object, const char* key, const std::optional<QString>& value) {
    jsonwrite::putOptional(object, key, value, text);
}

void putInt(Json& object, const char* key, const std::optional<qint64>& value) {
    jsonwrite::putOptional(object, key, value, [](qint64 v) { return Json(v); });
}

// Works for any fixture type with a toJson method, such as a WearerFixture inside a device.
template <typename Fixture>
void putFixture(Json& object, const char* key, const std::optional<Fixture>& value) {
    jsonwrite::putOptional(object, key, value, [](const Fixture& f) { return f.toJson(); });
}

// Raw Json is copied in when set; an unset optional writes no key at all.
void putJson(Json& object, const char* key, const std::optional<Json>& value) {
    if (value) {
        object[key] = *value;
    }
}

} // namespace

// data_complete, missing_fields, provisioning_status and can_start_recording are written on every
// call; the blocking, device, verification and error fields go through the optional helpers.
Json ReadinessFixture::toJson() const {
    Json j = Json::object();
    j["data_complete"] = dataComplete;
    j["missing_fields"] = textList(missingFields);
    j["provisioning_status"] = text(provisioningStatus);
    j["can_start_recording"] = canStartRecording;
    putText(j, "blocking_reason", blockingReason);
    putText(j, "blocking_message", blockingMessage);
    putInt(j, "device_id", deviceId);
    putInt(j, "verified_at_ms", verifiedAtMs);
    putText(j, "last_error_code", lastErrorCode);
    putText(j, "last_error_message", lastErrorMessage);
    return j;
}

Json WearerFixture::toJson() const {
    Json j = Json::object();
    putText(j, "wearer_id", wearerId);
    // wearer_name is the only wearer field assigned directly; the rest go through optional
    // helpers.
    j["wearer_name"] = text(wearerName);
    putText(j, "profile_image_data_url", profileImageDataUrl);
    putInt(j, "queue_position", queuePosition);
    putText(j, "study_id", studyId);
    putText(j, "participant_uid", participantUid);
    // The distance goes through jsonwrite::number rather than the integer helper used for the
    // millisecond and count fields.
    jsonwrite::putOptional(j, "electrode_distance_cm", electrodeDistanceCm, jsonwrite::number);
    putFixture(j, "study_info_readiness", studyInfoReadiness);
    // An empty map writes no metadata key. Otherwise each entry becomes a text member keyed by the
    // UTF-8 std::string of its key.
    if (!metadata.isEmpty()) {
        Json map = Json::object();
        for (const auto& [key, value] : metadata) {
            map[key.toStdString()] = text(value);
        }
        j["metadata"] = std::move(map);
    }
    return j;
}

Json RecordingFixture::toJson() const {
    Json j = Json::object();
    // status, acquiring, sd_ok and stale are written on every call; the sequence, times, intent
    // and agreement go through the optional helpers.
    j["status"] = text(status);
    j["acquiring"] = acquiring;
    j["sd_ok"] = sdOk;
    putInt(j, "finalize_seq", finalizeSeq);
    j["stale"] = stale;
    putInt(j, "last_seen_ms", lastSeenMs);
    putText(j, "intent", intent);
    putText(j, "device_actual", deviceActual);
    putText(j, "agreement", agreement);
    putInt(j, "intent_at_ms", intentAtMs);
    putInt(j, "device_summary_at_ms", deviceSummaryAtMs);
    return j;
}

Json QuestionnaireStatusFixture::toJson() const {
    Json j = Json::object();
    // state, slot, the answered ids and ts_ms are written on every call; only last_question_id is
    // optional.
    j["state"] = text(state);
    j["slot"] = text(slot);
    j["answered_question_ids"] = textList(answeredQuestionIds);
    putText(j, "last_question_id", lastQuestionId);
    j["ts_ms"] = tsMs;
    return j;
}

Json PresentationFixture::toJson() const {
    Json j = Json::object();
    // The three times are written as given; ends_ms is not computed from started_ms and
    // duration_seconds here.
    j["started_ms"] = startedMs;
    j["duration_seconds"] = durationSeconds;
    j["ends_ms"] = endsMs;
    putText(j, "source", source);
    return j;
}

Json DeviceFixture::toJson() const {
    Json j = Json::object();
    // device_id is the only member written on every call. questionnaire and questionnaire_progress
    // are raw Json passed through unchanged.
    j["device_id"] = deviceId;
    putText(j, "alias", alias);
    putInt(j, "battery", battery);
    putFixture(j, "recording_status", recordingStatus);
    putInt(j, "quality", quality);
    putInt(j, "hr_bpm", hrBpm);
    putText(j, "phase_status", phaseStatus);
    putInt(j, "main_confirmed_ms", mainConfirmedMs);
    putInt(j, "updated_ms", updatedMs);
    putFixture(j, "wearer", wearer);
    putJson(j, "questionnaire", questionnaire);
    putJson(j, "questionnaire_progress", questionnaireProgress);
    putFixture(j, "questionnaire_status", questionnaireStatus);
    putFixture(j, "presentation", presentation);
    return j;
}

Json ParticipantFixture::toJson() const {
    Json j = Json::object();
    // device_id and stage are written on every call; the rest are optional, with no battery,
    // quality or heart-rate readings.
    j["device_id"] = deviceId;
    j["stage"] = text(stage);
    putInt(j, "main_confirmed_ms", mainConfirmedMs);
    putInt(j, "updated_ms", updatedMs);
    putFixture(j, "wearer", wearer);
    putFixture(j, "study_info_readiness", studyInfoReadiness);
    putJson(j, "questionnaire", questionnaire);
    putJson(j, "questionnaire_progress", questionnaireProgress);
    putFixture(j, "questionnaire_status", questionnaireStatus);
    putFixture(j, "presentation", presentation);
    return j;
}

Json StatusFixture::toJson() const {
    Json j = Json::object();
    // kind, api_version and ts_ms are optional here, unlike in the other fixtures.
    putText(j, "kind", kind);
    putText(j, "api_version", apiVersion);
    putInt(j, "ts_ms", tsMs);
    Json deviceList = Json::array();
    for (const DeviceFixture& device : devices) {
        deviceList.push_back(device.toJson());
    }
    // devices is written on every call, as an empty array when there are none.
    j["devices"] = std::move(deviceList);
    // An unset optional leaves participants out, while a set but empty list writes an empty array.
    if (participants) {
        Json participantList = Json::array();
        for (const ParticipantFixture& participant : *participants) {
            participantList.push_back(participant.toJson());
        }
        j["participants"] = std::move(participantList);
    }
    return j;
}

Json ControlAckFixture::toJson() const {
    Json j = Json::object();
    // The kind is fixed here rather than taken from a field.
    j["kind"] = "ingress.control";
    j["command"] = text(command);
    putInt(j, "device_id", deviceId);
    j["source"] = text(source);
    putJson(j, "client", client);
    putJson(j, "value", value);
    putText(j, "request_id", requestId);
    j["ts_ms"] = tsMs;
    return j;
}

Json RecordingFrameFixture::toJson() const {
    Json j = Json::object();
    j["kind"] = text(kind);
    // The timestamp key here is tsMs, not the ts_ms used by the other fixtures.
    putInt(j, "tsMs", tsMs);
    Json blocks = Json::array();
    // Each device entry becomes a block holding its id and its recording status.
    for (const auto& [deviceId, recording] : devices) {
        Json block = Json::object();
        block["device_id"] = deviceId;
        block["recording_status"] = recording.toJson();
        blocks.push_back(std::move(block));
    }
    j["devices"] = std::move(blocks);
    return j;
}

// The feature names the discovery fixture advertises, kept in one function so tests can compare
// against the same list.
QStringList korvixRequiredFeatures() {
    return {QStringLiteral("multi_occupancy_phases"), QStringLiteral("live_device_filtering"),
            QStringLiteral("recording_firmware_dispatch"),
            QStringLiteral("participant_questionnaire_progress"),
            QStringLiteral("control_participants_authoritative")};
}

// Advertises api_version v1.1, supported versions v1 and v1.1, and one command, plus paths for
// five named endpoints.
Json discoveryDocumentFixture() {
    Json endpoints = Json::object();
    endpoints["status"] = "/v1/control/status";
    endpoints["command"] = "/v1/control/command";
    endpoints["stream"] = "/v1/stream";
    endpoints["recording_stream"] = "/v1/recording/stream";
    endpoints["discover"] = "/v1/control/discover";

    Json j = Json::object();
    j["kind"] = "korvix.discovery";
    j["api_version"] = "v1.1";
    j["supported_api_versions"] = Json::array({"v1", "v1.1"});
    j["features"] = textList(korvixRequiredFeatures());
    j["supported_commands"] = Json::array({"confirm_main"});
    j["endpoints"] = std::move(endpoints);
    return j;
}

Json healthFixture(bool ok) {
    Json j = Json::object();
    j["ok"] = ok;
    return j;
}

Json timerStateFixture(qint64 startedAtMs, qint64 durationMs, qint64 remainingMs) {
    Json j = Json::object();
    j["started_at_ms"] = startedAtMs;
    j["duration_ms"] = durationMs;
    j["remaining_ms"] = remainingMs;
    // is_running is derived from the remainder: remainingMs 0 gives false, and 1500 gives true.
    j["is_running"] = remainingMs > 0;
    return j;
}

QByteArray fixtureBytes(const Json& document) {
    // dump yields compact text, which is copied into a QByteArray with its explicit size.
    const std::string text = document.dump();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Builds one device and one participant per pair, in the given order, each participant in stage
// preparation. A pair with a name gets a wearer whose id is a fresh uppercase UUID without braces;
// a pair without one gets no wearer.
Json statusWithWearers(qint64 tsMs,
                       const QList<std::pair<qint64, std::optional<QString>>>& wearers) {
    StatusFixture status;
    status.tsMs = tsMs;
    QList<ParticipantFixture> participants;
    for (const auto& [device, name] : wearers) {
        DeviceFixture d;
        d.deviceId = device;
        status.devices.append(d);
        ParticipantFixture p;
        p.deviceId = device;
        p.stage = QStringLiteral("preparation");
        if (name) {
            p.wearer = WearerFixture{
                .wearerId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                .wearerName = *name};
        }
        participants.append(p);
    }
    // Set even when wearers is empty, so the document then carries an empty participants array.
    status.participants = participants;
    return status.toJson();
}

// Devices are numbered 1 to deviceCount, and their readings are derived from the id. For example,
// id 7 gives battery 47, quality 97, heart rate 67, queue position 7, study id S-1007, participant
// code P00007 and a participant uid ending in 7 padded to twelve digits.
Json studyStatus(int deviceCount, qint64 tsMs) {
    StatusFixture status;
    status.tsMs = tsMs;
    QList<ParticipantFixture> participants;
    for (int id = 1; id <= deviceCount; ++id) {
        const QString wearerId = QStringLiteral("wearer-%1").arg(id);
        const QString name = QStringLiteral("Participant %1").arg(id);
        status.devices.append(DeviceFixture{
            .deviceId = id,
            .alias = QStringLiteral("Chest %1").arg(id),
            .battery = 40 + id % 60,
            .recordingStatus = RecordingFixture{.status = QStringLiteral("recording"),
                                                .acquiring = true,
                                                .lastSeenMs = tsMs,
                                                .intent = QStringLiteral("recording"),
                                                .deviceActual = QStringLiteral("recording"),
                                                .agreement = QStringLiteral("agree")},
            .quality = 90 + id % 10,
            .hrBpm = 60 + id % 40,
            .phaseStatus = QStringLiteral("active"),
            .updatedMs = tsMs,
            .wearer = WearerFixture{
                .wearerId = wearerId,
                .wearerName = name,
                .queuePosition = id % 8,
                .studyId = QStringLiteral("S-%1").arg(1000 + id),
                .participantUid =
                    QStringLiteral("6f1c2a4e-0000-4000-8000-%1").arg(id, 12, 10, QLatin1Char('0')),
                .electrodeDistanceCm = 17.5,
                .metadata = {{QStringLiteral("participant_code"),
                              QStringLiteral("P%1").arg(id, 5, 10, QLatin1Char('0'))}}}});
        // The participant's wearer repeats only the id and name of the matching device's wearer.
        participants.append(
            ParticipantFixture{.deviceId = id,
                               .stage = QStringLiteral("active"),
                               .updatedMs = tsMs,
                               .wearer = WearerFixture{.wearerId = wearerId, .wearerName = name}});
    }
    status.participants = participants;
    return status.toJson();
}
