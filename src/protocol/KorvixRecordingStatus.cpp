#include "protocol/KorvixRecordingStatus.h"

KorvixRecordingStatus KorvixRecordingStatus::fromJson(const Json& j) {
    const jsonread::Object o(j);
    KorvixRecordingStatus r;
    r.status = o.required<QString>("status");
    r.acquiring = o.required<bool>("acquiring");
    r.sdOk = o.required<bool>("sd_ok");
    r.finalizeSeq = o.optional<qint64>("finalize_seq");
    r.stale = o.required<bool>("stale");
    r.lastSeenMs = o.optional<qint64>("last_seen_ms");
    r.intent = o.optional<QString>("intent");
    r.deviceActual = o.optional<QString>("device_actual");
    r.agreement = o.optional<RecordingAgreement>("agreement");
    r.intentAtMs = o.optional<qint64>("intent_at_ms");
    r.deviceSummaryAtMs = o.optional<qint64>("device_summary_at_ms");
    return r;
}
