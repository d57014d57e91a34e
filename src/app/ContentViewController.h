#pragma once

#include "participants/ConnectionStateValue.h"
#include "participants/ReconciliationDriver.h"
#include "participants/ScreenController.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The root screen's logic, which runs whichever screen is shown: the reconciliation driver that
// mirrors Korvix's participants in the store on every new status and advances a participant whose
// cooldown has run out to offboarding, started with the root task once the screen is first
// shown; and the connection state for the badge. Main thread only.
class ContentViewController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ReconciliationDriver* reconciliationDriver READ reconciliationDriver CONSTANT)
    Q_PROPERTY(
        ConnectionStateValue connectionState READ connectionState NOTIFY connectionStateChanged)
    Q_PROPERTY(bool hasStartedRootTask READ hasStartedRootTask NOTIFY hasStartedRootTaskChanged)
public:
    explicit ContentViewController(QObject* parent = nullptr);

    ReconciliationDriver* reconciliationDriver() { return &m_driver; }
    ConnectionStateValue connectionState() const;
    bool hasStartedRootTask() const { return m_rootTaskStarted; }

    // Starts the root task once (later calls do nothing): the driver reconciles the status
    // present now and runs its auto-advance loop until the controller goes away.
    Q_INVOKABLE void startRootTask();

signals:
    void connectionStateChanged();
    void hasStartedRootTaskChanged();

private:
    void korvixServiceReplaced() override;
    void modelContextReplaced() override { m_driver.setModelContext(m_context); }
    void phaseTimerStoreReplaced() override { m_driver.setPhaseTimerStore(m_timers); }

    ReconciliationDriver m_driver;
    bool m_rootTaskStarted = false;
};
