/*
 * Passes wearer registrations, resends and removals to Korvix. The public calls either build their
 * task through the static `send` or, in `clear`, copy the service before awaiting, so each task
 * holds its own guarded service pointer and needs nothing of this object.
 */
#include "workflows/WearerAssignment.h"

WearerAssignment::WearerAssignment(QObject* parent) : QObject(parent) {}

QCoro::Task<WearerUpdateResult> WearerAssignment::registerWearer(Participant* participant,
                                                                 WearerUpdate update) {
    // The registration starts synchronously, before the update task exists, so it is in place even
    // when the update then fails.
    if (m_registrations && participant) {
        m_registrations->begin(participant, update.deviceId);
    }
    return send(m_service, std::move(update));
}

QCoro::Task<WearerUpdateResult> WearerAssignment::resend(WearerUpdate update) {
    return send(m_service, std::move(update));
}

QCoro::Task<bool> WearerAssignment::clear(qint64 deviceId) {
    const QPointer<KorvixServiceInterface> service = m_service;
    // Not `service && co_await …`: g++ 12 evaluates an awaited right operand of && regardless.
    if (!service) {
        co_return false;
    }
    const bool cleared = co_await service->clearWearer(deviceId);
    co_return cleared;
}

QCoro::Task<WearerUpdateResult> WearerAssignment::send(QPointer<KorvixServiceInterface> service,
                                                       WearerUpdate update) {
    WearerUpdateResult result;
    if (service) {
        result = co_await service->updateWearer(std::move(update));
    }
    co_return result;
}
