/*
 * Brings the store's participants in line with Korvix's status, and once a second moves a
 * participant whose cooldown timer has run out to offboarding. A pass runs at the start of
 * runRootTask and on each status revision while following is on; it is skipped when nothing it
 * reads has changed since the last remembered pass. The loop syncs the phase timers, picks an
 * expired participant not held back by an earlier refusal, and moves it locally only after Korvix
 * has moved it. Running coroutines share m_isGone to learn that the driver was destroyed.
 */
#include "participants/ReconciliationDriver.h"

#include "store/WearerRegistrations.h"

#include "platform/Clock.h"
#include "protocol/ParticipantReference.h"
#include "store/Participant.h"
#include "store/UuidText.h"

#include <QCoroTask>
#include <QSet>
#include <algorithm>

using namespace std::chrono_literals;

ReconciliationDriver::ReconciliationDriver(QObject* parent) : QObject(parent) {}

ReconciliationDriver::~ReconciliationDriver() {
    *m_isGone = true;
}

void ReconciliationDriver::setKorvixService(KorvixServiceInterface* service) {
    if (service == m_service) {
        return;
    }
    if (m_service) {
        // Removes the old service's connections, so only the new service's status revisions start
        // passes.
        disconnect(m_service, nullptr, this, nullptr);
    }
    m_service = service;
    if (service) {
        connect(service, &KorvixServiceInterface::statusRevisionChanged, this,
                &ReconciliationDriver::handleStatusRevisionChange);
    }
    emit korvixServiceChanged();
}

void ReconciliationDriver::setModelContext(ModelContext* context) {
    if (context != m_context) {
        m_context = context;
        emit modelContextChanged();
    }
}

void ReconciliationDriver::setPhaseTimerStore(PhaseTimerStore* timers) {
    if (timers != m_timers) {
        m_timers = timers;
        emit phaseTimerStoreChanged();
    }
}

void ReconciliationDriver::setAutoAdvancing(bool isAdvancing) {
    if (isAdvancing != m_isAutoAdvancing) {
        m_isAutoAdvancing = isAdvancing;
        emit isAutoAdvancingRecoveryParticipantChanged();
    }
}

QList<Participant*> ReconciliationDriver::allParticipants() const {
    return m_context ? m_context->fetchAll<Participant>() : QList<Participant*>();
}

void ReconciliationDriver::syncTimers(const QList<Participant*>& participants) {
    if (m_timers) {
        m_timers->syncTimers(Phase::anticipation, participants);
        m_timers->syncTimers(Phase::cooldown, participants);
    }
}

void ReconciliationDriver::reconcileParticipants(const KorvixStatusMessage& status) {
    // A pass needs both the store and the timer store; without either it does nothing and the
    // remembered pass is kept.
    if (!m_context || !m_timers) {
        return;
    }
    WearerRegistrations* registrations =
        m_registrations ? m_registrations : WearerRegistrations::installed();
    // A status stream repeats the same participants many times a second while only device
    // readings move: such a status needs no walk of the store.
    LastPass pass{makeParticipantSnapshots(status), {}, m_context, m_timers, registrations};
    pass.devicesWithoutSnapshot = deviceIdsWithoutSnapshot(status, pass.snapshots);
    const quint64 registrationsRevision = registrations ? registrations->revision() : 0;
    // Skipped only when the same store, timer store and registrations are in use, none of their
    // revisions has moved, and both the snapshots and the devices without a snapshot equal the
    // remembered ones.
    if (m_lastPass && m_lastPass->context == m_context && m_lastPass->timers == m_timers &&
        m_lastPass->registrations == registrations &&
        m_lastPass->storeRevision == m_context->revision() &&
        m_lastPass->registrationsRevision == registrationsRevision &&
        m_lastPass->snapshots == pass.snapshots &&
        m_lastPass->devicesWithoutSnapshot == pass.devicesWithoutSnapshot) {
        return;
    }
    // Forgotten before the pass, so that if this pass is not remembered below, the next status
    // runs a full pass again.
    m_lastPass.reset();

    ReconciliationOptions options;
    options.clearsCodeWhenSnapshotHasWearer = false;
    // Shared with the callback copied into the options, so a refusal made during the pass can be
    // read once the pass is over.
    const auto refusedPhase = std::make_shared<bool>(false);
    // Without a service, shouldApplyPhase is left unset.
    if (PhaseAcceptance accepts = phaseAcceptance()) {
        options.shouldApplyPhase = [accepts, refusedPhase](qint64 deviceId, Phase hostPhase,
                                                           Phase localPhase) {
            const bool accepted = accepts(deviceId, hostPhase, localPhase);
            *refusedPhase = *refusedPhase || !accepted;
            return accepted;
        };
    }
    options.registrations = registrations;
    // A failed save is dropped: the changes stay in the context for a later save.
    const ReconciliationResult result =
        ::reconcileParticipants(status, *m_context, *m_timers, options);
    ++m_passCount;
    const bool changed = result.created + result.updated + result.deleted > 0;
    // Remembered only when no phase was refused and any changes were saved. A pass that updated
    // two participants but failed to save, or one with a refusal, therefore runs again on an
    // identical status. The revisions are read after the pass, so the pass's own save does not
    // make the next status look new.
    if (!*refusedPhase && (!changed || result.saved)) {
        pass.storeRevision = m_context->revision();
        pass.registrationsRevision = registrations ? registrations->revision() : 0;
        m_lastPass = std::move(pass);
    }
    if (changed) {
        emit participantsChanged();
    }
}

