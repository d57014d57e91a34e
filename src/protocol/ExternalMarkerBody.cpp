/*
 * Serialises a timeline marker for one device. Every field is always written except the nested
 * value's participant code and its two second counts.
 */
#include "protocol/ExternalMarkerBody.h"

using jsonwrite::putOptional;

Json PresentationMarkerValue::toJson() const {
    Json o = Json::object();
    o["event"] = jsonwrite::string(event);
    o["participant_id"] = jsonwrite::string(participantId);
    putOptional(o, "participant_code", participantCode, jsonwrite::string);
    o["participant_name"] = jsonwrite::string(participantName);
    o["device_id"] = bodywrite::integer(deviceId);
    o["phase"] = jsonwrite::string(phase);
    putOptional(o, "duration_seconds", durationSeconds, bodywrite::integer);
    putOptional(o, "elapsed_seconds", elapsedSeconds, bodywrite::integer);
    // This key is camelCase while the others are snake_case, because Korvix reads this value's
    // timer source under this name.
    o["timerSource"] = jsonwrite::string(timerSource);
    return o;
}

Json ExternalMarkerBody::toJson() const {
    Json o = Json::object();
    o["marker_code"] = bodywrite::integer(markerCode);
    o["label"] = jsonwrite::string(label);
    o["client"] = client.toJson();
    o["device_id"] = bodywrite::integer(deviceId);
    o["phase"] = jsonwrite::string(phase);
    o["participant"] = jsonwrite::string(participant);
    // The value is not optional, so a default-constructed one still writes its empty strings and a
    // zero device id.
    o["value"] = value.toJson();
    return o;
}
