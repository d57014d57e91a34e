/*
 * Turns the phase timer store's remaining seconds into the texts and colour shown by the Timers
 * rows and the anticipation countdown. Both setters call start, which waits until a model context
 * and a timer store are both set. It then syncs the timers, records a signature of the
 * participants and starts a one-second ticker. Each later tick re-syncs only when that signature
 * has changed, and always emits ticked, which every text property uses as its notify signal. The
 * store's own change signal is relayed as ticked too, so the rows also redraw between ticks.
 */
#include "settings/TimersSettings.h"

#include "platform/Clock.h"
#include "store/ModelContext.h"
#include "store/Participant.h"
#include "store/PhaseTimerStore.h"

#include <QStringList>

namespace phaseTimerTexts {

// Minutes are not capped at 59 and seconds are zero-padded: 125 gives "2:05", 3725 gives "62:05".
QString formatted(qint64 seconds) {
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString rowText(std::optional<qint64> remainingSeconds, bool hasParticipantInPhase) {
    if (remainingSeconds) {
        return formatted(*remainingSeconds);
    }
    // Without a time left, the text tells a phase nobody is in apart from one whose timer has not
    // begun.
    return hasParticipantInPhase ? QStringLiteral("Timer not started")
                                 : QStringLiteral("No participant in this phase");
}

QString countdownText(std::optional<qint64> remainingSeconds) {
    return remainingSeconds ? formatted(*remainingSeconds) : QStringLiteral("No timer");
}

QString countdownColour(std::optional<qint64> remainingSeconds) {
    if (!remainingSeconds) {
        return QStringLiteral("secondary");
    }
    // Ten seconds left is already red: 11 gives "blue", 10 gives "red".
    return *remainingSeconds > 10 ? QStringLiteral("blue") : QStringLiteral("red");
}

QString participantSignature(const QList<Participant*>& participants) {
    QStringList pieces;
    for (const Participant* participant : participants) {
        // Each piece pairs a participant with its phase, so adding, removing or moving anyone
        // between phases changes the joined string that tick compares.
        pieces << participant->id().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('-') +
                      participant->currentPhase();
    }
    return pieces.join(QLatin1Char('|'));
}

} // namespace phaseTimerTexts

TimersSettings::TimersSettings(QObject* parent) : QObject(parent) {
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &TimersSettings::tick);
}

ModelContext* TimersSettings::modelContext() const {
    return m_context;
}

void TimersSettings::setModelContext(ModelContext* context) {
    m_context = context;
    start();
}

PhaseTimerStore* TimersSettings::phaseTimerStore() const {
    return m_timers;
}

void TimersSettings::setPhaseTimerStore(PhaseTimerStore* timers) {
    if (m_timers) {
        // Drops every connection from the previous store to this object, so a replaced store no
        // longer triggers redraws.
        disconnect(m_timers, nullptr, this, nullptr);
    }
    m_timers = timers;
    if (m_timers) {
        connect(m_timers, &PhaseTimerStore::endTimesByPhaseAndParticipantChanged, this,
                &TimersSettings::ticked);
    }
    start();
}

void TimersSettings::start() {
    // Runs at most once, because m_signature is set only here; later calls, including from a
    // setter replacing the context or store, return early.
    if (!m_context || !m_timers || m_signature) {
        return;
    }
    // The screen's first showing syncs the timers; later ticks only when participants change.
    m_signature = phaseTimerTexts::participantSignature(participants());
    syncPhaseTimers();
    m_ticker.start();
    emit ticked();
}

QList<Participant*> TimersSettings::participants() const {
    return m_context ? m_context->fetchAll<Participant>() : QList<Participant*>{};
}

void TimersSettings::syncPhaseTimers() {
    if (!m_timers) {
        return;
    }
    const QList<Participant*> all = participants();
    m_timers->syncTimers(Phase::anticipation, all);
    m_timers->syncTimers(Phase::cooldown, all);
}

void TimersSettings::tick() {
    const QString signature = phaseTimerTexts::participantSignature(participants());
    // Without a signature start has not run yet, so a tick never syncs before that first full
    // sync.
    if (m_signature && signature != *m_signature) {
        m_signature = signature;
        syncPhaseTimers();
    }
    emit ticked();
}

std::optional<qint64> TimersSettings::remaining(Phase phase) const {
    if (!m_timers) {
        return std::nullopt;
    }
    // Asks the store with the current participants and the shared clock's time in milliseconds;
    // without a store there is no time to show.
    return m_timers->remainingSeconds(phase, participants(), Clock::shared()->nowMs());
}

QString TimersSettings::rowText(Phase phase) const {
    const QList<Participant*> all = participants();
    // Reads each participant's phase, so the row can say whether anyone is in it when no time is
    // available.
    const bool inPhase = std::any_of(all.begin(), all.end(),
                                     [phase](Participant* p) { return p->phase() == phase; });
    return phaseTimerTexts::rowText(remaining(phase), inPhase);
}

bool TimersSettings::canOpenAnticipationTimer() const {
    return remaining(Phase::anticipation).has_value();
}

QString TimersSettings::countdownText() const {
    return phaseTimerTexts::countdownText(remaining(Phase::anticipation));
}

QString TimersSettings::countdownColour() const {
    return phaseTimerTexts::countdownColour(remaining(Phase::anticipation));
}
