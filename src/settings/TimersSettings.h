#pragma once

#include "store/ModelContext.h"
#include "store/Phase.h"
#include "store/PhaseTimerStore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class Participant;

namespace phaseTimerTexts {

// Whole seconds as "m:ss" (minutes not wrapped into hours).
QString formatted(qint64 seconds);
// A timer row: "No participant in this phase", "Timer not started", or the time left.
QString rowText(std::optional<qint64> remainingSeconds, bool hasParticipantInPhase);
// The anticipation countdown: "No timer" or the time left.
QString countdownText(std::optional<qint64> remainingSeconds);
// "secondary" without a timer, "blue" above 10 s, "red" at 10 s or less.
QString countdownColour(std::optional<qint64> remainingSeconds);
// The participants' ids (upper case) and stored phases, "<id>-<phase>" joined by "|".
QString participantSignature(const QList<Participant*>& participants);

} // namespace phaseTimerTexts

// The "Timers" section of the settings card and its full-screen anticipation countdown: the time
// left of the earliest cooldown and anticipation timers, redrawn every second. While the card is
// open it keeps the phase timers in line with the participants: once when it opens, then
// whenever a participant is added, removed or changes phase. It changes no timer of its own.
class TimersSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ModelContext* modelContext READ modelContext WRITE setModelContext)
    Q_PROPERTY(PhaseTimerStore* phaseTimerStore READ phaseTimerStore WRITE setPhaseTimerStore)
    // The two rows' titles: the phases' own.
    Q_PROPERTY(QString cooldownTitle READ cooldownTitle CONSTANT)
    Q_PROPERTY(QString anticipationTitle READ anticipationTitle CONSTANT)
    Q_PROPERTY(QString cooldownText READ cooldownText NOTIFY ticked)
    Q_PROPERTY(QString anticipationText READ anticipationText NOTIFY ticked)
    Q_PROPERTY(bool canOpenAnticipationTimer READ canOpenAnticipationTimer NOTIFY ticked)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY ticked)
    Q_PROPERTY(QString countdownColour READ countdownColour NOTIFY ticked)
    Q_PROPERTY(bool showAnticipationOverlay MEMBER m_showAnticipationOverlay NOTIFY
                   showAnticipationOverlayChanged)
public:
    explicit TimersSettings(QObject* parent = nullptr);

    ModelContext* modelContext() const;
    void setModelContext(ModelContext* context);
    PhaseTimerStore* phaseTimerStore() const;
    void setPhaseTimerStore(PhaseTimerStore* timers);

    static QString cooldownTitle() { return phase::title(Phase::cooldown); }
    static QString anticipationTitle() { return phase::title(Phase::anticipation); }
    QString cooldownText() const { return rowText(Phase::cooldown); }
    QString anticipationText() const { return rowText(Phase::anticipation); }
    bool canOpenAnticipationTimer() const;
    QString countdownText() const;
    QString countdownColour() const;
    bool showAnticipationOverlay() const { return m_showAnticipationOverlay; }

    // Once a second while the card is open: re-syncs the timers when the participants changed
    // since the last tick, then redraws.
    Q_INVOKABLE void tick();
    // Syncs the anticipation, then the cooldown timers with every participant.
    void syncPhaseTimers();

signals:
    void ticked();
    void showAnticipationOverlayChanged();

private:
    QString rowText(Phase phase) const;
    std::optional<qint64> remaining(Phase phase) const;
    QList<Participant*> participants() const;
    void start();

    QPointer<ModelContext> m_context;
    QPointer<PhaseTimerStore> m_timers;
    QTimer m_ticker;
    std::optional<QString> m_signature;
    bool m_showAnticipationOverlay = false;
};
