/*
 * Keeps the instant each participant's two-minute timer ends, per timed phase, and works out order
 * and expiry from those instants. Phase moves and Korvix's status start or clear timers. Each
 * start also writes the participant's phaseEnteredAtMs, which syncTimers reads to rebuild missing
 * entries from the records. Every change to the map emits endTimesByPhaseAndParticipantChanged.
 * Readers take the participant list on each call, so ids in the map that no listed participant in
 * the phase carries are ignored.
 */
#include "store/PhaseTimerStore.h"

#include "platform/Clock.h"
#include "store/Participant.h"

#include <QCollator>
#include <algorithm>
#include <limits>

namespace {

// Only anticipation and cooldown run a timer; startTimer gives other phases a zero-length entry.
bool isTimed(Phase phase) {
    return phase == Phase::anticipation || phase == Phase::cooldown;
}

QList<Participant*> participantsIn(Phase phase, const QList<Participant*>& participants) {
    QList<Participant*> in;
    for (Participant* participant : participants) {
        if (participant->phase() == phase) {
            in.append(participant);
        }
    }
    return in;
}

} // namespace

PhaseTimerStore::PhaseTimerStore(Clock* clock, QObject* parent) : QObject(parent), m_clock(clock) {}

qint64 PhaseTimerStore::nowMs() const {
    return (m_clock != nullptr ? m_clock : Clock::shared())->nowMs();
}

void PhaseTimerStore::setEndTimesByPhaseAndParticipant(const EndTimes& endTimes) {
    if (m_endTimes == endTimes) {
        return;
    }
    m_endTimes = endTimes;
    emit endTimesByPhaseAndParticipantChanged();
}

void PhaseTimerStore::startTimer(Participant* participant, Phase phase, qint64 startedAtMs,
                                 bool replacingExisting) {
    auto& inner = m_endTimes[phase];
    // The entered instant is written on every call, also when replacingExisting is false and an
    // existing end time is kept.
    participant->setPhaseEnteredAtMs(startedAtMs);
    if (replacingExisting || !inner.contains(participant->id())) {
        // Only the two timed phases have a length; others keep the start as their end.
        inner.insert(participant->id(), startedAtMs + (isTimed(phase) ? timerDurationMs : 0));
    }
    emit endTimesByPhaseAndParticipantChanged();
}

void PhaseTimerStore::clearTimer(Participant* participant, Phase phase) {
    auto it = m_endTimes.find(phase);
    if (it != m_endTimes.end()) {
        it->remove(participant->id());
        emit endTimesByPhaseAndParticipantChanged();
    }
    // The entered instant is dropped only when the participant has left `phase`; clearing its
    // current phase keeps it for syncTimers to restart from.
    if (participant->phase() != phase) {
        participant->setPhaseEnteredAtMs(std::nullopt);
    }
}

void PhaseTimerStore::handlePhaseChange(Participant* participant, Phase from, Phase to) {
    if (from == to) {
        return;
    }
    if (to == Phase::anticipation) {
        startTimer(participant, Phase::anticipation, nowMs(), true);
    }
    if (from == Phase::anticipation) {
        clearTimer(participant, Phase::anticipation);
    }
    // Entering cooldown stops here, and no end time is stored (`from` cannot be cooldown, since
    // from differs from to). syncTimers or applyKorvixTimer add the entry from the recovery start.
    if (to == Phase::cooldown) {
        // The cooldown timer starts with the recovery timer, not with the move.
        participant->setPhaseEnteredAtMs(participant->recoveryTimerStartedAtMs());
        return;
    }
    if (from == Phase::cooldown) {
        clearTimer(participant, Phase::cooldown);
    }
}

void PhaseTimerStore::applyKorvixTimer(Participant* participant, Phase phase,
                                       std::optional<qint64> startedAtMs) {
    switch (phase) {
    case Phase::cooldown:
        // Without a recovery start there is nothing to time from, so any existing cooldown entry
        // is left as it is.
        if (const auto recoveryStart = participant->recoveryTimerStartedAtMs()) {
            startTimer(participant, Phase::cooldown, *recoveryStart, true);
        }
        return;
    case Phase::anticipation: {
        // Korvix's start wins, then the stored entered instant, then now; with no Korvix start and
        // an entered instant of 5,000 ms, the timer ends at 125,000 ms.
        const qint64 start =
            startedAtMs.value_or(participant->phaseEnteredAtMs().value_or(nowMs()));
        startTimer(participant, Phase::anticipation, start, true);
        return;
    }
    // For a participant in one of these phases, clearTimer also drops its entered instant, as it
    // is in neither timed phase.
    case Phase::onboarding:
    case Phase::presentation:
    case Phase::offboarding:
        clearTimer(participant, Phase::anticipation);
        clearTimer(participant, Phase::cooldown);
        return;
    }
}

