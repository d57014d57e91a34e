#pragma once

#include "queue/QueueLaneModel.h"
#include "store/PhaseTimerStore.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

// The countdown in the cooldown lane's title row: the earliest-ending recovery timer of the
// lane's participants, redrawn once a second on the shared Clock while it runs and the board is
// shown, so that nothing waits on the clock for a board that has nothing to count. `changed`
// follows every change of what it shows. Main thread only.
class CooldownCountdown : public QObject {
    Q_OBJECT
public:
    explicit CooldownCountdown(const QueueLaneModel* cooldownLane, QObject* parent = nullptr);

    void setPhaseTimerStore(PhaseTimerStore* timers) { m_timers = timers; }
    // Whether the board is shown: it ticks only then.
    void setTicks(bool ticks);

    bool isShown() const { return m_shown.isShown; }
    bool isRunning() const { return m_shown.isRunning; }
    QString text() const { return m_shown.text; }

    // Works the countdown out for the time now.
    void update();

signals:
    void changed();

private:
    struct Shown {
        bool isShown = false;
        bool isRunning = false;
        QString text;
        bool operator==(const Shown&) const = default;
    };

    void keepTicking();
    static QCoro::Task<> runTicks(QPointer<CooldownCountdown> self);

    QPointer<const QueueLaneModel> m_lane;
    QPointer<PhaseTimerStore> m_timers;
    Shown m_shown;
    bool m_ticks = false;
    bool m_isTicking = false;
};
