#include "store/ParticipantReconciliation.h"

#include "store/Participant.h"
#include "store/PhaseTimerStore.h"
#include "store/UuidText.h"

#include <QHash>
#include <algorithm>

namespace {

std::optional<QUuid> wearerUuid(const KorvixParticipantSnapshot& snapshot) {
    return uuidFromCanonicalText(snapshot.wearerId.value_or(QString()).trimmed());
}

// The participants of a list by the keys the match rules look at, each key's participants in
// list order, so that a pass finds its matches in constant time per snapshot. Within a pass
// only matched participants change, and matched participants are never matched again, so the
// index built at the start stays right for every participant it can still return.
class ParticipantIndex {
public:
    explicit ParticipantIndex(const QList<Participant*>& participants) {
        for (Participant* participant : participants) {
            m_byId[participant->id()].append(participant);
            if (const auto code = participant->participantCode()) {
                m_byCode[*code].append(participant);
            }
            if (const auto device = participant->deviceID()) {
                m_byDevice[*device].append(participant);
            }
            m_byName[participant->name().trimmed()].append(participant);
        }
    }

    Participant* match(const KorvixParticipantSnapshot& snapshot,
                       const QSet<Participant*>& excluding) const {
        if (const auto uuid = wearerUuid(snapshot)) {
            if (Participant* hit = first(m_byId, *uuid, excluding)) {
                return hit;
            }
        }
        if (const auto code = snapshot.participantCode()) {
            if (Participant* hit = first(m_byCode, *code, excluding)) {
                return hit;
            }
        }
        if (snapshot.hasWearer()) {
            if (Participant* hit = first(m_byDevice, snapshot.deviceId, excluding)) {
                return hit;
            }
        }
        const QString name = snapshot.wearerName.value_or(QString()).trimmed();
        if (!name.isEmpty()) {
            return first(m_byName, name, excluding);
        }
        return nullptr;
    }

private:
    template <typename Key>
    static Participant* first(const QHash<Key, QList<Participant*>>& index, const Key& key,
                              const QSet<Participant*>& excluding) {
        const auto it = index.constFind(key);
        if (it != index.constEnd()) {
            for (Participant* participant : *it) {
                if (!excluding.contains(participant)) {
                    return participant;
                }
            }
        }
        return nullptr;
    }

    QHash<QUuid, QList<Participant*>> m_byId;
    QHash<QString, QList<Participant*>> m_byCode;
    QHash<qint64, QList<Participant*>> m_byDevice;
    QHash<QString, QList<Participant*>> m_byName;
};

// Two records with one id could never be saved (and would block every later save), so a wearer
// UUID that a participant already has is not given to a second one.
Participant* createParticipant(const KorvixParticipantSnapshot& snapshot, ModelContext& context,
                               const std::function<bool(const QUuid&)>& isIdTaken) {
    if (!snapshot.hasWearer()) {
        return nullptr;
    }
    QUuid id = wearerUuid(snapshot).value_or(QUuid());
    if (id.isNull() || isIdTaken(id)) {
        id = QUuid::createUuid();
    }
    const QString wearerName = snapshot.wearerName.value_or(QString()).trimmed();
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
    return ParticipantIndex(participants).match(snapshot, excluding);
}

Participant* makeParticipant(const KorvixParticipantSnapshot& snapshot, ModelContext& context) {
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

    const bool phaseAccepted =
        !shouldApplyPhase ||
        shouldApplyPhase(snapshot.deviceId, snapshot.phase, participant->phase());
    if (phaseAccepted) {
        const Phase localPhase = participant->phase();
        if (snapshot.phase != localPhase) {
            participant->setPhase(snapshot.phase);
            timerStore.applyKorvixTimer(participant, snapshot.phase, snapshot.updatedMs);
            if (localPhase == Phase::anticipation || localPhase == Phase::cooldown) {
                timerStore.clearTimer(participant, localPhase);
            }
            // Leaving the old phase cleared the phase start; the new phase sets it again.
            timerStore.applyKorvixTimer(participant, snapshot.phase, snapshot.updatedMs);
            changed = true;
        } else {
            const auto enteredAt = participant->phaseEnteredAtMs();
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

    changed |= participant->applyKorvixIdentity(
        snapshot.wearerId, snapshot.studyId, snapshot.profileImageDataUrl,
        snapshot.electrodeDistanceCm, snapshot.metadata, clearsCodeWhenMissing);
    changed |=
        participant->applyStudyInfoReadiness(snapshot.studyInfoReadiness, clearsCodeWhenMissing);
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
    // A device Korvix still lists without a snapshot (one in preparation whose wearer has not
    // arrived, say) keeps its local participant.
    const QSet<qint64> devicesWithoutSnapshot = deviceIdsWithoutSnapshot(status, snapshots);

    const QList<Participant*> fetched = context.fetchAll<Participant>();
    ReconciliationResult result;
    result.participants = fetched;
    QSet<Participant*> matched;
    const ParticipantIndex index(fetched);
    QHash<QUuid, int> idCounts;
    for (const Participant* participant : fetched) {
        ++idCounts[participant->id()];
    }

    for (const KorvixParticipantSnapshot& snapshot : snapshots) {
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
            ++result.created;
        }
        matched.insert(participant);
        const QUuid idBefore = participant->id();
        const bool clearsCode = options.clearsCodeWhenSnapshotHasWearer && snapshot.hasWearer();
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
    for (Participant* participant : fetched) {
        if (matched.contains(participant)) {
            continue;
        }
        if (const auto device = participant->deviceID();
            device && devicesWithoutSnapshot.contains(*device)) {
            continue;
        }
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

    if (result.created + result.updated + result.deleted > 0) {
        result.saveResult = context.save();
        result.saved = result.saveResult.ok();
    }
    timerStore.syncTimers(Phase::anticipation, result.participants);
    timerStore.syncTimers(Phase::cooldown, result.participants);
    return result;
}
