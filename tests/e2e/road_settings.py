"""Settings: the gear and a swipe from the left edge of the home screen open the settings card;
its "Done" closes it. On the connection page the simulator is found on this machine and used as
the primary host (the app reconnects to it), the port is edited and saved, the participants are
synced with Korvix; on the All devices page a device's recording is started and stopped."""

import re

from harness import GLib, Road, extents_of, find_all, press, set_text, text_of, wait_until
from screens import (BADGE_CONNECTED, BUTTON, CONNECTION_SETTINGS, DEVICE_START, DEVICE_STOP,
                     DIALOG, LABEL, SECTION_ROW, PORT_FIELD, PORT_SAVED, SETTINGS_BUTTON,
                     SETTINGS_CARD, SETTINGS_DONE, SETTINGS_SECTIONS, SYNC_DONE,
                     SYNC_PARTICIPANTS, TEXT_FIELD, TILES)


class SettingsRoad(Road):
    def test_settings(self):
        self.wait_for(BUTTON, TILES[0])
        self.assertFalse(self.showing(DIALOG, SETTINGS_CARD))

        # The gear.
        self.press(BUTTON, SETTINGS_BUTTON)
        self.close_card("gear")

        # A finger that swipes from the left edge to the right, through the real pointer.
        x, y, _, height = extents_of(self.window)
        self.pointer.drag((x + 4, y + height // 2), (x + 260, y + height // 2))
        self.log("swiped from the left edge")
        card = self.wait_for(DIALOG, SETTINGS_CARD)
        for title in SETTINGS_SECTIONS:
            self.wait_for(SECTION_ROW, title, within=card)

        # The connection page finds the simulator by the HTTP probe of the configured host.
        self.press(SECTION_ROW, "Korvix connection", within=card)
        host = f"127.0.0.1:{self.sim.port}"
        row = self.wait_for(BUTTON, within=card,
                            description=re.compile(re.escape(host) + r" · session .*, HTTP"))
        self.snapshot("found", settle=card)
        press(row)
        self.wait_for(LABEL, re.compile(r"Using .* \(127\.0\.0\.1\)\. Reconnecting…"), within=card)
        self.wait_for(LABEL, BADGE_CONNECTED)

        # The port, typed with a sign, is saved in its plain form.
        self.press(BUTTON, CONNECTION_SETTINGS, within=card)
        field = self.wait_for(TEXT_FIELD, PORT_FIELD, within=card)
        self.assertEqual(text_of(field), str(self.sim.port))
        set_text(field, f"+{self.sim.port}")
        self.wait_for(LABEL, PORT_SAVED, within=card)
        wait_until(lambda: text_of(field) == str(self.sim.port), "the port in its stored form")

        # The participants of the simulator.
        self.press(BUTTON, SYNC_PARTICIPANTS, within=card)
        self.wait_for(LABEL, SYNC_DONE, within=card)
        self.snapshot("synced", settle=card)

        # All devices: Chest 1 (Ada Park) starts recording, then stops.
        self.press(SECTION_ROW, "All devices", within=card)
        self.wait_for(LABEL, "Chest 1", within=card)
        stops = len(find_all(card, BUTTON, DEVICE_STOP))
        self.press_first(card, DEVICE_START)
        self.wait_for_sim_log(r"POST /v1/control/devices/1/recording request=\S+ -> 200")
        wait_until(lambda: len(find_all(card, BUTTON, DEVICE_STOP)) == stops + 1,
                   "Chest 1 to record")
        self.snapshot("recording", settle=card)
        self.press_first(card, DEVICE_STOP)
        wait_until(lambda: len(find_all(card, BUTTON, DEVICE_STOP)) == stops,
                   "Chest 1 to stop")

        self.press(BUTTON, SETTINGS_DONE, within=card)
        self.wait_gone(DIALOG, SETTINGS_CARD)
        self.wait_for(BUTTON, TILES[0])

    def press_first(self, card, name):
        """Presses the first showing button of that name in the card: the cards are sorted by
        name, so the first is Chest 1's. The cards are drawn anew with every status Korvix sends,
        so a button found just before a new status may be gone when pressed: then it is found
        again."""

        def pressed():
            found = find_all(card, BUTTON, name)
            if not found:
                return False
            try:
                press(found[0])
            except (AssertionError, GLib.Error):
                return False
            return True

        wait_until(pressed, f"a {name!r} button to take the press")
        self.log(f"pressed the first {name!r}")

    def close_card(self, opened_by):
        card = self.wait_for(DIALOG, SETTINGS_CARD)
        self.snapshot(opened_by, settle=card)
        self.press(BUTTON, SETTINGS_DONE, within=card)
        self.wait_gone(DIALOG, SETTINGS_CARD)
        self.wait_for(BUTTON, TILES[0])
