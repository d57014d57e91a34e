/*
 * Reads an acknowledgement field by field. kind, command, source and ts_ms are required and the
 * rest are optional, with client and value kept as generic maps.
 */
#include "protocol/KorvixControlAck.h"

KorvixControlAck KorvixControlAck::fromJson(const Json& j) {
    const jsonread::Object o(j);
    KorvixControlAck a;
    a.kind = o.required<QString>("kind");
    a.command = o.required<QString>("command");
    a.deviceId = o.optional<qint64>("device_id");
    a.source = o.required<QString>("source");
    a.client = o.optional<AnyDecodableMap>("client");
    a.value = o.optional<AnyDecodableMap>("value");
    a.requestId = o.optional<QString>("request_id");
    a.tsMs = o.required<qint64>("ts_ms");
    return a;
}
