/*
 * Writes a device note as a JSON object, leaving out "value" when no details are set.
 */
#include "protocol/DeviceNoteBody.h"

Json DeviceNoteBody::toJson() const {
    Json o = Json::object();
    o["text"] = jsonwrite::string(text);
    o["client"] = client.toJson();
    jsonwrite::putOptional(o, "value", value, jsonwrite::textMap);
    return o;
}
