#include "settings/LeftEdgeSwipe.h"

namespace leftEdgeSwipe {

bool opensSettings(double startX, double translationX, double predictedEndX) {
    // Each comparison is false for NaN, so a value that is not a number fails its test.
    return startX <= maximumStartX && translationX > 0 && translationX >= minimumTranslationX &&
           predictedEndX - startX >= minimumPredictedTravelX;
}

double predictedEndX(double endX, double velocityX) {
    constexpr double decelerationRate = 0.998;
    constexpr double secondsOfTravel = decelerationRate / (1 - decelerationRate) / 1000;
    return endX + velocityX * secondsOfTravel;
}

} // namespace leftEdgeSwipe

bool LeftEdgeSwipeRule::opensSettings(double startX, double translationX, double endX,
                                      double velocityX) const {
    return leftEdgeSwipe::opensSettings(startX, translationX,
                                        leftEdgeSwipe::predictedEndX(endX, velocityX));
}