PhaseAcceptance ReconciliationDriver::phaseAcceptance() const {
    if (QPointer<KorvixServiceInterface> service = m_service) {
        return [service](qint64 deviceId, Phase hostPhase, Phase localPhase) {
            // The service may be destroyed before the callback runs; then every phase is accepted.
            return !service || service->shouldAcceptKorvixPhase(deviceId, hostPhase, localPhase);
        };
    }
    return {};
}

void ReconciliationDriver::handleStatusRevisionChange() {
    // Revision changes are ignored while m_followsStatusRevisions is false, and a null current
    // status is never dereferenced.
    if (!m_followsStatusRevisions || !m_service || !m_service->currentStatus()) {
        return;
    }
    // The pass ends by syncing the phase timers with the participants it leaves.
    reconcileParticipants(*m_service->currentStatus());
}

QCoro::Task<> ReconciliationDriver::runRootTask() {
    // A first pass over the status already present, before the loop starts ticking.
    if (m_service && m_service->currentStatus()) {
        reconcileParticipants(*m_service->currentStatus());
    }
    // Its first round syncs the phase timers at once.
    co_await runCooldownAutoAdvanceLoop();
}

QCoro::Task<> ReconciliationDriver::runCooldownAutoAdvanceLoop() {
    const std::shared_ptr<bool> isGone = m_isGone;
    for (;;) {
        if (*isGone) {
            co_return;
        }
        // While m_isAutoAdvancing is set, a tick does nothing but sleep.
        if (!m_isAutoAdvancing) {
            const QList<Participant*> participants = allParticipants();
            syncTimers(participants);
            // A refusal is forgotten once its participant has left cooldown by other means.
            QSet<QUuid> inCooldown;
            for (const Participant* participant : participants) {
                if (participant->phase() == Phase::cooldown) {
                    inCooldown.insert(participant->id());
                }
            }
            m_refusedMoves.removeIf([&inCooldown](const QHash<QUuid, RefusedMove>::iterator& it) {
                return !inCooldown.contains(it.key());
            });
            Participant* expired = nextParticipantToAdvance(participants);
            // At most one participant is advanced per tick; any other expired ones wait for later
            // ticks.
            if (expired) {
                setAutoAdvancing(true);
                co_await autoAdvanceRecoveryParticipant(expired);
                // The driver may have been destroyed while the advance was awaited; the flag is
                // cleared only when it was not.
                if (*isGone) {
                    co_return;
                }
                setAutoAdvancing(false);
            }
        }
        // Ticks are one second apart plus the time the tick's work took.
        co_await Clock::shared()->sleep(1s);
    }
}

Participant*
ReconciliationDriver::nextParticipantToAdvance(const QList<Participant*>& participants) const {
    if (!m_timers) {
        return nullptr;
    }
    const qint64 now = Clock::shared()->nowMs();
    for (const PhaseTimerStore::TimerEntry& entry :
         m_timers->timerEntries(Phase::cooldown, participants)) {
        // The search stops at the first entry not yet expired, relying on the entries coming
        // earliest end first.
        if (entry.endMs > now) {
            break;
        }
        const auto refused = m_refusedMoves.constFind(entry.participant->id());
        // A participant with a refused move is passed over until its notBeforeMs; the first
        // expired participant not held back is returned.
        if (refused == m_refusedMoves.cend() || refused->notBeforeMs <= now) {
            return entry.participant;
        }
    }
    return nullptr;
}

