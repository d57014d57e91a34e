#pragma once

#include "ui/ConnectionStateValue.h"
#include "protocol/KorvixStatusMessage.h"
#include "service/ZubKorvixService.h"
#include "store/ModelContext.h"
#include "store/ParticipantReconciliation.h"
#include "store/Phase.h"
#include "store/PhaseTimerStore.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class Participant;

// The root screen's logic, which runs whichever screen is shown: the mirror of Korvix's
// participants in the store, refreshed on every new status, and the once-a-second advance of a
// participant whose cooldown has run out to offboarding. Also publishes the connection state to
// the badge. Main thread only.
class ContentViewController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ZubKorvixService* korvixService READ korvixService WRITE setKorvixService NOTIFY
                   korvixServiceChanged)
    Q_PROPERTY(ModelContext* modelContext READ modelContext WRITE setModelContext NOTIFY
                   modelContextChanged)
    Q_PROPERTY(PhaseTimerStore* phaseTimerStore READ phaseTimerStore WRITE setPhaseTimerStore NOTIFY
                   phaseTimerStoreChanged)
    Q_PROPERTY(
        ConnectionStateValue connectionState READ connectionState NOTIFY connectionStateChanged)
    Q_PROPERTY(bool isAutoAdvancingRecoveryParticipant READ isAutoAdvancingRecoveryParticipant
                   NOTIFY isAutoAdvancingRecoveryParticipantChanged)
    Q_PROPERTY(bool hasStartedRootTask READ hasStartedRootTask NOTIFY hasStartedRootTaskChanged)
public:
    // A phase move of a device's participant on Korvix; true when Korvix accepted it. Arguments:
    // device id, target phase, participant id, participant code as stored, name, queue position.
    using StageMove = std::function<QCoro::Task<bool>(
        qint64 deviceId, Phase phase, QString participantId, std::optional<QString> participantCode,
        QString participantName, std::optional<qint64> queuePosition)>;

    explicit ContentViewController(QObject* parent = nullptr);
    ~ContentViewController() override;

    ZubKorvixService* korvixService() const { return m_service; }
    void setKorvixService(ZubKorvixService* service);
    ModelContext* modelContext() const { return m_context; }
    void setModelContext(ModelContext* context);
    PhaseTimerStore* phaseTimerStore() const { return m_timers; }
    void setPhaseTimerStore(PhaseTimerStore* timers);
    ConnectionStateValue connectionState() const;
    bool isAutoAdvancingRecoveryParticipant() const { return m_isAutoAdvancing; }
    bool hasStartedRootTask() const { return m_rootTaskStarted; }

    // How a host phase is checked before it replaces a local one, and how a participant is moved
    // on Korvix: the service's `shouldAcceptKorvixPhase` and `moveStage` unless replaced here
    // (tests replace them to hold a move at a chosen point).
    void setPhaseAcceptance(PhaseAcceptance acceptance) {
        m_phaseAcceptance = std::move(acceptance);
    }
    void setStageMove(StageMove move) { m_stageMove = std::move(move); }

    // Starts the root task once (later calls do nothing); it ends when the controller goes away.
    Q_INVOKABLE void startRootTask();

    // Every participant in the store, in the store's order.
    QList<Participant*> allParticipants() const;
    // One reconciliation pass of a status against the store: match, update, create, delete,
    // save when anything changed, then sync the timers. Never suspends.
    void reconcileParticipants(const KorvixStatusMessage& status);
    // On every change of the service's status revision.
    void handleStatusRevisionChange();
    // Reconciles the status present now, syncs the timers and runs the auto-advance loop.
    QCoro::Task<> runRootTask();
    // Once a second: moves the first participant whose cooldown has run out to offboarding.
    QCoro::Task<> runCooldownAutoAdvanceLoop();
    QCoro::Task<> autoAdvanceRecoveryParticipant(Participant* participant);
    // One above the highest queue position in `phase` (leaving out `excluding`); 1 when none.
    qint64 nextQueuePosition(Phase phase, const Participant* excluding) const;

signals:
    void korvixServiceChanged();
    void modelContextChanged();
    void phaseTimerStoreChanged();
    void connectionStateChanged();
    void isAutoAdvancingRecoveryParticipantChanged();
    void hasStartedRootTaskChanged();

private:
    PhaseAcceptance phaseAcceptance() const;
    QCoro::Task<bool> moveStage(qint64 deviceId, QString participantId,
                                std::optional<QString> participantCode, QString participantName,
                                qint64 queuePosition);
    void syncTimers(const QList<Participant*>& participants);
    void moveLocallyToOffboarding(Participant* participant, qint64 queuePosition);
    QCoro::Task<> requestStatusRefresh();
    void setAutoAdvancing(bool isAdvancing);

    QPointer<ZubKorvixService> m_service;
    QPointer<ModelContext> m_context;
    QPointer<PhaseTimerStore> m_timers;
    PhaseAcceptance m_phaseAcceptance;
    StageMove m_stageMove;
    bool m_isAutoAdvancing = false;
    bool m_rootTaskStarted = false;
    // Read by the root task after every suspension; set when the controller goes away.
    std::shared_ptr<bool> m_isGone = std::make_shared<bool>(false);
};
