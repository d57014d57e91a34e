/*
 * Keeps each live drag in m_gestures under a number that only grows, and keeps m_byLastMove as
 * their order of last move. The last entry is the gesture the board shows. Every change first
 * takes the shown participant and point, changes the two containers together, then calls announce
 * with the old values, so signals fire only for a real change. A drop turns a live gesture into a
 * lane through queueRules::dropPhase. Cancelling removes gestures by a test, for when a card
 * leaves its lane or its participant goes.
 */
#include "queue/CardDrags.h"

#include "queue/QueueRules.h"

#include <algorithm>

int CardDrags::begin(const Participant& participant, QPointF location) {
    const std::optional<QUuid> shownBefore = shownParticipantId();
    const std::optional<QPointF> locationBefore = shownLocation();
    // Only one gesture per card stays live. The earlier one's number is forgotten, so a late move
    // or drop of it does nothing.
    if (const std::optional<int> earlier = gestureOf(participant.id())) {
        m_gestures.erase(*earlier);
        m_byLastMove.removeOne(*earlier);
    }
    // Numbers start at 1 and are never reused, so 0 is never returned and an ended number can
    // never reach a newer gesture.
    const int number = ++m_lastNumber;
    m_gestures[number] = Gesture{participant.id(), participant.phase(), location};
    m_byLastMove.append(number);
    announce(shownBefore, locationBefore);
    return number;
}

void CardDrags::move(int gesture, QPointF location) {
    const auto found = m_gestures.find(gesture);
    if (found == m_gestures.end()) {
        return;
    }
    const std::optional<QUuid> shownBefore = shownParticipantId();
    const std::optional<QPointF> locationBefore = shownLocation();
    found->second.location = location;
    m_byLastMove.removeOne(gesture);
    m_byLastMove.append(gesture);
    announce(shownBefore, locationBefore);
}

std::optional<CardDrags::Drop> CardDrags::drop(int gesture, QPointF location, qreal boardHeight,
                                               const QList<Participant*>& participants) {
    const auto found = m_gestures.find(gesture);
    if (found == m_gestures.end()) {
        return std::nullopt;
    }
    const std::optional<QUuid> shownBefore = shownParticipantId();
    const std::optional<QPointF> locationBefore = shownLocation();
    // Copied before erase, which would invalidate `found`.
    const Gesture ended = found->second;
    m_gestures.erase(found);
    m_byLastMove.removeOne(gesture);
    // Announced before the checks below, so the card comes back and the preview goes even when the
    // drop moves nothing.
    announce(shownBefore, locationBefore);

    const auto participant = std::ranges::find_if(participants, [&ended](const Participant* each) {
        return each->id() == ended.participantId;
    });
    // A participant that is missing, deleted or now in another lane gets no drop.
    if (participant == participants.cend() || (*participant)->isDeleted() ||
        (*participant)->phase() != ended.lane) {
        return std::nullopt;
    }
    // A point in no lane gives none, which also ends the gesture with no move.
    if (const std::optional<Phase> to = queueRules::dropPhase(location.y(), boardHeight)) {
        return Drop{*participant, *to};
    }
    return std::nullopt;
}

template <typename Predicate>
void CardDrags::cancelWhere(Predicate isStale) {
    const std::optional<QUuid> shownBefore = shownParticipantId();
    const std::optional<QPointF> locationBefore = shownLocation();
    for (auto each = m_gestures.begin(); each != m_gestures.end();) {
        if (isStale(each->second)) {
            m_byLastMove.removeOne(each->first);
            // erase returns the next iterator, so removing does not skip or break the loop.
            each = m_gestures.erase(each);
        } else {
            ++each;
        }
    }
    // One announce after all removals, so calling off several gestures fires each signal at most
    // once.
    announce(shownBefore, locationBefore);
}

void CardDrags::cancelOf(const QUuid& participantId) {
    cancelWhere([&participantId](const Gesture& gesture) {
        return gesture.participantId == participantId;
    });
}

void CardDrags::cancelThoseThatLeftTheirLane(const QList<Participant*>& participants) {
    cancelWhere([&participants](const Gesture& gesture) {
        const auto found = std::ranges::find_if(participants, [&gesture](const Participant* each) {
            return each->id() == gesture.participantId;
        });
        // A participant no longer in the list counts as having left its lane.
        return found == participants.cend() || (*found)->phase() != gesture.lane;
    });
}

void CardDrags::cancelAll() {
    cancelWhere([](const Gesture&) { return true; });
}

std::optional<int> CardDrags::gestureOf(const QUuid& participantId) const {
    for (const auto& [number, gesture] : m_gestures) {
        if (gesture.participantId == participantId) {
            return number;
        }
    }
    return std::nullopt;
}

std::optional<QUuid> CardDrags::shownParticipantId() const {
    if (m_byLastMove.isEmpty()) {
        return std::nullopt;
    }
    // m_byLastMove holds only live numbers, so at() finds the gesture.
    return m_gestures.at(m_byLastMove.last()).participantId;
}

std::optional<QPointF> CardDrags::shownLocation() const {
    if (m_byLastMove.isEmpty()) {
        return std::nullopt;
    }
    return m_gestures.at(m_byLastMove.last()).location;
}

void CardDrags::announce(const std::optional<QUuid>& shownBefore,
                         const std::optional<QPointF>& locationBefore) {
    // For example, moving the shown card fires only locationChanged. Showing another card at the
    // same point fires only shownChanged.
    if (shownParticipantId() != shownBefore ||
        shownLocation().has_value() != locationBefore.has_value()) {
        emit shownChanged();
    }
    if (shownLocation() != locationBefore) {
        emit locationChanged();
    }
}
