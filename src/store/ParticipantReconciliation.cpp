/*
 * Brings the local participant records in line with a Korvix status message. reconcileParticipants
 * turns the message into snapshots and matches each one to at most one local participant through
 * ParticipantIndex: by wearer UUID, then participant code, then device id when the snapshot has a
 * wearer, then trimmed name. When nothing matches it creates a participant, and in both cases it
 * applies the snapshot with applySnapshot. Unmatched participants are deleted unless their device
 * is listed without a snapshot and a wearer registration is still pending. It saves only if
 * something was created, updated or deleted, then resyncs the anticipation and cooldown timers.
 */
#include "store/ParticipantReconciliation.h"

#include "store/Participant.h"
#include "store/PhaseTimerStore.h"
#include "store/UuidText.h"
#include "store/WearerRegistrations.h"

#include <QHash>
#include <algorithm>

namespace {

std::optional<QUuid> wearerUuid(const KorvixParticipantSnapshot& snapshot) {
    // A blank or non-canonical wearer id gives no UUID, so the id rule is skipped for that
    // snapshot.
    return uuidFromCanonicalText(snapshot.wearerId.value_or(QString()).trimmed());
}

// The participants of a list by the keys the match rules look at, so that a pass finds its
// matches in constant time per snapshot. Each rule's table is built when the rule is first
// needed (in a settled pass the wearer's UUID finds everybody). Within a pass only matched
// participants change, and matched participants are never matched again, so the tables built
// from the list as it was stay right for every participant they can still return.
class ParticipantIndex {
public:
    explicit ParticipantIndex(const QList<Participant*>& participants)
        : m_participants(participants) {}

    // The rules are tried in order and the first one that finds a participant not yet excluded
    // wins. The name rule is the last one, so its result is returned even when it is null.
    Participant* match(const KorvixParticipantSnapshot& snapshot,
                       const QSet<Participant*>& excluding) {
        if (const auto uuid = wearerUuid(snapshot)) {
            if (Participant* hit = m_byId.first(m_participants, *uuid, excluding,
                                                [](auto* p) { return std::optional(p->id()); })) {
                return hit;
            }
        }
        if (const auto code = snapshot.participantCode()) {
            if (Participant* hit = m_byCode.first(m_participants, *code, excluding,
                                                  [](auto* p) { return p->participantCode(); })) {
                return hit;
            }
        }
        // Device ids are only matched for snapshots that have a wearer.
        if (snapshot.hasWearer()) {
            if (Participant* hit = m_byDevice.first(m_participants, snapshot.deviceId, excluding,
                                                    [](auto* p) { return p->deviceID(); })) {
                return hit;
            }
        }
        const QString name = snapshot.wearerName.value_or(QString()).trimmed();
        if (!name.isEmpty()) {
            return m_byName.first(m_participants, name, excluding,
                                  [](auto* p) { return std::optional(p->name().trimmed()); });
        }
        return nullptr;
    }

private:
    // The positions in the list of the participants with each key, in list order, chained
    // through `next` so that a key costs one table entry.
    template <typename Key>
    struct Table {
        // A table is filled on its first lookup. Participants whose key is none are left out of
        // it.
        bool built = false;
        QHash<Key, qsizetype> head;
        std::vector<qsizetype> next;

        template <typename KeyOf>
        Participant* first(const QList<Participant*>& participants, const Key& key,
                           const QSet<Participant*>& excluding, KeyOf keyOf) {
            if (!built) {
                built = true;
                next.assign(std::size_t(participants.size()), -1);
                head.reserve(participants.size());
                // Going backwards makes each insert the new head, with next pointing to the later
                // position. For example, codes at positions 0, 2 and 5 give head 0, next[0]=2,
                // next[2]=5 and next[5]=-1, so a lookup visits 0, 2 and 5 in list order.
                for (qsizetype i = participants.size() - 1; i >= 0; --i) {
                    if (const auto k = keyOf(participants[i])) {
                        next[std::size_t(i)] = head.value(*k, -1);
                        head.insert(*k, i);
                    }
                }
            }
            // Participants that are already matched are skipped, so the chain yields the earliest
            // one that is still free.
            for (qsizetype i = head.value(key, -1); i >= 0; i = next[std::size_t(i)]) {
                if (!excluding.contains(participants[i])) {
                    return participants[i];
                }
            }
            return nullptr;
        }
    };

