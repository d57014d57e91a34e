"""Destinations: each tile opens its screen, and the way home leads back to the home screen; where
the way home is locked, a wrong home code stays on the screen and the right one goes home."""

from harness import Road, set_text, text_of
from screens import (BUTTON, DEFAULT_HOME_CODE, DIALOG, HEADING, HOME_BUTTON, HOME_CODE_ALERT,
                     HOME_CODE_CONFIRM, LABEL, PASSWORD_FIELD, TILES)

# Whether a destination's way home asks for the home code: the screens handed to participants
# (the questionnaires and the intake) lock it. Change an entry when a destination's screen changes
# its way home.
ASKS_FOR_HOME_CODE = {
    "Questionnaires": True,
    "Queue Management": False,
    "New participant": True,
    "Informed consent": False,
}
WRONG_HOME_CODE = "1111"
# A destination whose screen shows its own title (or its first question) instead of the tile's
# text.
DESTINATION_TITLES = {
    "Informed consent": (HEADING, "Informed consent form"),
    # The intake opens on its first question.
    "New participant": (HEADING, "Which device are you using for this participant?"),
}


class DestinationsRoad(Road):
    def test_destinations(self):
        self.assertEqual(set(ASKS_FOR_HOME_CODE), set(TILES))
        for tile in TILES:
            self.open_destination(tile)
            if ASKS_FOR_HOME_CODE[tile]:
                self.go_home_with_code(tile)
            else:
                self.press(BUTTON, HOME_BUTTON)
                self.assert_home()

    def open_destination(self, tile):
        self.press(BUTTON, tile)
        # The home screen goes as a whole; the destination shows its title and the way home.
        self.wait_gone(BUTTON, tile)
        self.assert_destination(tile)
        self.snapshot(slug(tile))

    def assert_destination(self, title):
        role, shown = DESTINATION_TITLES.get(title, (LABEL, title))
        self.wait_for(role, shown)
        self.wait_for(BUTTON, HOME_BUTTON)
        for tile in TILES:
            self.assertFalse(self.showing(BUTTON, tile), f"tile {tile!r} shows over {title!r}")

    def assert_home(self):
        for tile in TILES:
            self.wait_for(BUTTON, tile)
        self.assertFalse(self.showing(BUTTON, HOME_BUTTON))

    def open_home_code_alert(self):
        self.press(BUTTON, HOME_BUTTON)
        alert = self.wait_for(DIALOG, HOME_CODE_ALERT)
        field = self.wait_for(PASSWORD_FIELD, within=alert)
        # Every attempt starts with an empty field.
        self.assertEqual(text_of(field), "")
        return alert, field

    def enter_home_code(self, code, snapshot=None):
        alert, field = self.open_home_code_alert()
        set_text(field, code)
        self.assertEqual(text_of(field), code)
        self.log(f"typed {len(code)} digits")
        if snapshot:
            self.snapshot(snapshot, settle=alert)
        self.press(BUTTON, HOME_CODE_CONFIRM, within=alert)
        self.wait_gone(DIALOG, HOME_CODE_ALERT)

    def go_home_with_code(self, title):
        self.enter_home_code(WRONG_HOME_CODE, snapshot=f"{slug(title)}-home-code")
        self.assert_destination(title)
        self.enter_home_code(DEFAULT_HOME_CODE)
        self.assert_home()


def slug(title):
    """A title as part of a file name: "Queue Management" -> "queue-management"."""
    return title.lower().replace(" ", "-")