void PhaseTimerStore::moveTimers(const QUuid& from, const QUuid& to) {
    if (from == to) {
        return;
    }
    for (Phase phase : phase::allCases) {
        auto it = m_endTimes.find(phase);
        if (it == m_endTimes.end() || !it->contains(from)) {
            continue;
        }
        // An end time already stored under the new id wins over the old one; the old key is
        // removed either way.
        const qint64 endMs = it->value(to, it->value(from));
        it->remove(from);
        it->insert(to, endMs);
        emit endTimesByPhaseAndParticipantChanged();
    }
}

void PhaseTimerStore::syncTimers(Phase phase, const QList<Participant*>& participants) {
    const QList<Participant*> in = participantsIn(phase, participants);
    // This is a copy: `kept` later replaces the phase's map whole, so ids of participants that
    // left the phase or the list are dropped.
    const QMap<QUuid, qint64> previous = m_endTimes.value(phase);
    QMap<QUuid, qint64> kept;
    for (Participant* participant : in) {
        const auto it = previous.constFind(participant->id());
        if (it != previous.constEnd()) {
            kept.insert(it.key(), it.value());
        }
    }
    // Missing entries start from the record. Anticipation starts from its entered instant, or from
    // now, which is then stored. Cooldown starts from the recovery start, which also overwrites
    // the entered instant; without a recovery start there is no entry.
    for (Participant* participant : in) {
        if (kept.contains(participant->id())) {
            continue;
        }
        if (phase == Phase::anticipation) {
            const qint64 start = participant->phaseEnteredAtMs().value_or(nowMs());
            participant->setPhaseEnteredAtMs(start);
            kept.insert(participant->id(), start + timerDurationMs);
        } else if (phase == Phase::cooldown) {
            const auto recoveryStart = participant->recoveryTimerStartedAtMs();
            participant->setPhaseEnteredAtMs(recoveryStart);
            if (recoveryStart) {
                kept.insert(participant->id(), *recoveryStart + timerDurationMs);
            }
        }
    }
    m_endTimes.insert(phase, kept);
    emit endTimesByPhaseAndParticipantChanged();
}

QList<PhaseTimerStore::TimerEntry>
PhaseTimerStore::timerEntries(Phase phase, const QList<Participant*>& participants) const {
    const QMap<QUuid, qint64> endTimes = m_endTimes.value(phase);
    QList<TimerEntry> entries;
    for (Participant* participant : participantsIn(phase, participants)) {
        const auto it = endTimes.constFind(participant->id());
        if (it != endTimes.constEnd()) {
            entries.append({participant, it.value()});
        }
    }
    // Ties on end time go by queue position, where having none sorts after every set position,
    // then by name compared case-insensitively; stable_sort keeps list order for full ties.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto position = [](const Participant* p) {
        return p->queuePosition().value_or(std::numeric_limits<qint64>::max());
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const TimerEntry& a, const TimerEntry& b) {
        if (a.endMs != b.endMs) {
            return a.endMs < b.endMs;
        }
        if (position(a.participant) != position(b.participant)) {
            return position(a.participant) < position(b.participant);
        }
        return collator.compare(a.participant->name(), b.participant->name()) < 0;
    });
    return entries;
}

Participant* PhaseTimerStore::firstExpiredParticipant(Phase phase,
                                                      const QList<Participant*>& participants,
                                                      std::optional<qint64> nowMs) const {
    const qint64 reference = nowMs.value_or(this->nowMs());
    for (const TimerEntry& entry : timerEntries(phase, participants)) {
        if (entry.endMs <= reference) {
            return entry.participant;
        }
    }
    return nullptr;
}

std::optional<qint64> PhaseTimerStore::remainingSeconds(Phase phase,
                                                        const QList<Participant*>& participants,
                                                        qint64 nowMs) const {
    const QList<TimerEntry> entries = timerEntries(phase, participants);
    if (entries.isEmpty()) {
        return std::nullopt;
    }
    // For example, 1,500 ms left gives 2 seconds, 1 ms gives 1, and 0 or less gives 0.
    const qint64 remainingMs = entries.first().endMs - nowMs;
    // Rounded up to whole seconds; a timer that has ended shows 0.
    return remainingMs <= 0 ? 0 : (remainingMs + 999) / 1000;
}