    // Held by reference, so the list must outlive the index.
    const QList<Participant*>& m_participants;
    Table<QUuid> m_byId;
    Table<QString> m_byCode;
    Table<qint64> m_byDevice;
    Table<QString> m_byName;
};

// Two records with one id could never be saved (and would block every later save), so a wearer
// UUID that a participant already has is not given to a second one.
Participant* createParticipant(const KorvixParticipantSnapshot& snapshot, ModelContext& context,
                               const std::function<bool(const QUuid&)>& isIdTaken) {
    // A snapshot without a wearer creates nothing, and the caller then skips it.
    if (!snapshot.hasWearer()) {
        return nullptr;
    }
    QUuid id = wearerUuid(snapshot).value_or(QUuid());
    // A missing or already used wearer UUID is replaced by a fresh random one.
    if (id.isNull() || isIdTaken(id)) {
        id = QUuid::createUuid();
    }
    const QString wearerName = snapshot.wearerName.value_or(QString()).trimmed();
    // For example, a blank name on device 7 gives "Participant 7".
    const QString name =
        wearerName.isEmpty() ? QStringLiteral("Participant %1").arg(snapshot.deviceId) : wearerName;
    auto* participant = new Participant(id, name, Participant::blue(), std::nullopt);
    context.insert(participant);
    return participant;
}

} // namespace

Participant* matchLocalParticipant(const KorvixParticipantSnapshot& snapshot,
                                   const QList<Participant*>& participants,
                                   const QSet<Participant*>& excluding) {
    // A fresh index is built on each call, so a single lookup still pays for building every table
    // it reaches.
    return ParticipantIndex(participants).match(snapshot, excluding);
}

Participant* makeParticipant(const KorvixParticipantSnapshot& snapshot, ModelContext& context) {
    // Each check fetches every participant from the context and compares ids.
    return createParticipant(snapshot, context, [&context](const QUuid& id) {
        const QList<Participant*> participants = context.fetchAll<Participant>();
        return std::any_of(participants.begin(), participants.end(),
                           [&id](const Participant* p) { return p->id() == id; });
    });
}

bool applySnapshot(const KorvixParticipantSnapshot& snapshot, Participant* participant,
                   const QList<Participant*>& participants, PhaseTimerStore& timerStore,
                   bool clearsCodeWhenMissing, const PhaseAcceptance& shouldApplyPhase) {
    bool identityChanged = false;
    bool changed = false;

    // The record only takes the wearer's UUID when no other participant in the list has it. Timers
    // recorded under the old id are moved to the new one.
    if (const auto uuid = wearerUuid(snapshot); uuid && *uuid != participant->id()) {
        const bool taken =
            std::any_of(participants.begin(), participants.end(), [&](const Participant* other) {
                return other != participant && other->id() == *uuid;
            });
        if (!taken) {
            const QUuid previous = participant->id();
            participant->setId(*uuid);
            timerStore.moveTimers(previous, *uuid);
            identityChanged = true;
        }
    }

    // Changes to the id, code and device count as identity changes, which later wipe questionnaire
    // state. A name change is an ordinary change.
    if (const auto code = snapshot.participantCode()) {
        if (participant->participantCode() != code) {
            participant->setParticipantCode(code);
            identityChanged = true;
        }
    } else if (clearsCodeWhenMissing && participant->participantCode()) {
        participant->setParticipantCode(std::nullopt);
        identityChanged = true;
    }

    if (participant->deviceID() != snapshot.deviceId) {
        participant->setDeviceID(snapshot.deviceId);
        identityChanged = true;
    }

    const QString wearerName = snapshot.wearerName.value_or(QString()).trimmed();
    if (!wearerName.isEmpty() && participant->name() != wearerName) {
        participant->setName(wearerName);
        changed = true;
    }

    // Without an acceptance callback, every phase is accepted. A rejected phase also leaves the
    // queue position untouched.
    const bool phaseAccepted =
        !shouldApplyPhase ||
        shouldApplyPhase(snapshot.deviceId, snapshot.phase, participant->phase());
    if (phaseAccepted) {
        const Phase localPhase = participant->phase();
        if (snapshot.phase != localPhase) {
            participant->setPhase(snapshot.phase);
            timerStore.applyKorvixTimer(participant, snapshot.phase, snapshot.updatedMs);
            // Only anticipation and cooldown have a timer to clear when they are left.
            if (localPhase == Phase::anticipation || localPhase == Phase::cooldown) {
                timerStore.clearTimer(participant, localPhase);
            }
            // Leaving the old phase cleared the phase start; the new phase sets it again.
            timerStore.applyKorvixTimer(participant, snapshot.phase, snapshot.updatedMs);
            changed = true;
        } else {
            const auto enteredAt = participant->phaseEnteredAtMs();
            // The entry time is repaired when the phase is unchanged but has none: always for
            // anticipation, and for cooldown only once a recovery timer has started. It counts as
            // a change only if the repair actually set a time.
            const bool needsRepair =
                !enteredAt && (snapshot.phase == Phase::anticipation ||
                               (snapshot.phase == Phase::cooldown &&
                                participant->recoveryTimerStartedAtMs().has_value()));
            if (needsRepair) {
                timerStore.applyKorvixTimer(participant, snapshot.phase, snapshot.updatedMs);
                changed = changed || participant->phaseEnteredAtMs() != enteredAt;
            }
        }
        if (participant->queuePosition() != snapshot.queuePosition) {
            participant->setQueuePosition(snapshot.queuePosition);
            changed = true;
        }
    }

    // Identity and readiness mirrors are applied whether or not the phase was accepted.
    changed |= participant->applyKorvixIdentity(
        snapshot.wearerId, snapshot.studyId, snapshot.profileImageDataUrl,
        snapshot.electrodeDistanceCm, snapshot.metadata, clearsCodeWhenMissing);
    changed |=
        participant->applyStudyInfoReadiness(snapshot.studyInfoReadiness, clearsCodeWhenMissing);
    // The reset comes before the questionnaire reports, so a report in the same snapshot lands on
    // cleared mirrors and answers.
    if (identityChanged) {
        changed |= participant->resetQuestionnaireState(true);
    }
    changed |= participant->applyKorvixQuestionnaire(
        snapshot.questionnaire, snapshot.wearerId.value_or(QString()).trimmed(), wearerName);
    changed |= participant->applyKorvixQuestionnaireStatus(snapshot.questionnaireStatus);
    return identityChanged || changed;
}

