/*
 * Writes the timer start as an object with the single integer key duration_ms.
 */
#include "protocol/TimerStartBody.h"

Json TimerStartBody::toJson() const {
    Json o = Json::object();
    o["duration_ms"] = bodywrite::integer(durationMs);
    return o;
}
