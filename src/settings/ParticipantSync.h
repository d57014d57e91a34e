#pragma once

#include "protocol/KorvixStatusMessage.h"

#include <QString>

class ModelContext;
class PhaseTimerStore;
class WearerRegistrations;

// What one on-demand sync with Korvix changed in the store.
struct ParticipantSyncResult {
    int added = 0;
    int updated = 0;
    int removed = 0;
    int snapshotCount = 0;
    // Snapshots in the presentation phase whose presentation still runs at the time of the pass,
    // or whose main stage Korvix confirmed less than 120 s before it.
    int presentingCount = 0;

    bool operator==(const ParticipantSyncResult&) const = default;
};

namespace participantSync {

inline constexpr qint64 presentationWindowMs = 120'000;

// Takes Korvix's word for every participant: the shared reconciliation with every host phase
// applied (no protection of local moves) and the identity a wearer's snapshot no longer carries
// cleared. `nowMs` is the time of the pass.
ParticipantSyncResult reconcile(const KorvixStatusMessage& status, ModelContext& context,
                                PhaseTimerStore& timers, qint64 nowMs,
                                WearerRegistrations* registrations);

// The message line after a sync.
QString summary(const ParticipantSyncResult& result);

} // namespace participantSync
