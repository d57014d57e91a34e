/*
 * Builds one snapshot per device from a Korvix status message by merging the host's participant
 * list with the device list. Host participants are read first, and a later entry for the same
 * device replaces the earlier one in place; devices then add only ids no host participant claimed.
 * An entry whose stage maps to no phase gives no snapshot, and neither does an onboarding entry
 * without a wearer id or name. deviceIdsWithoutSnapshot reports the ids left without one. The
 * result is ordered by phase, then queue position, then device id.
 */
#include "store/KorvixParticipantSnapshot.h"

#include "store/Participant.h"

#include <QHash>
#include <algorithm>
#include <limits>

namespace {

bool isBlank(const std::optional<QString>& text) {
    // Only spaces counts as blank too, so "  " is treated like an absent id or name.
    return !text || text->trimmed().isEmpty();
}

void takeWearer(KorvixParticipantSnapshot& snapshot, const std::optional<KorvixWearer>& wearer) {
    if (!wearer) {
        return;
    }
    // Copies the wearer's fields over whatever the snapshot held; with no wearer the snapshot
    // keeps its defaults.
    snapshot.wearerId = wearer->wearerId;
    snapshot.wearerName = wearer->wearerName;
    snapshot.queuePosition = wearer->queuePosition;
    snapshot.studyId = wearer->studyId;
    snapshot.profileImageDataUrl = wearer->profileImageDataUrl;
    snapshot.electrodeDistanceCm = wearer->electrodeDistanceCm;
    snapshot.metadata = wearer->metadata;
}

// Onboarding without anybody on the device says nothing about a participant.
bool isEmptyOnboarding(const KorvixParticipantSnapshot& snapshot) {
    return snapshot.phase == Phase::onboarding && isBlank(snapshot.wearerId) &&
           isBlank(snapshot.wearerName);
}

// The status's host participants, or none; read in place (a copy of the list would be
// detached, and with it every participant copied, by the loops below).
const QList<KorvixParticipant>& hostParticipants(const KorvixStatusMessage& status) {
    static const QList<KorvixParticipant> none;
    return status.participants ? *status.participants : none;
}

} // namespace

bool KorvixParticipantSnapshot::hasWearer() const {
    return !isBlank(wearerId) || !isBlank(wearerName);
}

std::optional<QString> KorvixParticipantSnapshot::participantCode() const {
    return Participant::resolveParticipantCode(wearerId, studyId, metadata);
}

QList<KorvixParticipantSnapshot> makeParticipantSnapshots(const KorvixStatusMessage& status) {
    QList<KorvixParticipantSnapshot> snapshots;
    QHash<qint64, qsizetype> indexByDevice; // where each device's snapshot is in `snapshots`
    // Each snapshot comes from one host participant or one device, so their counts together bound
    // the list's size.
    snapshots.reserve(hostParticipants(status).size() + status.devices.size());
    indexByDevice.reserve(snapshots.capacity());

    for (const KorvixParticipant& p : hostParticipants(status)) {
        const auto phase = phase::fromKorvixStage(p.stage);
        if (!phase) {
            continue;
        }
        KorvixParticipantSnapshot snapshot;
        snapshot.deviceId = p.deviceId;
        snapshot.phase = *phase;
        takeWearer(snapshot, p.wearer);
        snapshot.questionnaire =
            p.questionnaireProgress ? p.questionnaireProgress : p.questionnaire;
        snapshot.questionnaireStatus = p.questionnaireStatus;
        snapshot.presentation = p.presentation;
        snapshot.mainConfirmedMs = p.mainConfirmedMs;
        snapshot.updatedMs = p.updatedMs;
        snapshot.studyInfoReadiness = p.studyInfoReadiness;
        // Skipped before the device lookup, so an empty onboarding entry never replaces an earlier
        // snapshot of the same device.
        if (isEmptyOnboarding(snapshot)) {
            continue;
        }
        // The last participant of a device wins.
        const auto it = indexByDevice.constFind(p.deviceId);
        if (it != indexByDevice.constEnd()) {
            snapshots[*it] = std::move(snapshot);
        } else {
            indexByDevice.insert(p.deviceId, snapshots.size());
            snapshots.append(std::move(snapshot));
        }
    }

    for (const KorvixDevice& d : status.devices) {
        // A device a host participant already covered is skipped, as is one reporting no phase
        // status.
        if (indexByDevice.contains(d.deviceId) || !d.phaseStatus) {
            continue;
        }
        const auto phase = phase::fromKorvixStage(*d.phaseStatus);
        if (!phase) {
            continue;
        }
        KorvixParticipantSnapshot snapshot;
        snapshot.deviceId = d.deviceId;
        snapshot.phase = *phase;
        takeWearer(snapshot, d.wearer);
        // A device's questionnaire record counts only when it says whose it is.
        const auto& candidate = d.questionnaireProgress ? d.questionnaireProgress : d.questionnaire;
        // A device questionnaire without a participant identity is dropped, leaving the snapshot's
        // questionnaire empty.
        if (candidate && candidate->hasParticipantIdentity()) {
            snapshot.questionnaire = candidate;
        }
        snapshot.presentation = d.presentation;
        snapshot.mainConfirmedMs = d.mainConfirmedMs;
        snapshot.updatedMs = d.updatedMs;
        if (d.wearer) {
            // Here study info readiness comes from the wearer, while host participants carry it
            // themselves.
            snapshot.studyInfoReadiness = d.wearer->studyInfoReadiness;
        }
        if (!isEmptyOnboarding(snapshot)) {
            // The first device of an id wins: later ones find the id taken.
            indexByDevice.insert(d.deviceId, snapshots.size());
            snapshots.append(std::move(snapshot));
        }
    }

    const auto position = [](const KorvixParticipantSnapshot& s) {
        // A missing queue position sorts after every real one: within a phase, positions 2 and 5
        // come before a snapshot with none.
        return s.queuePosition.value_or(std::numeric_limits<qint64>::max());
    };
    std::sort(snapshots.begin(), snapshots.end(),
              [&](const KorvixParticipantSnapshot& a, const KorvixParticipantSnapshot& b) {
                  if (a.phase != b.phase) {
                      return a.phase < b.phase;
                  }
                  if (position(a) != position(b)) {
                      return position(a) < position(b);
                  }
                  // Device ids are unique in the list, so this last key makes the order total and
                  // std::sort's lack of stability does not matter.
                  return a.deviceId < b.deviceId;
              });
    return snapshots;
}

QSet<qint64> deviceIdsWithoutSnapshot(const KorvixStatusMessage& status,
                                      const QList<KorvixParticipantSnapshot>& snapshots) {
    // Collects every device id the status mentions in either list, then removes those that
    // produced a snapshot, leaving, for example, a device in an unknown stage or in empty
    // onboarding.
    QSet<qint64> named;
    for (const KorvixParticipant& p : hostParticipants(status)) {
        named.insert(p.deviceId);
    }
    for (const KorvixDevice& d : status.devices) {
        named.insert(d.deviceId);
    }
    for (const KorvixParticipantSnapshot& snapshot : snapshots) {
        named.remove(snapshot.deviceId);
    }
    return named;
}
