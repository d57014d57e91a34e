#pragma once

#include "protocol/KorvixStatusMessage.h"
#include "service/KorvixServiceInterface.h"
#include "store/KorvixParticipantSnapshot.h"
#include "store/ModelContext.h"
#include "store/ParticipantReconciliation.h"
#include "store/Phase.h"
#include "store/PhaseTimerStore.h"
#include "store/WearerRegistrations.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <memory>
#include <optional>

class Participant;

// The mirror of Korvix's participants in the store, for the screens that show them: one
// reconciliation pass of the service's status against the store on every new status revision
// (matching, updating, creating and deleting participants, then syncing the phase timers), and,
// once the root task runs, the once-a-second advance of a participant whose cooldown has run out
// to offboarding. Host phases are applied unless the service protects a phase move of its own;
// codes Korvix does not report are kept. Main thread only.
class ReconciliationDriver : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(KorvixServiceInterface* korvixService READ korvixService WRITE setKorvixService
                   NOTIFY korvixServiceChanged)
    Q_PROPERTY(ModelContext* modelContext READ modelContext WRITE setModelContext NOTIFY
                   modelContextChanged)
    Q_PROPERTY(PhaseTimerStore* phaseTimerStore READ phaseTimerStore WRITE setPhaseTimerStore NOTIFY
                   phaseTimerStoreChanged)
    Q_PROPERTY(bool isAutoAdvancingRecoveryParticipant READ isAutoAdvancingRecoveryParticipant
                   NOTIFY isAutoAdvancingRecoveryParticipantChanged)
public:
    explicit ReconciliationDriver(QObject* parent = nullptr);
    ~ReconciliationDriver() override;

    KorvixServiceInterface* korvixService() const { return m_service; }
    void setKorvixService(KorvixServiceInterface* service);
    ModelContext* modelContext() const { return m_context; }
    void setModelContext(ModelContext* context);
    PhaseTimerStore* phaseTimerStore() const { return m_timers; }
    void setPhaseTimerStore(PhaseTimerStore* timers);
    bool isAutoAdvancingRecoveryParticipant() const { return m_isAutoAdvancing; }
    // The wearer registrations under way whose participants a pass keeps meanwhile; the installed
    // shared ones unless set.
    void setWearerRegistrations(WearerRegistrations* registrations) {
        m_registrations = registrations;
    }
    // Whether a new status revision starts a pass by itself (the default). A screen that runs
    // the pass itself, with work of its own around it, turns this off.
    void setFollowsStatusRevisions(bool follows) { m_followsStatusRevisions = follows; }

    // Every participant in the store, in the store's order.
    QList<Participant*> allParticipants() const;
    // One reconciliation pass of a status against the store: match, update, create, delete,
    // save when anything changed, then sync the timers. Never suspends. Skipped, with the same
    // outcome, when the participant part of the status is the one the last pass took and
    // nothing it depends on has changed since (see `LastPass`).
    void reconcileParticipants(const KorvixStatusMessage& status);
    // The passes that walked the store (for tests and benchmarks).
    quint64 passCount() const { return m_passCount; }
    // On every change of the service's status revision: reconciles the service's status.
    void handleStatusRevisionChange();
    // Reconciles the status present now, syncs the timers and runs the auto-advance loop until
    // the driver goes away.
    QCoro::Task<> runRootTask();
    // Once a second: moves the first participant whose cooldown has run out to offboarding. A
    // participant whose move Korvix refused is tried again only after a pause that doubles from
    // 1 s to 30 s; the participants after it are advanced meanwhile.
    QCoro::Task<> runCooldownAutoAdvanceLoop();
    static constexpr std::chrono::milliseconds firstRefusalPause{1'000};
    static constexpr std::chrono::milliseconds longestRefusalPause{30'000};
    QCoro::Task<> autoAdvanceRecoveryParticipant(Participant* participant);
    // One above the highest queue position in `phase` (leaving out `excluding`); 1 when none.
    qint64 nextQueuePosition(Phase phase, const Participant* excluding) const;

signals:
    void korvixServiceChanged();
    void modelContextChanged();
    void phaseTimerStoreChanged();
    void isAutoAdvancingRecoveryParticipantChanged();
    // After a reconciliation pass or an advance changed the store's participants.
    void participantsChanged();

private:
    // The first participant, in the timers' order, whose cooldown has run out and that is not
    // pausing after a refused move.
    Participant* nextParticipantToAdvance(const QList<Participant*>& participants) const;
    void noteRefusedMove(const QUuid& participant);
    PhaseAcceptance phaseAcceptance() const;
    void syncTimers(const QList<Participant*>& participants);
    void moveLocallyToOffboarding(Participant* participant, qint64 queuePosition);
    QCoro::Task<> requestStatusRefresh();
    void setAutoAdvancing(bool isAdvancing);

    QPointer<KorvixServiceInterface> m_service;
    QPointer<ModelContext> m_context;
    QPointer<PhaseTimerStore> m_timers;
    // Participants whose move Korvix refused: when each may be tried again, and its last pause.
    struct RefusedMove {
        qint64 notBeforeMs = 0;
        std::chrono::milliseconds pause{0};
    };
    QHash<QUuid, RefusedMove> m_refusedMoves;
    // What the last pass took in: a pass over the same would change nothing. Its snapshots and
    // unclaimed devices are what the pass reads of the status; the revisions tell whether the
    // store or the registrations changed since. A pass that refused a host phase is never
    // repeated from here, since the refusal may have lifted meanwhile.
    struct LastPass {
        QList<KorvixParticipantSnapshot> snapshots;
        QSet<qint64> devicesWithoutSnapshot;
        const ModelContext* context = nullptr;
        const PhaseTimerStore* timers = nullptr;
        const WearerRegistrations* registrations = nullptr;
        quint64 storeRevision = 0;
        quint64 registrationsRevision = 0;
    };
    std::optional<LastPass> m_lastPass;
    quint64 m_passCount = 0;
    WearerRegistrations* m_registrations = nullptr;
    bool m_isAutoAdvancing = false;
    bool m_followsStatusRevisions = true;
    // Read by the root task after every suspension; set when the driver goes away.
    std::shared_ptr<bool> m_isGone = std::make_shared<bool>(false);
};
