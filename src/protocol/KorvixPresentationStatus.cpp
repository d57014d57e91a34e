#include "protocol/KorvixPresentationStatus.h"

KorvixPresentationStatus KorvixPresentationStatus::fromJson(const Json& j) {
    const jsonread::Object o(j);
    KorvixPresentationStatus r;
    r.startedMs = o.required<qint64>("started_ms");
    r.durationSeconds = o.required<qint64>("duration_seconds");
    r.endsMs = o.required<qint64>("ends_ms");
    r.source = o.optional<QString>("source");
    return r;
}
