#pragma once

#include "service/KorvixServiceInterface.h"
#include "store/ModelContext.h"
#include "store/Participant.h"
#include "store/PhaseTimerStore.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

// The recovery timer of a participant in cooldown: Korvix starts it, and the start it reports
// becomes the participant's and the cooldown timer's. `requestsChanged` follows the requests
// under way. A request runs to its end when this object has gone. Main thread only.
class RecoveryTimer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 durationSeconds = 120;

    enum class StartResult {
        // Korvix runs the timer; the participant and the cooldown timer have its start.
        started,
        // Korvix reported no running timer; nothing changed.
        notStarted,
        // Not asked: the participant is not in cooldown, has a recovery start already, has a
        // request under way or has no device.
        skipped,
    };

    explicit RecoveryTimer(QObject* parent = nullptr);

    void setKorvixService(KorvixServiceInterface* service) { m_service = service; }
    void setModelContext(ModelContext* context) { m_context = context; }
    void setPhaseTimerStore(PhaseTimerStore* timers) { m_timers = timers; }

    bool isRequesting(const QUuid& participantId) const {
        return m_requests.contains(participantId);
    }
    QCoro::Task<StartResult> start(Participant* participant);

signals:
    void requestsChanged();

private:
    static bool apply(const std::optional<KorvixTimerState>& answer, Participant* participant,
                      PhaseTimerStore* timers, ModelContext* context);

    QPointer<KorvixServiceInterface> m_service;
    QPointer<ModelContext> m_context;
    QPointer<PhaseTimerStore> m_timers;
    QSet<QUuid> m_requests;
};
