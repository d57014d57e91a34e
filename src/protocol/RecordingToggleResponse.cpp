/*
 * Reads a recording start or stop reply into plain optionals, one field per key, through
 * jsonread::Object::optional. A nested state or agreement is read by that type's own reader, so
 * this reader needs no field names for them.
 */
#include "protocol/RecordingToggleResponse.h"

RecordingToggleState RecordingToggleState::fromJson(const Json& j) {
    const jsonread::Object o(j);
    RecordingToggleState s;
    s.accepted = o.optional<bool>("accepted");
    s.recording = o.optional<bool>("recording");
    s.status = o.optional<QString>("status");
    s.message = o.optional<QString>("message");
    s.intent = o.optional<QString>("intent");
    s.deviceActual = o.optional<QString>("device_actual");
    s.agreement = o.optional<RecordingAgreement>("agreement");
    return s;
}

RecordingToggleResponse RecordingToggleResponse::fromJson(const Json& j) {
    const jsonread::Object o(j);
    RecordingToggleResponse r;
    r.ok = o.optional<bool>("ok");
    // The nested state comes from RecordingToggleState::fromJson above.
    r.state = o.optional<RecordingToggleState>("state");
    return r;
}
