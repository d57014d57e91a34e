import QtQuick
import Vantaline.Ui
import Vantaline.Participants

// The Korvix connection indicator: a coloured dot and the state's text. On the home screen's
// header (`isContentView` true) it sits in a capsule of material with 8 points of inner space at
// the sides and 4 above and below; in a toolbar it has no background and is pulled 9 points up
// and 15 points towards the leading edge.
Item {
    id: badge

    // A ConnectionStateValue, as controllers publish the service's state. (A property of a value
    // type of our own cannot be declared with its type: this Qt's qmllint does not resolve it.)
    required property var connectionState
    property bool isContentView: true

    readonly property color dotColor: {
        switch (connectionState.kind) {
        case ConnectionStateValue.Connecting:
            return Theme.yellow;
        case ConnectionStateValue.Connected:
            return Theme.green;
        case ConnectionStateValue.Error:
            return Theme.red;
        default:
            return Theme.gray;
        }
    }

    readonly property real horizontalInset: isContentView ? 8 : 0
    readonly property real verticalInset: isContentView ? 4 : 0
    readonly property real topShift: isContentView ? 0 : -9
    readonly property real leadingShift: isContentView ? 0 : -15

    implicitWidth: content.implicitWidth + 2 * horizontalInset + leadingShift
    implicitHeight: content.implicitHeight + 2 * verticalInset + topShift

    Rectangle {
        objectName: "materialBackground"
        anchors.fill: parent
        visible: badge.isContentView
        radius: height / 2
        color: Theme.regularMaterial
        border.color: Qt.rgba(0, 0, 0, 0.04)
        border.width: 1
    }

    Row {
        id: content
        x: badge.horizontalInset + badge.leadingShift
        y: badge.verticalInset + badge.topShift
        spacing: 5

        Rectangle {
            objectName: "statusDot"
            width: 8
            height: 8
            radius: 4
            anchors.verticalCenter: parent.verticalCenter
            color: badge.dotColor
        }

        PlainLabel {
            objectName: "statusText"
            anchors.verticalCenter: parent.verticalCenter
            text: badge.connectionState.text
            font: Theme.font(Theme.textSize.caption2)
            color: Theme.secondaryLabel
            maximumLineCount: 1
            wrapMode: Text.NoWrap
        }
    }
}
