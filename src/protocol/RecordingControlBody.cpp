/*
 * Writes a recording start or stop body with every field present and the flag as a plain JSON
 * Boolean.
 */
#include "protocol/RecordingControlBody.h"

Json RecordingControlBody::toJson() const {
    Json o = Json::object();
    o["recording"] = recording;
    o["client"] = client.toJson();
    o["idempotency_key"] = jsonwrite::string(idempotencyKey);
    o["ack_timeout_ms"] = bodywrite::integer(ackTimeoutMs);
    return o;
}
