#pragma once

#include "store/Phase.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QUuid>
#include <optional>

class Clock;
class Participant;

// The running two-minute timers of the anticipation and cooldown phases: per phase, the instant
// (ms since 1970) each participant's timer ends, keyed by the participant's id. Kept in memory
// only and rebuilt from the participants' `phaseEnteredAtMs` and `recoveryTimerStartedAtMs` by
// `syncTimers`. Main thread only.
class PhaseTimerStore final : public QObject {
    Q_OBJECT
public:
    using EndTimes = QMap<Phase, QMap<QUuid, qint64>>;

    // A participant and the instant its timer ends.
    struct TimerEntry {
        Participant* participant = nullptr;
        qint64 endMs = 0;
    };

    static constexpr qint64 timerDurationMs = 120000;

    // `clock` tells "now"; nullptr means the shared clock.
    explicit PhaseTimerStore(Clock* clock = nullptr, QObject* parent = nullptr);

    EndTimes endTimesByPhaseAndParticipant() const { return m_endTimes; }
    // Announces a change only when the new value differs.
    void setEndTimesByPhaseAndParticipant(const EndTimes& endTimes);

    void startTimer(Participant* participant, Phase phase, qint64 startedAtMs,
                    bool replacingExisting);
    void clearTimer(Participant* participant, Phase phase);
    // After the participant's phase was changed from `from` to `to`.
    void handlePhaseChange(Participant* participant, Phase from, Phase to);
    // Sets a timer as Korvix's status implies it for a participant now in `phase`.
    void applyKorvixTimer(Participant* participant, Phase phase, std::optional<qint64> startedAtMs);
    // Carries the timers of a participant whose id changed.
    void moveTimers(const QUuid& from, const QUuid& to);
    // Keeps the timers of the participants in `phase` and starts missing ones from their stored
    // instants; drops all others.
    void syncTimers(Phase phase, const QList<Participant*>& participants);
    // The participants of `phase` that have a timer, by end time, queue position (none last),
    // then name (case-insensitive).
    QList<TimerEntry> timerEntries(Phase phase, const QList<Participant*>& participants) const;
    // The first participant whose timer ended at or before `nowMs` (or now).
    Participant* firstExpiredParticipant(Phase phase, const QList<Participant*>& participants,
                                         std::optional<qint64> nowMs = std::nullopt) const;
    // Whole seconds (rounded up, never negative) until the first timer of the phase ends; none
    // when the phase has no timer.
    std::optional<qint64> remainingSeconds(Phase phase, const QList<Participant*>& participants,
                                           qint64 nowMs) const;

signals:
    void endTimesByPhaseAndParticipantChanged();

private:
    qint64 nowMs() const;

    Clock* m_clock;
    EndTimes m_endTimes;
};
