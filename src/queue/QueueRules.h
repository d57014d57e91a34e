#pragma once

#include "store/Phase.h"

#include <QList>
#include <QString>
#include <optional>

class Participant;

// The plain rules of the queue board: which lane a drop lands in, the order of a lane, the next
// queue position, and the texts of the lane buttons and the cooldown countdown. Pure functions.
namespace queueRules {

// The lane under a drop at `y` on a board `height` high: five equal bands from the top in phase
// order, the bottom edge itself still offboarding. None above or below the board, for a board of
// no height, or when either value is not a number.
std::optional<Phase> dropPhase(double y, double height);

// Lane order: queue position ascending (none last), then name, case-insensitively in the
// current locale.
bool comesBefore(const Participant& a, const Participant& b);
// The participants of `participants` in `phase` (a stored phase that names none counts as
// onboarding), in lane order.
QList<Participant*> participantsIn(Phase phase, const QList<Participant*>& participants);

// One above the highest queue position of the others in `phase` (not `moving` itself); 1 when
// none of them holds one.
qint64 nextQueuePosition(Phase phase, const Participant* moving,
                         const QList<Participant*>& participants);

// A lane button's face: the symbol and the text.
struct ButtonContent {
    QString symbol;
    QString text;
    bool operator==(const ButtonContent&) const = default;
};
ButtonContent presentingButtonContent(bool isPresenting, bool isPresented);
ButtonContent restingButtonContent(bool isStarting, bool isResting);

// "(m:ss remaining)" for whole seconds left (never below 0), or "(timer not started)" for none.
QString cooldownCountdownText(std::optional<qint64> remainingSeconds);

// The lane's title: "Onboarding phase", "Anticipation phase", "Active phase", ...
QString laneTitle(Phase phase);

} // namespace queueRules
