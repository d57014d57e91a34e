import QtQuick
import Vantaline.Ui
import Vantaline.Queue

// One lane of the queue board: its colour at 5 %, the cards in lane order after 60 points kept
// free at the leading edge (where the settings swipe starts), the title row and a 3-point bar in
// the lane colour, all at the bottom of the lane. Cards take taps (the status sheet), long
// presses of a second (edit mode) and drags of 6 points or more, which win over both. A lane
// with more cards than it can show scrolls sideways: by a flick that starts beside the cards (the
// gaps, the leading space, the title row) and by the wheel. A press-and-move on a card is the
// card's drag, never the lane's scroll: the drag takes the touch before the lane's own threshold
// and does not let the lane take it over.
// The active lane's start-presenting button stands behind its cards, the cooldown lane's
// start-resting button in front of them, both 40 points from the trailing edge and 50 above the
// lane's bottom; the cards of those lanes end with room for the button, so that the last one can
// be scrolled clear of it.
Item {
    id: laneItem

    required property QueueLaneModel lane
    required property QueueManagementController controller
    // The board area: drags are measured in it.
    required property Item board
    property real longPressThreshold: 1

    readonly property var laneColors: [Theme.gray, Theme.orange, Theme.red, Theme.blue, Theme.gray]
    readonly property color laneColor: laneColors[lane.phase]
    readonly property bool isPresentation: lane.phase === 2
    readonly property bool isCooldown: lane.phase === 3
    readonly property bool isOffboarding: lane.phase === 4

    // Where the lane's button stands, and the room the cards leave for it at their end.
    readonly property real buttonWidth: 190
    readonly property real buttonHeight: 60
    readonly property real buttonTrailing: 40
    readonly property real buttonBottom: 50
    readonly property real buttonRoom: isPresentation || isCooldown ? buttonTrailing + buttonWidth : 0

    // The look of both lane buttons.
    component LaneButton: TextButton {
        width: laneItem.buttonWidth
        height: laneItem.buttonHeight
        horizontalPadding: 10
        style: TextButton.Outlined
        font: Theme.font(Theme.textSize.body, Font.Medium)
        symbolSize: 20
    }

    // The lane colour at 5 % over the board's background, mixed once into an opaque colour: the
    // whole board is drawn again on every frame of a drag, and opaque lanes cost less to draw
    // than translucent ones over the background.
    Rectangle {
        anchors.fill: parent
        color: Qt.tint(Theme.systemBackground, Qt.rgba(laneItem.laneColor.r, laneItem.laneColor.g, laneItem.laneColor.b, 0.05))
    }

    Rectangle {
        id: bar
        anchors.bottom: parent.bottom
        width: parent.width
        height: 3
        color: laneItem.laneColor
    }

    Row {
        id: titleRow
        anchors.bottom: bar.top
        x: laneItem.isOffboarding ? 40 : 0
        spacing: 10

        PlainLabel {
            objectName: "laneTitle"
            text: laneItem.lane.title
            color: laneItem.laneColor
            font: Theme.font(Theme.textSize.callout, Font.DemiBold)
            topPadding: 2
        }

        PlainLabel {
            objectName: "cooldownCountdown"
            visible: laneItem.isCooldown && laneItem.controller.showsCooldownCountdown
            text: laneItem.controller.cooldownCountdownText
            color: laneItem.controller.isCooldownTimerRunning ? Theme.blue : Theme.secondaryLabel
            font.pixelSize: Theme.textSize.callout
            font.weight: Font.DemiBold
            topPadding: 2
        }
    }

    // Cards are scaled down to fit a low lane, keeping their touch areas with them.
    readonly property real cardScale: Math.min(1, Math.max(0.5, (titleRow.y - 8) / 142))

    readonly property real cardBand: 142 * cardScale

    ListView {
        id: cards
        objectName: "laneCards"
        anchors.left: parent.left
        anchors.right: parent.right
        // Down over the title row, whose strip is then a place to flick the lane from; the cards
        // keep their band at the top.
        anchors.bottom: bar.top
        height: laneItem.cardBand + titleRow.height
        orientation: ListView.Horizontal
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentWidth + leftMargin + rightMargin > width
        leftMargin: 16 + 60
        // Scrolled to its end, the last card stands clear of the lane's button.
        rightMargin: 16 + laneItem.buttonRoom
        spacing: 8 * laneItem.cardScale
        model: laneItem.lane
        // The list has no current card: its unseen default highlight would animate after a size
        // change, drawing frames while nothing on screen changes.
        currentIndex: -1
        // A card being dragged is drawn above the lanes: nothing here clips it.
        clip: false
        // The cards stand in front of the start-presenting button, which is the list's own child.
        contentItem.z: 1

        // The usual mouse wheel turns vertically: it scrolls the lane sideways, 60 points a
        // notch (the list takes a sideways wheel or touchpad itself).
        WheelHandler {
            orientation: Qt.Vertical
            enabled: cards.interactive
            onWheel: event => {
                const delta = event.hasPixelDelta ? event.pixelDelta.y : event.angleDelta.y / 2;
                const first = cards.originX - cards.leftMargin;
                const last = Math.max(first, cards.originX + cards.contentWidth + cards.rightMargin - cards.width);
                cards.contentX = Math.max(first, Math.min(last, cards.contentX - delta));
            }
        }

        delegate: Item {
            id: cell

            required property var participant
            required property bool isEditing
            required property bool isPresenting
            required property bool isDragged

            width: 150 * laneItem.cardScale
            // The band at the top of the list (a horizontal list places its cells along x only).
            height: laneItem.cardBand
            opacity: isDragged ? 0 : 1

            Accessible.role: Accessible.Button
            Accessible.name: card.displayName
            Accessible.onPressAction: laneItem.controller.openStatusView(cell.participant)

            ParticipantCard {
                id: card
                objectName: "participantCard"
                scale: laneItem.cardScale
                transformOrigin: Item.TopLeft
                participant: cell.participant
                isEditing: cell.isEditing
                isPresenting: cell.isPresenting
                onDeleteRequested: laneItem.controller.requestDelete(cell.participant)
            }

            TapHandler {
                // Whether this touch has been a long press already: its release is no tap.
                property bool wasLongPress: false

                longPressThreshold: laneItem.longPressThreshold
                // A touch that travels further is no long press (and from 6 points a drag).
                dragThreshold: 10
                onPressedChanged: {
                    if (pressed)
                        wasLongPress = false;
                }
                onTapped: {
                    if (!wasLongPress)
                        laneItem.controller.openStatusView(cell.participant);
                }
                onLongPressed: {
                    wasLongPress = true;
                    laneItem.controller.beginEditing(cell.participant);
                }
            }

            DragHandler {
                id: drag
                target: null
                dragThreshold: 6
                // A drag takes the touch from the tap, the long press and the settings swipe.
                grabPermissions: PointerHandler.CanTakeOverFromAnything

                // This drag's number with the board (0: none) and its own last point: a release
                // drops where this finger is, whatever other fingers do meanwhile. The board
                // ends the drag itself when the card leaves this lane (this cell goes then).
                property int gesture: 0
                property point lastPoint

                function boardPoint() {
                    return laneItem.board.mapFromItem(null, centroid.scenePosition.x, centroid.scenePosition.y);
                }

                onCentroidChanged: {
                    if (active && gesture !== 0) {
                        lastPoint = boardPoint();
                        laneItem.controller.moveCardDrag(gesture, lastPoint.x, lastPoint.y);
                    }
                }
                onActiveChanged: {
                    if (active) {
                        lastPoint = boardPoint();
                        gesture = laneItem.controller.beginCardDrag(cell.participant, lastPoint.x, lastPoint.y);
                    } else if (gesture !== 0) {
                        const ended = gesture;
                        gesture = 0;
                        laneItem.controller.dropCardDrag(ended, lastPoint.x, lastPoint.y, laneItem.board.height);
                    }
                }
            }
        }
    }

    // Behind the cards: a child of the list itself, behind the cards' content, so that it keeps
    // its place while the lane scrolls and a tap between the cards reaches it before the list
    // would take the touch to scroll. It takes no touch where a card is over it: that touch is
    // the card's (its tap, long press and drag), as it is anywhere else.
    Loader {
        objectName: "presentingButtonSlot"
        parent: cards
        active: laneItem.isPresentation
        x: cards.width - laneItem.buttonWidth - laneItem.buttonTrailing
        y: laneItem.height - laneItem.buttonBottom - laneItem.buttonHeight - cards.y
        sourceComponent: LaneButton {
            id: presentingButton
            objectName: "startPresentingButton"
            containmentMask: QtObject {
                function contains(point: point): bool {
                    if (point.x < 0 || point.y < 0 || point.x >= presentingButton.width || point.y >= presentingButton.height)
                        return false;
                    const inCards = presentingButton.mapToItem(cards.contentItem, point.x, point.y);
                    return cards.itemAt(inCards.x, inCards.y) === null;
                }
            }
            visible: laneItem.controller.showsPresentingButton
            enabled: laneItem.controller.canStartPresenting
            text: laneItem.controller.presentingButtonText
            symbol: laneItem.controller.presentingButtonSymbol
            onClicked: laneItem.controller.startPresentingFirst()
        }
    }

    // In front of the cards.
    Loader {
        objectName: "restingButtonSlot"
        active: laneItem.isCooldown
        x: laneItem.width - laneItem.buttonWidth - laneItem.buttonTrailing
        y: laneItem.height - laneItem.buttonBottom - laneItem.buttonHeight
        sourceComponent: LaneButton {
            objectName: "startRestingButton"
            visible: laneItem.controller.showsRestingButton
            enabled: laneItem.controller.canStartResting
            text: laneItem.controller.restingButtonText
            symbol: laneItem.controller.restingButtonSymbol
            onClicked: laneItem.controller.startRestingFirst()
        }
    }
}
