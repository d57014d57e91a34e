/*
 * Serialises one device's phase move. DeviceStageBody writes stage, client and idempotency key,
 * and nests a PhaseChangeValue under "value" only when one is present.
 */
#include "protocol/DeviceStageBody.h"

using jsonwrite::putOptional;

Json PhaseChangeValue::toJson() const {
    Json o = Json::object();
    o["event"] = jsonwrite::string(event);
    // Absent participant fields are left out rather than written as null, while device_id, phase
    // and timer_source are always written.
    putOptional(o, "participant_id", participantId, jsonwrite::string);
    putOptional(o, "participant_code", participantCode, jsonwrite::string);
    putOptional(o, "participant_name", participantName, jsonwrite::string);
    o["device_id"] = bodywrite::integer(deviceId);
    o["phase"] = jsonwrite::string(phase);
    putOptional(o, "queue_position", queuePosition, bodywrite::integer);
    o["timer_source"] = jsonwrite::string(timerSource);
    return o;
}

Json DeviceStageBody::toJson() const {
    Json o = Json::object();
    o["stage"] = jsonwrite::string(stage);
    o["client"] = client.toJson();
    o["idempotency_key"] = jsonwrite::string(idempotencyKey);
    putOptional(o, "value", value, bodywrite::nested<PhaseChangeValue>);
    return o;
}
