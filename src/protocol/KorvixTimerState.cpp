/*
 * Reads the recovery timer from a `Json` tree. A reply missing the duration, the remaining time or
 * the running flag fails; the start time may be absent.
 */
#include "protocol/KorvixTimerState.h"

KorvixTimerState KorvixTimerState::fromJson(const Json& j) {
    const jsonread::Object o(j);
    KorvixTimerState t;
    t.startedAtMs = o.optional<qint64>("started_at_ms");
    t.durationMs = o.required<qint64>("duration_ms");
    t.remainingMs = o.required<qint64>("remaining_ms");
    t.isRunning = o.required<bool>("is_running");
    return t;
}