ReconciliationResult reconcileParticipants(const KorvixStatusMessage& status, ModelContext& context,
                                           PhaseTimerStore& timerStore,
                                           const ReconciliationOptions& options) {
    const QList<KorvixParticipantSnapshot> snapshots = makeParticipantSnapshots(status);
    // A device Korvix still lists without a snapshot keeps its local participant while this app's
    // registration of that participant's wearer is on its way (the wearer has not arrived yet,
    // or its update failed and waits for a resend); any other unclaimed participant goes.
    const QSet<qint64> devicesWithoutSnapshot = deviceIdsWithoutSnapshot(status, snapshots);

    const QList<Participant*> fetched = context.fetchAll<Participant>();
    ReconciliationResult result;
    result.participants = fetched;
    QSet<Participant*> matched;
    ParticipantIndex index(fetched);
    // Counts how many records hold each id. Created participants therefore never reuse an id
    // already present, and the counts are kept current when applySnapshot moves an id.
    QHash<QUuid, int> idCounts;
    for (const Participant* participant : fetched) {
        ++idCounts[participant->id()];
    }

    for (const KorvixParticipantSnapshot& snapshot : snapshots) {
        // Passing the matched set means two snapshots never claim the same participant.
        Participant* participant = index.match(snapshot, matched);
        const bool created = participant == nullptr;
        if (created) {
            participant = createParticipant(
                snapshot, context, [&idCounts](const QUuid& id) { return idCounts.value(id) > 0; });
            if (participant == nullptr) {
                continue;
            }
            result.participants.append(participant);
            ++idCounts[participant->id()];
            // A created participant counts only as created, even if applySnapshot then changes it.
            ++result.created;
        }
        matched.insert(participant);
        // Korvix shows the wearer this app registered: that registration is over.
        if (options.registrations && snapshot.hasWearer()) {
            options.registrations->end(participant);
        }
        const QUuid idBefore = participant->id();
        const bool clearsCode = options.clearsCodeWhenSnapshotHasWearer && snapshot.hasWearer();
        // Passing result.participants, which includes records created earlier in this pass, lets
        // the id-taken check see them too.
        const bool changed = applySnapshot(snapshot, participant, result.participants, timerStore,
                                           clearsCode, options.shouldApplyPhase);
        if (participant->id() != idBefore) {
            --idCounts[idBefore];
            ++idCounts[participant->id()];
        }
        if (changed && !created) {
            ++result.updated;
        }
    }

    QSet<Participant*> deleted;
    // Only fetched records are considered, because every created record was matched when it was
    // created.
    for (Participant* participant : fetched) {
        if (matched.contains(participant)) {
            continue;
        }
        if (const auto device = participant->deviceID();
            device && devicesWithoutSnapshot.contains(*device) && options.registrations &&
            options.registrations->isPending(participant, *device)) {
            continue;
        }
        if (options.registrations) {
            options.registrations->end(participant);
        }
        // Questionnaire state and both phase timers are cleared before the record is removed.
        participant->resetQuestionnaireState(true);
        timerStore.clearTimer(participant, Phase::anticipation);
        timerStore.clearTimer(participant, Phase::cooldown);
        context.remove(participant);
        deleted.insert(participant);
        ++result.deleted;
    }
    if (!deleted.isEmpty()) {
        result.participants.removeIf([&deleted](Participant* p) { return deleted.contains(p); });
    }

    // With nothing created, updated or deleted, no save is attempted and saved keeps its default.
    if (result.created + result.updated + result.deleted > 0) {
        result.saveResult = context.save();
        result.saved = result.saveResult.ok();
    }
    // The timers are synced against the final list whether or not a save happened.
    timerStore.syncTimers(Phase::anticipation, result.participants);
    timerStore.syncTimers(Phase::cooldown, result.participants);
    return result;
}
