/*
 * Keeps a list of participant and device registrations, each guarded by a QPointer so that a
 * destroyed participant reads as null, and raises a revision counter on every begin and on every
 * removal.
 */
#include "store/WearerRegistrations.h"

#include "store/Participant.h"

#include <algorithm>

void WearerRegistrations::begin(Participant* participant, qint64 deviceId) {
    if (participant == nullptr) {
        return;
    }
    // Ending first keeps at most one registration per participant; that end may already raise the
    // revision, so replacing a registration raises it twice.
    end(participant);
    m_registrations.append({participant, deviceId});
    ++m_revision;
}

void WearerRegistrations::end(const Participant* participant) {
    // The same pass also sweeps out entries whose participant has been destroyed.
    if (m_registrations.removeIf([participant](const Registration& registration) {
            return !registration.participant || registration.participant == participant;
        }) > 0) {
        ++m_revision;
    }
}

bool WearerRegistrations::isPending(const Participant* participant, qint64 deviceId) const {
    return participant != nullptr &&
           std::any_of(m_registrations.cbegin(), m_registrations.cend(),
                       [&](const Registration& registration) {
                           return registration.participant == participant &&
                                  registration.deviceId == deviceId;
                       });
}

bool WearerRegistrations::isEmpty() const {
    return std::none_of(
        m_registrations.cbegin(), m_registrations.cend(),
        [](const Registration& registration) { return !registration.participant.isNull(); });
}
