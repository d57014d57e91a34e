/*
 * Turns participant data and board geometry into the queue board's decisions: which of five bands
 * a drop falls in, each lane's filtered and sorted contents, the next free queue position, and the
 * texts of the lane buttons and the cooldown countdown, each picked from its flags in a fixed
 * order.
 */
#include "queue/QueueRules.h"

#include "store/Participant.h"

#include <QCollator>
#include <algorithm>
#include <cmath>
#include <limits>

namespace queueRules {

std::optional<Phase> dropPhase(double y, double height) {
    if (std::isnan(y) || std::isnan(height) || height <= 0 || y < 0 || y > height) {
        return std::nullopt;
    }
    // Scales y into five equal bands and drops the fraction: y 250 on a board 500 high gives 2.5,
    // so band 2, the third phase; y equal to the height gives 5, which the clamp turns into 4.
    const double band = std::trunc(y / height * 5);
    const auto index = static_cast<std::size_t>(std::min(band, 4.0));
    return phase::allCases.at(index);
}

bool comesBefore(const Participant& a, const Participant& b) {
    constexpr qint64 last = std::numeric_limits<qint64>::max();
    // A missing position reads as the largest qint64, so it sorts after every stored one; equal
    // positions fall through to the name.
    const qint64 pa = a.queuePosition().value_or(last);
    const qint64 pb = b.queuePosition().value_or(last);
    if (pa != pb) {
        return pa < pb;
    }
    // The current locale's order, ignoring case; a collator is costly to make, so one per thread.
    thread_local QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a.name(), b.name()) < 0;
}

QList<Participant*> participantsIn(Phase phase, const QList<Participant*>& participants) {
    QList<Participant*> lane;
    for (Participant* participant : participants) {
        if (participant->phase() == phase) {
            lane.append(participant);
        }
    }
    // Stable, so participants equal in both position and name keep the order they had in the input
    // list.
    std::stable_sort(lane.begin(), lane.end(), [](const Participant* a, const Participant* b) {
        return comesBefore(*a, *b);
    });
    return lane;
}

qint64 nextQueuePosition(Phase phase, const Participant* moving,
                         const QList<Participant*>& participants) {
    // Starting at 0 makes the result 1 when no other participant in the phase holds a position;
    // others at 3 and 7 give 8.
    qint64 highest = 0;
    for (const Participant* participant : participants) {
        if ((moving && participant->id() == moving->id()) || participant->phase() != phase) {
            continue;
        }
        if (const auto position = participant->queuePosition()) {
            highest = std::max(highest, *position);
        }
    }
    return highest + 1;
}

ButtonContent presentingButtonContent(bool isPresenting, bool isPresented) {
    if (isPresenting) {
        return {QStringLiteral("timer"), QStringLiteral("Presenting...")};
    }
    if (isPresented) {
        return {QStringLiteral("checkmark"), QStringLiteral("Presented")};
    }
    return {QStringLiteral("play.fill"), QStringLiteral("Start presenting")};
}

ButtonContent restingButtonContent(bool isStarting, bool isResting) {
    if (isStarting) {
        return {QStringLiteral("timer"), QStringLiteral("Starting...")};
    }
    if (isResting) {
        return {QStringLiteral("checkmark"), QStringLiteral("Resting...")};
    }
    return {QStringLiteral("play.fill"), QStringLiteral("Start resting")};
}

QString cooldownCountdownText(std::optional<qint64> remainingSeconds) {
    if (!remainingSeconds) {
        return QStringLiteral("(timer not started)");
    }
    // A negative remainder shows as zero; 125 seconds gives "(2:05 remaining)", with the seconds
    // padded to two digits.
    const qint64 seconds = std::max<qint64>(*remainingSeconds, 0);
    return QStringLiteral("(%1:%2 remaining)")
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString laneTitle(Phase phase) {
    return phase::title(phase);
}

} // namespace queueRules
