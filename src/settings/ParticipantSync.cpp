/*
 * Runs one sync pass against the host's status message and counts what it changed, then turns
 * those counts into the message line. `reconcile` hands the status to the shared reconciliation
 * and builds its own snapshot list from the same status to count snapshots and presenting ones.
 * `summary` only reads the result, so it can be called on any `ParticipantSyncResult`, including a
 * default one.
 */
#include "settings/ParticipantSync.h"

#include "store/KorvixParticipantSnapshot.h"
#include "store/ParticipantReconciliation.h"

#include <QStringList>

namespace participantSync {

ParticipantSyncResult reconcile(const KorvixStatusMessage& status, ModelContext& context,
                                PhaseTimerStore& timers, qint64 nowMs,
                                WearerRegistrations* registrations) {
    // Built separately from the reconciliation's input; it feeds only the snapshot and presenting
    // counts.
    const QList<KorvixParticipantSnapshot> snapshots = makeParticipantSnapshots(status);
    ReconciliationOptions options;
    options.clearsCodeWhenSnapshotHasWearer = true;
    options.registrations = registrations;
    const ReconciliationResult pass = reconcileParticipants(status, context, timers, options);

    ParticipantSyncResult result;
    result.added = pass.created;
    result.updated = pass.updated;
    result.removed = pass.deleted;
    result.snapshotCount = int(snapshots.size());
    for (const KorvixParticipantSnapshot& snapshot : snapshots) {
        if (snapshot.phase != Phase::presentation) {
            continue;
        }
        const bool presentationRuns =
            snapshot.presentation && snapshot.presentation->endsMs > nowMs;
        // Strict comparison: confirmed at 1,000,000 ms counts up to now 1,119,999 ms and stops
        // counting at 1,120,000 ms.
        const bool recentlyConfirmed =
            snapshot.mainConfirmedMs && *snapshot.mainConfirmedMs + presentationWindowMs > nowMs;
        if (presentationRuns || recentlyConfirmed) {
            ++result.presentingCount;
        }
    }
    return result;
}

QString summary(const ParticipantSyncResult& result) {
    const QString presenting = result.presentingCount > 0
                                   ? QStringLiteral(" (%1 presenting)").arg(result.presentingCount)
                                   : QString();
    // With no snapshots the presenting count is always zero, so these two texts leave it out; they
    // also ignore added and updated.
    if (result.snapshotCount < 1 && result.removed < 1) {
        return QStringLiteral("Korvix has no participants");
    }
    if (result.snapshotCount < 1) {
        return QStringLiteral("Korvix has no participants; removed %1 local %2")
            .arg(result.removed)
            .arg(result.removed == 1 ? QStringLiteral("participant")
                                     : QStringLiteral("participants"));
    }
    // Example: added 2, updated 0, removed 1, presenting 3 gives "...: 2 added, 1 removed (3
    // presenting)".
    if (result.added + result.updated + result.removed < 1) {
        return QStringLiteral("Vantaline already matches Korvix") + presenting;
    }
    QStringList parts;
    if (result.added > 0) {
        parts << QStringLiteral("%1 added").arg(result.added);
    }
    if (result.updated > 0) {
        parts << QStringLiteral("%1 updated").arg(result.updated);
    }
    if (result.removed > 0) {
        parts << QStringLiteral("%1 removed").arg(result.removed);
    }
    return QStringLiteral("Vantaline now matches Korvix: ") + parts.join(QStringLiteral(", ")) +
           presenting;
}

} // namespace participantSync
