#pragma once

#include "protocol/KorvixStatusMessage.h"
#include "store/KorvixParticipantSnapshot.h"
#include "store/ModelContext.h"
#include "store/Phase.h"

#include <QList>
#include <QSet>
#include <functional>

class Participant;
class PhaseTimerStore;
class WearerRegistrations;

// Whether Korvix's phase for a device may replace the participant's local phase: false while a
// phase move the tablet sent for that device is still under way.
using PhaseAcceptance = std::function<bool(qint64 deviceId, Phase hostPhase, Phase localPhase)>;

// The local participant a snapshot stands for, skipping `excluding`: by the wearer's UUID, then
// the participant code, then (when it names a wearer) the device, then the trimmed wearer name;
// within each rule the first in list order.
Participant* matchLocalParticipant(const KorvixParticipantSnapshot& snapshot,
                                   const QList<Participant*>& participants,
                                   const QSet<Participant*>& excluding);

// A new participant, inserted into `context`, for a snapshot that names a wearer (nullptr when
// it does not): the wearer's UUID as id (a new one when it has none, or when another participant
// already has it), the trimmed wearer name or "Participant <device>", blue, no emoji.
Participant* makeParticipant(const KorvixParticipantSnapshot& snapshot, ModelContext& context);

// Brings one participant in line with its snapshot: id, code, device, name, phase with its
// timers and queue position (unless `shouldApplyPhase` refuses the host's phase), identity,
// readiness and questionnaire state. Returns whether anything changed; does not save.
bool applySnapshot(const KorvixParticipantSnapshot& snapshot, Participant* participant,
                   const QList<Participant*>& participants, PhaseTimerStore& timerStore,
                   bool clearsCodeWhenMissing, const PhaseAcceptance& shouldApplyPhase);

// How a screen reconciles: the root screen, the picker and the queue board keep codes Korvix
// does not report and ask the service before applying a host phase; the settings card's sync
// clears missing facts for snapshots that name a wearer and applies every host phase.
struct ReconciliationOptions {
    bool clearsCodeWhenSnapshotHasWearer = false;
    PhaseAcceptance shouldApplyPhase; // empty: every host phase is applied
    // The wearer registrations under way; a registration that Korvix now shows is ended here.
    // None: no participant is kept for a registration.
    WearerRegistrations* registrations = nullptr;
};

struct ReconciliationResult {
    int created = 0;
    int updated = 0;
    int deleted = 0;
    QList<Participant*> participants; // the local participants after the pass
    bool saved = false;               // a save was needed and succeeded
    SaveResult saveResult;            // the outcome of that save, when one was needed
};

// One reconciliation pass of Korvix's status against the local participants: match or create a
// participant per snapshot and apply the snapshot to it; delete local participants no snapshot
// claims (their answer sets are unlinked first and stay in the store), except one whose wearer
// registration is under way for a device the status still names without a snapshot; save when
// anything changed; then sync the anticipation and cooldown timers. Runs to its end without
// suspending.
ReconciliationResult reconcileParticipants(const KorvixStatusMessage& status, ModelContext& context,
                                           PhaseTimerStore& timerStore,
                                           const ReconciliationOptions& options);