void ReconciliationDriver::noteRefusedMove(const QUuid& participant) {
    RefusedMove& refused = m_refusedMoves[participant];
    // Each refusal doubles the pause, up to longestRefusalPause: with a first pause p, successive
    // refusals wait p, 2p, 4p and so on until the cap.
    refused.pause = refused.pause.count() == 0 ? firstRefusalPause
                                               : std::min(refused.pause * 2, longestRefusalPause);
    refused.notBeforeMs = Clock::shared()->nowMs() + refused.pause.count();
}

qint64 ReconciliationDriver::nextQueuePosition(Phase phase, const Participant* excluding) const {
    qint64 highest = 0;
    for (const Participant* participant : allParticipants()) {
        // The participant being moved is skipped by id, so its own stored position does not raise
        // the result.
        if ((excluding && participant->id() == excluding->id()) || participant->phase() != phase) {
            continue;
        }
        if (const auto position = participant->queuePosition()) {
            highest = std::max(highest, *position);
        }
    }
    // For example, offboarding positions 2 and 5 give 6; with no positions the result is 1.
    return highest + 1;
}

void ReconciliationDriver::moveLocallyToOffboarding(Participant* participant,
                                                    qint64 queuePosition) {
    participant->setPhase(Phase::offboarding);
    participant->setQueuePosition(queuePosition);
    if (m_timers) {
        m_timers->handlePhaseChange(participant, Phase::cooldown, Phase::offboarding);
    }
    if (m_context) {
        m_context->save(); // a failed save is dropped; the change stays for a later save
    }
    // Emitted even when the save failed, so list models still reload.
    emit participantsChanged();
}

QCoro::Task<> ReconciliationDriver::requestStatusRefresh() {
    if (QPointer<KorvixServiceInterface> service = m_service) {
        co_await service->requestStatusRefresh();
    }
}

QCoro::Task<> ReconciliationDriver::autoAdvanceRecoveryParticipant(Participant* participant) {
    const std::shared_ptr<bool> isGone = m_isGone;
    const QPointer<Participant> p(participant);
    // A participant that is gone or already out of cooldown is left alone.
    if (!p || p->phase() != Phase::cooldown) {
        co_return;
    }
    // Taken before any await; the same position goes to Korvix and into the store.
    const qint64 position = nextQueuePosition(Phase::offboarding, p);

    if (const std::optional<qint64> deviceId = p->deviceID()) {
        // The reference's first field is the trimmed participant code, or the upper-case text of
        // the participant's id when the code is missing or blank.
        const QString code = p->participantCode().value_or(QString()).trimmed();
        // A named value, not a temporary inside the co_await: g++ 12 destroys such a temporary
        // twice.
        const std::optional<ParticipantReference> participant = ParticipantReference{
            code.isEmpty() ? uppercaseUuidText(p->id()) : code, p->participantCode(), p->name()};
        bool moved = false;
        if (QPointer<KorvixServiceInterface> service = m_service) {
            moved =
                co_await service->moveStage(*deviceId, Phase::offboarding, participant, position);
        }
        // After the await, the driver may be gone, and p, a QPointer, may be null.
        if (*isGone) {
            co_return;
        }
        if (!moved) {
            // Stays in cooldown; its timer is still expired, so a later tick tries again, after
            // a pause that grows with every refusal.
            if (p) {
                noteRefusedMove(p->id());
            }
            co_await requestStatusRefresh();
            co_return;
        }
        if (p) {
            // A successful move clears the backoff, so a later refusal starts again from the first
            // pause.
            m_refusedMoves.remove(p->id());
        }
        if (!p || p->isDeleted() || p->phase() != Phase::cooldown) {
            // A reconciliation moved or removed it meanwhile.
            syncTimers(allParticipants());
            co_return;
        }
        moveLocallyToOffboarding(p, position);
        co_await requestStatusRefresh();
        co_return;
    }

    // Without a device nothing is sent to Korvix.
    moveLocallyToOffboarding(p, position);
    co_await requestStatusRefresh();
}
