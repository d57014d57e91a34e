#include "app/ContentViewController.h"

ContentViewController::ContentViewController(QObject* parent) : QObject(parent) {
    connect(&m_driver, &ReconciliationDriver::modelContextChanged, this,
            &ContentViewController::modelContextChanged);
    connect(&m_driver, &ReconciliationDriver::phaseTimerStoreChanged, this,
            &ContentViewController::phaseTimerStoreChanged);
}

void ContentViewController::setKorvixService(KorvixServiceInterface* service) {
    if (service == m_service) {
        return;
    }
    if (m_service) {
        disconnect(m_service, nullptr, this, nullptr);
    }
    m_service = service;
    m_driver.setKorvixService(service);
    if (service) {
        connect(service, &KorvixServiceInterface::connectionStateChanged, this,
                &ContentViewController::connectionStateChanged);
    }
    emit korvixServiceChanged();
    emit connectionStateChanged();
}

ConnectionStateValue ContentViewController::connectionState() const {
    return m_service ? ConnectionStateValue(m_service->connectionState()) : ConnectionStateValue();
}

void ContentViewController::startRootTask() {
    if (m_rootTaskStarted) {
        return;
    }
    m_rootTaskStarted = true;
    emit hasStartedRootTaskChanged();
    m_driver.runRootTask();
}
