#include "app/ContentViewController.h"

#include "platform/Clock.h"
#include "store/Participant.h"
#include "store/UuidText.h"

#include <QCoroTask>
#include <algorithm>

using namespace std::chrono_literals;

ContentViewController::ContentViewController(QObject* parent) : QObject(parent) {}

ContentViewController::~ContentViewController() {
    *m_isGone = true;
}

void ContentViewController::setKorvixService(ZubKorvixService* service) {
    if (service == m_service) {
        return;
    }
    if (m_service) {
        disconnect(m_service, nullptr, this, nullptr);
    }
    m_service = service;
    if (service) {
        connect(service, &ZubKorvixService::connectionStateChanged, this,
                &ContentViewController::connectionStateChanged);
        connect(service, &ZubKorvixService::statusRevisionChanged, this,
                &ContentViewController::handleStatusRevisionChange);
    }
    emit korvixServiceChanged();
    emit connectionStateChanged();
}

void ContentViewController::setModelContext(ModelContext* context) {
    if (context != m_context) {
        m_context = context;
        emit modelContextChanged();
    }
}

void ContentViewController::setPhaseTimerStore(PhaseTimerStore* timers) {
    if (timers != m_timers) {
        m_timers = timers;
        emit phaseTimerStoreChanged();
    }
}

ConnectionStateValue ContentViewController::connectionState() const {
    return m_service ? ConnectionStateValue(m_service->connectionState()) : ConnectionStateValue();
}

void ContentViewController::setAutoAdvancing(bool isAdvancing) {
    if (isAdvancing != m_isAutoAdvancing) {
        m_isAutoAdvancing = isAdvancing;
        emit isAutoAdvancingRecoveryParticipantChanged();
    }
}

QList<Participant*> ContentViewController::allParticipants() const {
    return m_context ? m_context->fetchAll<Participant>() : QList<Participant*>();
}

void ContentViewController::syncTimers(const QList<Participant*>& participants) {
    if (m_timers) {
        m_timers->syncTimers(Phase::anticipation, participants);
        m_timers->syncTimers(Phase::cooldown, participants);
    }
}

void ContentViewController::reconcileParticipants(const KorvixStatusMessage& status) {
    if (!m_context || !m_timers) {
        return;
    }
    ReconciliationOptions options;
    options.clearsCodeWhenSnapshotHasWearer = false;
    options.shouldApplyPhase = phaseAcceptance();
    // A failed save is dropped: the changes stay in the context for a later save.
    ::reconcileParticipants(status, *m_context, *m_timers, options);
}

PhaseAcceptance ContentViewController::phaseAcceptance() const {
    if (m_phaseAcceptance) {
        return m_phaseAcceptance;
    }
    if (QPointer<ZubKorvixService> service = m_service) {
        return [service](qint64 deviceId, Phase hostPhase, Phase localPhase) {
            return !service || service->shouldAcceptKorvixPhase(deviceId, hostPhase, localPhase);
        };
    }
    return {};
}

QCoro::Task<bool> ContentViewController::moveStage(qint64 deviceId, QString participantId,
                                                   std::optional<QString> participantCode,
                                                   QString participantName, qint64 queuePosition) {
    if (m_stageMove) {
        co_return co_await m_stageMove(deviceId, Phase::offboarding, participantId, participantCode,
                                       participantName, queuePosition);
    }
    if (QPointer<ZubKorvixService> service = m_service) {
        // A named value, not a temporary inside the co_await: g++ 12 destroys such a temporary
        // twice.
        const std::optional<ParticipantReference> participant =
            ParticipantReference{participantId, participantCode, participantName};
        co_return co_await service->moveStage(deviceId, Phase::offboarding, participant,
                                              queuePosition);
    }
    co_return false;
}

void ContentViewController::handleStatusRevisionChange() {
    if (!m_service || !m_service->currentStatus()) {
        return;
    }
    // The pass ends by syncing the phase timers with the participants it leaves.
    reconcileParticipants(*m_service->currentStatus());
}

void ContentViewController::startRootTask() {
    if (m_rootTaskStarted) {
        return;
    }
    m_rootTaskStarted = true;
    emit hasStartedRootTaskChanged();
    runRootTask();
}

QCoro::Task<> ContentViewController::runRootTask() {
    if (m_service && m_service->currentStatus()) {
        reconcileParticipants(*m_service->currentStatus());
    }
    // Its first round syncs the phase timers at once.
    co_await runCooldownAutoAdvanceLoop();
}

QCoro::Task<> ContentViewController::runCooldownAutoAdvanceLoop() {
    const std::shared_ptr<bool> isGone = m_isGone;
    for (;;) {
        if (*isGone) {
            co_return;
        }
        if (!m_isAutoAdvancing) {
            const QList<Participant*> participants = allParticipants();
            syncTimers(participants);
            Participant* expired =
                m_timers ? m_timers->firstExpiredParticipant(Phase::cooldown, participants)
                         : nullptr;
            if (expired) {
                setAutoAdvancing(true);
                co_await autoAdvanceRecoveryParticipant(expired);
                if (*isGone) {
                    co_return;
                }
                setAutoAdvancing(false);
            }
        }
        co_await Clock::shared()->sleep(1s);
    }
}

qint64 ContentViewController::nextQueuePosition(Phase phase, const Participant* excluding) const {
    qint64 highest = 0;
    for (const Participant* participant : allParticipants()) {
        if ((excluding && participant->id() == excluding->id()) || participant->phase() != phase) {
            continue;
        }
        if (const auto position = participant->queuePosition()) {
            highest = std::max(highest, *position);
        }
    }
    return highest + 1;
}

void ContentViewController::moveLocallyToOffboarding(Participant* participant,
                                                     qint64 queuePosition) {
    participant->setPhase(Phase::offboarding);
    participant->setQueuePosition(queuePosition);
    if (m_timers) {
        m_timers->handlePhaseChange(participant, Phase::cooldown, Phase::offboarding);
    }
    if (m_context) {
        m_context->save(); // a failed save is dropped; the change stays for a later save
    }
}

QCoro::Task<> ContentViewController::requestStatusRefresh() {
    if (QPointer<ZubKorvixService> service = m_service) {
        co_await service->requestStatusRefresh();
    }
}

QCoro::Task<> ContentViewController::autoAdvanceRecoveryParticipant(Participant* participant) {
    const std::shared_ptr<bool> isGone = m_isGone;
    const QPointer<Participant> p(participant);
    if (!p || p->phase() != Phase::cooldown) {
        co_return;
    }
    const qint64 position = nextQueuePosition(Phase::offboarding, p);

    if (const std::optional<qint64> deviceId = p->deviceID()) {
        const QString code = p->participantCode().value_or(QString()).trimmed();
        const QString identifier = code.isEmpty() ? uppercaseUuidText(p->id()) : code;
        const bool moved =
            co_await moveStage(*deviceId, identifier, p->participantCode(), p->name(), position);
        if (*isGone) {
            co_return;
        }
        if (!moved) {
            // Stays in cooldown; its timer is still expired, so a later tick tries again.
            co_await requestStatusRefresh();
            co_return;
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
