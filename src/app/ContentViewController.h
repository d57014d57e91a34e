#pragma once

#include "participants/ConnectionStateValue.h"
#include "participants/ReconciliationDriver.h"
#include "service/KorvixServiceInterface.h"
#include "store/ModelContext.h"
#include "store/PhaseTimerStore.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The root screen's logic, which runs whichever screen is shown: the reconciliation driver that
// mirrors Korvix's participants in the store on every new status and advances a participant whose
// cooldown has run out to offboarding, started with the root task once the screen is first
// shown; and the connection state for the badge. Main thread only.
class ContentViewController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(KorvixServiceInterface* korvixService READ korvixService WRITE setKorvixService
                   NOTIFY korvixServiceChanged)
    Q_PROPERTY(ModelContext* modelContext READ modelContext WRITE setModelContext NOTIFY
                   modelContextChanged)
    Q_PROPERTY(PhaseTimerStore* phaseTimerStore READ phaseTimerStore WRITE setPhaseTimerStore NOTIFY
                   phaseTimerStoreChanged)
    Q_PROPERTY(ReconciliationDriver* reconciliationDriver READ reconciliationDriver CONSTANT)
    Q_PROPERTY(
        ConnectionStateValue connectionState READ connectionState NOTIFY connectionStateChanged)
    Q_PROPERTY(bool hasStartedRootTask READ hasStartedRootTask NOTIFY hasStartedRootTaskChanged)
public:
    explicit ContentViewController(QObject* parent = nullptr);

    KorvixServiceInterface* korvixService() const { return m_service; }
    void setKorvixService(KorvixServiceInterface* service);
    ModelContext* modelContext() const { return m_driver.modelContext(); }
    void setModelContext(ModelContext* context) { m_driver.setModelContext(context); }
    PhaseTimerStore* phaseTimerStore() const { return m_driver.phaseTimerStore(); }
    void setPhaseTimerStore(PhaseTimerStore* timers) { m_driver.setPhaseTimerStore(timers); }
    ReconciliationDriver* reconciliationDriver() { return &m_driver; }
    ConnectionStateValue connectionState() const;
    bool hasStartedRootTask() const { return m_rootTaskStarted; }

    // Starts the root task once (later calls do nothing): the driver reconciles the status
    // present now and runs its auto-advance loop until the controller goes away.
    Q_INVOKABLE void startRootTask();

signals:
    void korvixServiceChanged();
    void modelContextChanged();
    void phaseTimerStoreChanged();
    void connectionStateChanged();
    void hasStartedRootTaskChanged();

private:
    QPointer<KorvixServiceInterface> m_service;
    ReconciliationDriver m_driver;
    bool m_rootTaskStarted = false;
};
