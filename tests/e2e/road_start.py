"""Start: the app opens on the home screen and connects to Korvix."""

from harness import Road, text_of
from screens import BADGE_CONNECTED, BUTTON, LABEL, SETTINGS_BUTTON, TILES


class StartRoad(Road):
    def test_start(self):
        # The badge reads "Korvix connected" once the simulator's status has come in.
        badge = self.wait_for(LABEL, BADGE_CONNECTED, timeout=60)
        self.assertEqual(text_of(badge), BADGE_CONNECTED)
        # The home screen around it: its greeting, the gear and the four tiles.
        self.wait_for(LABEL, "Hi!")
        self.wait_for(BUTTON, SETTINGS_BUTTON)
        for tile in TILES:
            self.wait_for(BUTTON, tile)
