#pragma once

#include "service/KorvixServiceInterface.h"
#include "service/WearerUpdate.h"
#include "store/Participant.h"
#include "store/WearerRegistrations.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

// A participant as the wearer of a device on Korvix: the first registration (which the
// reconciliation honours until Korvix shows the wearer), a resend of the wearer's details, and
// taking the wearer off the device. Each action takes the service it will use when it starts and
// never touches this object after its first suspension, so a screen may go away while it runs.
// Main thread only.
class WearerAssignment : public QObject {
    Q_OBJECT
public:
    explicit WearerAssignment(QObject* parent = nullptr);

    void setKorvixService(KorvixServiceInterface* service) { m_service = service; }
    // The registrations a first registration joins; none when not set.
    void setRegistrations(WearerRegistrations* registrations) { m_registrations = registrations; }

    // Registers the participant as the wearer of `update.deviceId`: the registration begins
    // before the update goes, so that a status listing the device without a wearer meanwhile
    // keeps the participant. A failed update leaves it for the resend. Without a service
    // nothing goes and the result is a failure.
    QCoro::Task<WearerUpdateResult> registerWearer(Participant* participant, WearerUpdate update);
    // Sends the wearer's details again; a failure without a service.
    QCoro::Task<WearerUpdateResult> resend(WearerUpdate update);
    // Takes the wearer off the device; false when Korvix did not, or without a service.
    QCoro::Task<bool> clear(qint64 deviceId);

private:
    static QCoro::Task<WearerUpdateResult> send(QPointer<KorvixServiceInterface> service,
                                                WearerUpdate update);

    QPointer<KorvixServiceInterface> m_service;
    WearerRegistrations* m_registrations = nullptr;
};
