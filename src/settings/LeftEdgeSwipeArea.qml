import QtQuick
import Vantaline.Settings

// Opens the settings card when a drag that starts at the left edge of the screen ends far enough
// to the right (LeftEdgeSwipeRule). Place it over the screen's content, anchored to its left, top
// and bottom: it covers only the strip where such a drag may start, so the content's controls
// beside it get their touches, and it follows the drag wherever it goes from there.
Item {
    id: area

    width: LeftEdgeSwipeRule.maximumStartX + 1

    DragHandler {
        id: drag

        property real startX: NaN
        property real lastX: NaN
        property real velocityX: NaN

        target: null
        dragThreshold: 8

        onActiveChanged: {
            if (active) {
                startX = centroid.pressPosition.x;
                lastX = centroid.position.x;
                velocityX = centroid.velocity.x;
            } else if (LeftEdgeSwipeRule.opensSettings(startX, lastX - startX, lastX, velocityX)) {
                SettingsPresenter.present();
            }
        }
        onCentroidChanged: {
            if (active) {
                lastX = centroid.position.x;
                velocityX = centroid.velocity.x;
            }
        }
    }
}
