#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// When a drag that has ended opens the settings card: it started at most 24 points from the left
// edge, moved at least 60 points to the right, and would have come to rest at least 140 points
// right of where it started. A value that is not a number fails its test; vertical movement does
// not count.
namespace leftEdgeSwipe {

inline constexpr double maximumStartX = 24;
inline constexpr double minimumTranslationX = 60;
inline constexpr double minimumPredictedTravelX = 140;

bool opensSettings(double startX, double translationX, double predictedEndX);

// Where a drag released at `endX` moving at `velocityX` points per second comes to rest with the
// platform's normal scroll deceleration (a rate of 0.998 a millisecond: about half a second of
// travel at the release speed).
double predictedEndX(double endX, double velocityX);

} // namespace leftEdgeSwipe

// The rule above for QML, as the singleton `LeftEdgeSwipeRule`.
class LeftEdgeSwipeRule : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double maximumStartX READ maximumStartX CONSTANT)
public:
    using QObject::QObject;

    double maximumStartX() const { return leftEdgeSwipe::maximumStartX; }

    Q_INVOKABLE bool opensSettings(double startX, double translationX, double endX,
                                   double velocityX) const;
};
