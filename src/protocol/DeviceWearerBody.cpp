/*
 * Serialises the assignment of a wearer to a device. Every optional field is left out when unset,
 * so a body with only a name set writes just wearer_name, client and idempotency_key.
 */
#include "protocol/DeviceWearerBody.h"

using jsonwrite::putOptional;

// With both fields absent this gives an empty object, which is still written whenever studyInfo
// itself is set.
Json StudyInfoInput::toJson() const {
    Json o = Json::object();
    putOptional(o, "comment", comment, jsonwrite::string);
    putOptional(o, "electrode_distance", electrodeDistance, jsonwrite::string);
    return o;
}

// wearer_name is always written, even when empty. The three image fields are independent, so any
// of them may appear together.
Json DeviceWearerBody::toJson() const {
    Json o = Json::object();
    putOptional(o, "participant_id", participantId, jsonwrite::string);
    putOptional(o, "wearer_id", wearerId, jsonwrite::string);
    o["wearer_name"] = jsonwrite::string(wearerName);
    putOptional(o, "profile_image_data_url", profileImageDataUrl, jsonwrite::string);
    putOptional(o, "picture_data_url", pictureDataUrl, jsonwrite::string);
    putOptional(o, "profile_image_url", profileImageUrl, jsonwrite::string);
    // Written through its shortest text: 17.3 stays 17.3 on the wire.
    putOptional(o, "electrode_distance_cm", electrodeDistanceCm, jsonwrite::floatNumber);
    putOptional(o, "queue_position", queuePosition, bodywrite::integer);
    putOptional(o, "stage", stage, jsonwrite::string);
    putOptional(o, "study_id", studyId, jsonwrite::string);
    putOptional(o, "study_info", studyInfo, bodywrite::nested<StudyInfoInput>);
    putOptional(o, "metadata", metadata, bodywrite::valueMap);
    o["client"] = client.toJson();
    o["idempotency_key"] = jsonwrite::string(idempotencyKey);
    return o;
}
