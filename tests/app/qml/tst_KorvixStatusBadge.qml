import QtQuick
import QtTest
import Vantaline.Participants
import Vantaline.Test

TestCase {
    id: testCase
    name: "KorvixStatusBadge"
    width: 600
    height: 200
    when: windowShown
    visible: true

    Component {
        id: badgeComponent
        KorvixStatusBadge {
            connectionState: TestSupport.disconnected()
        }
    }

    function makeBadge(properties) {
        const badge = createTemporaryObject(badgeComponent, testCase, properties);
        verify(badge);
        return badge;
    }

    function test_states_data() {
        return [{
                "tag": "disconnected",
                "state": TestSupport.disconnected(),
                "text": "Disconnected",
                "color": "#8e8e93"
            }, {
                "tag": "connecting",
                "state": TestSupport.connecting(),
                "text": "Connecting\u2026",
                "color": "#ffcc00"
            }, {
                "tag": "connected",
                "state": TestSupport.connected(),
                "text": "Korvix connected",
                "color": "#34c759"
            }, {
                "tag": "error",
                "state": TestSupport.error("timeout"),
                "text": "Error: timeout",
                "color": "#ff3b30"
            }, {
                "tag": "error without text",
                "state": TestSupport.error(""),
                "text": "Error: ",
                "color": "#ff3b30"
            }, {
                "tag": "markup stays text",
                "state": TestSupport.error("<b>x</b>"),
                "text": "Error: <b>x</b>",
                "color": "#ff3b30"
            }];
    }

    function test_states(data) {
        const badge = makeBadge({
                "connectionState": data.state
            });
        const text = findChild(badge, "statusText");
        compare(text.text, data.text);
        compare(text.textFormat, Text.PlainText);
        compare(text.lineCount, 1);
        compare(String(findChild(badge, "statusDot").color), data.color);
    }

    function test_switchingStateRedrawsAtOnce() {
        const badge = makeBadge({
                "connectionState": TestSupport.connected()
            });
        const dot = findChild(badge, "statusDot");
        compare(String(dot.color), "#34c759");
        badge.connectionState = TestSupport.connecting();
        compare(String(dot.color), "#ffcc00");
        compare(findChild(badge, "statusText").text, "Connecting\u2026");
    }

    // A long message stays on one line and widens the badge.
    function test_longErrorWidensTheBadge() {
        const narrow = makeBadge({
                "connectionState": TestSupport.error("x")
            });
        const message = "the host answered with something that is far longer than any badge should be";
        const wide = makeBadge({
                "connectionState": TestSupport.error(message)
            });
        const text = findChild(wide, "statusText");
        compare(text.lineCount, 1);
        compare(text.truncated, false);
        verify(wide.implicitWidth > narrow.implicitWidth + 300);
        fuzzyCompare(wide.implicitWidth, text.implicitWidth + 5 + 8 + 16, 0.01);
    }

    function test_looks() {
        const onHome = makeBadge({
                "connectionState": TestSupport.connected(),
                "isContentView": true
            });
        const inToolbar = makeBadge({
                "connectionState": TestSupport.connected(),
                "isContentView": false
            });
        verify(findChild(onHome, "materialBackground").visible);
        verify(!findChild(inToolbar, "materialBackground").visible);
        // 8 points at the sides and 4 above and below on the home screen; pulled 15 points to
        // the leading side and 9 up in a toolbar.
        const content = findChild(onHome, "statusText").parent;
        compare(content.x, 8);
        compare(content.y, 4);
        const toolbarContent = findChild(inToolbar, "statusText").parent;
        compare(toolbarContent.x, -15);
        compare(toolbarContent.y, -9);
        compare(onHome.implicitWidth - inToolbar.implicitWidth, 16 + 15);
    }
}
