/*
 * Builds the JSON of a device command and of its presentation detail, with keys in the order they
 * are written here. An empty optional field is left out instead of being written as null.
 */
#include "protocol/KorvixCommandBody.h"

using jsonwrite::putOptional;

Json PresentationActivationValue::toJson() const {
    Json o = Json::object();
    o["event"] = jsonwrite::string(event);
    o["participant_id"] = jsonwrite::string(participantId);
    putOptional(o, "participant_code", participantCode, jsonwrite::string);
    o["participant_name"] = jsonwrite::string(participantName);
    o["device_id"] = bodywrite::integer(deviceId);
    o["phase"] = jsonwrite::string(phase);
    o["duration_seconds"] = bodywrite::integer(durationSeconds);
    o["timer_source"] = jsonwrite::string(timerSource);
    o["stage_activation"] = jsonwrite::string(stageActivation);
    putOptional(o, "stage_confirmation", stageConfirmation, jsonwrite::string);
    return o;
}

Json KorvixCommandBody::toJson() const {
    Json o = Json::object();
    o["command"] = jsonwrite::string(command);
    o["device_id"] = bodywrite::integer(deviceId);
    o["client"] = client.toJson();
    // A command without presentation detail carries no "value" key.
    putOptional(o, "value", value, bodywrite::nested<PresentationActivationValue>);
    return o;
}
