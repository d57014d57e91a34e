#pragma once

#include "store/Participant.h"
#include "store/Phase.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QUuid>
#include <map>
#include <optional>

// The drags of the queue board's cards. Each press-and-move on a card is a gesture of its own,
// known by a number, with its own last point: two fingers dragging two cards each drop where
// they are let go. A gesture is called off when its card leaves the lane it was picked up in (a
// status from Korvix, the end of the recovery timer, a refused move undone) or its participant
// goes: the card's cell in that lane is gone then, and with it the only handler that would have
// ended the gesture. Calling it off shows the card again, takes the preview away and keeps a
// late release, if one still comes, from dropping anything.
//
// The board shows one gesture, the one moved last: its card is hidden in its lane and the
// preview follows its point. `shownChanged` follows a change of whose card that is (or of
// whether there is one), `locationChanged` every move of the shown point. Main thread only.
class CardDrags : public QObject {
    Q_OBJECT
public:
    // Where a drop moves a participant.
    struct Drop {
        Participant* participant = nullptr;
        Phase to = Phase::onboarding;
    };

    using QObject::QObject;

    // A new gesture of the participant's card at `location`, shown from now on; it replaces a
    // live one of the same card. Returns its number, never 0.
    int begin(const Participant& participant, QPointF location);
    // Moves a live gesture and shows it; a gesture that is not live (ended or called off) is
    // left alone.
    void move(int gesture, QPointF location);
    // Ends the gesture, let go at `location` of a board `boardHeight` high: the lane there for
    // its participant (the first of `participants` with its id), if any. None for a gesture that
    // is not live, and for a card whose participant is gone or whose lane changed since it was
    // picked up, also before the lanes have caught up with that change.
    std::optional<Drop> drop(int gesture, QPointF location, qreal boardHeight,
                             const QList<Participant*>& participants);
    // Calls off the gestures of a participant.
    void cancelOf(const QUuid& participantId);
    // Calls off the gestures whose card is not in `participants` in the lane it was picked up in.
    void cancelThoseThatLeftTheirLane(const QList<Participant*>& participants);
    void cancelAll();
    // The live gesture of a participant's card, if any.
    std::optional<int> gestureOf(const QUuid& participantId) const;

    // The gesture the board shows.
    std::optional<QUuid> shownParticipantId() const;
    std::optional<QPointF> shownLocation() const;

signals:
    void shownChanged();
    void locationChanged();

private:
    struct Gesture {
        QUuid participantId;
        // The lane the card was picked up in.
        Phase lane = Phase::onboarding;
        QPointF location;
    };

    template <typename Predicate>
    void cancelWhere(Predicate isStale);
    // Announces what the change did to the shown gesture.
    void announce(const std::optional<QUuid>& shownBefore,
                  const std::optional<QPointF>& locationBefore);

    std::map<int, Gesture> m_gestures;
    // The live gestures, the one moved last at the end.
    QList<int> m_byLastMove;
    int m_lastNumber = 0;
};
