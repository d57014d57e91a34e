/*
 * Hands each replaced service to the reconciliation driver, forwards its connection-state signal
 * and starts the driver's root task at most once.
 */
#include "app/ContentViewController.h"

ContentViewController::ContentViewController(QObject* parent) : ScreenController(parent) {}

void ContentViewController::korvixServiceReplaced() {
    m_driver.setKorvixService(m_service);
    if (m_service) {
        connect(m_service, &KorvixServiceInterface::connectionStateChanged, this,
                &ContentViewController::connectionStateChanged);
    }
    // Emitted even when there is no service, so the badge rereads and falls back to the default
    // state.
    emit connectionStateChanged();
}

ConnectionStateValue ContentViewController::connectionState() const {
    return m_service ? ConnectionStateValue(m_service->connectionState()) : ConnectionStateValue();
}

void ContentViewController::startRootTask() {
    // Later calls return here, so the driver never runs two root tasks.
    if (m_rootTaskStarted) {
        return;
    }
    m_rootTaskStarted = true;
    emit hasStartedRootTaskChanged();
    m_driver.runRootTask();
}
