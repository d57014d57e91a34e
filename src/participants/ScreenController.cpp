/*
 * Each setter stores the new object, cuts every connection the old one had to this controller,
 * runs the subclass hook and then announces the change. Setting the object already held does
 * nothing. `setSharedObjects` applies the service, then the context, then the timers.
 */
#include "participants/ScreenController.h"

#include "participants/SharedObjects.h"

ScreenController::ScreenController(QObject* parent) : QObject(parent) {}

void ScreenController::setKorvixService(KorvixServiceInterface* service) {
    if (m_service == service) {
        return;
    }
    if (m_service) {
        // Cutting the old object's connections before the hook means a hook that connects to the
        // new object never also hears the old one.
        disconnect(m_service, nullptr, this, nullptr);
    }
    m_service = service;
    korvixServiceReplaced();
    emit korvixServiceChanged();
}

void ScreenController::setModelContext(ModelContext* context) {
    if (m_context == context) {
        return;
    }
    if (m_context) {
        disconnect(m_context, nullptr, this, nullptr);
    }
    m_context = context;
    modelContextReplaced();
    emit modelContextChanged();
}

void ScreenController::setPhaseTimerStore(PhaseTimerStore* timers) {
    if (m_timers == timers) {
        return;
    }
    if (m_timers) {
        disconnect(m_timers, nullptr, this, nullptr);
    }
    m_timers = timers;
    phaseTimerStoreReplaced();
    emit phaseTimerStoreChanged();
}

void ScreenController::setSharedObjects(const SharedObjects& objects) {
    setKorvixService(objects.korvixService);
    setModelContext(objects.modelContext);
    setPhaseTimerStore(objects.phaseTimerStore);
}
