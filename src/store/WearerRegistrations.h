#pragma once

#include <QList>
#include <QPointer>
#include <QtGlobal>

class Participant;

// The wearer registrations this app has under way: a participant whose wearer update for a
// device has been sent and not yet seen in a status, or has failed and waits for its resend.
// While one is under way, the reconciliation keeps that participant although Korvix lists its
// device without a wearer; no longer than that. Kept for this run only (nothing is stored): after
// a restart, a participant that Korvix does not show is deleted as any other.
// Main thread only.
class WearerRegistrations {
public:
    // A wearer update of `participant` for `deviceId` is on its way (or failed and waits for its
    // resend); replaces any earlier registration of that participant.
    void begin(Participant* participant, qint64 deviceId);
    // The registration is over: Korvix shows the wearer, or the participant was discarded.
    void end(const Participant* participant);
    bool isPending(const Participant* participant, qint64 deviceId) const;
    bool isEmpty() const;
    // Goes up whenever a registration begins or ends.
    quint64 revision() const { return m_revision; }

    // The registrations of the whole run, as the app entry (or a test) installed them through
    // the shared objects; null when none are installed.
    static WearerRegistrations* installed() { return s_installed; }
    static void install(WearerRegistrations* registrations) { s_installed = registrations; }

private:
    struct Registration {
        QPointer<Participant> participant;
        qint64 deviceId = 0;
    };

    QList<Registration> m_registrations;
    quint64 m_revision = 0;
    inline static WearerRegistrations* s_installed = nullptr;
};
