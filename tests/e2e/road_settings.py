"""Settings: the gear and a swipe from the left edge of the home screen open the settings card;
its "Done" closes it."""

from harness import Road, extents_of
from screens import BUTTON, DIALOG, SETTINGS_BUTTON, SETTINGS_CARD, SETTINGS_DONE, TILES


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
        self.close_card("swipe")

    def close_card(self, opened_by):
        card = self.wait_for(DIALOG, SETTINGS_CARD)
        self.snapshot(opened_by, settle=card)
        self.press(BUTTON, SETTINGS_DONE, within=card)
        self.wait_gone(DIALOG, SETTINGS_CARD)
        self.wait_for(BUTTON, TILES[0])
