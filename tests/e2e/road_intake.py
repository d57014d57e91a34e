"""New participant: "New participant" opens the intake on its device question; its controls are
found by their accessible names, and typing and choosing change the page. Through every page to
the ending screen: "Add this participant" registers the wearer on the simulator and uploads the
intake answers, and "Start recording" starts the device's recording there."""

import os
import re

from harness import Road, find_one, set_text, text_of, wait_until
from screens import (BUTTON, HEADING, INTAKE_ADD, INTAKE_DEVICE_QUESTION, INTAKE_DISTANCE_FIELD,
                     INTAKE_EMOJI_CONSENT, INTAKE_ID_FIELD, INTAKE_LAST_PAGE_NEXT, INTAKE_NEXT,
                     INTAKE_NICKNAME_FIELD, INTAKE_START_RECORDING, INTAKE_STOP_RECORDING, RADIO,
                     TEXT_FIELD, TILES)

INTAKE_TILE = TILES[2]
# The simulator's free device with a working storage card.
FREE_DEVICE = "Chest 4"
FREE_DEVICE_ID = 4
# The first emoji of the list, in view without scrolling.
SMILE = "\U0001F642"


class IntakeRoad(Road):
    def test_intake(self):
        self.press(BUTTON, INTAKE_TILE)
        self.wait_for(HEADING, INTAKE_DEVICE_QUESTION)
        self.snapshot("devices")

        # Choosing marks the row.
        self.choose(FREE_DEVICE)
        self.press(BUTTON, INTAKE_NEXT)

        self.type_into(INTAKE_ID_FIELD, "0042")
        self.press(BUTTON, INTAKE_NEXT)
        self.type_into(INTAKE_NICKNAME_FIELD, "Robin")
        self.press(BUTTON, INTAKE_NEXT)
        self.type_into(INTAKE_DISTANCE_FIELD, "4")
        self.press(BUTTON, INTAKE_NEXT)
        self.choose(INTAKE_EMOJI_CONSENT)
        # The last page until the consent is stored; then the emoji page follows.
        self.press(BUTTON, INTAKE_LAST_PAGE_NEXT)
        # The emoji question shows only with the emoji consent.
        self.choose(SMILE)
        self.snapshot("emoji")
        self.press(BUTTON, INTAKE_LAST_PAGE_NEXT)

        self.wait_for(HEADING, "Add Robin as a new participant?")
        add = self.wait_for(BUTTON, INTAKE_ADD)
        wait_until(lambda: add.get_state_set().contains(self.enabled_state()),
                   f"{INTAKE_ADD!r} to be enabled")
        self.snapshot("before-add")
        self.press(BUTTON, INTAKE_ADD)

        self.wait_for(BUTTON, INTAKE_START_RECORDING, timeout=30)
        self.wait_for_log(rf"POST /v1/control/devices/{FREE_DEVICE_ID}/wearer request=\S+ -> 200")
        self.wait_for_log(
            rf"POST /v1/control/devices/{FREE_DEVICE_ID}/questionnaire request=\S+ -> 200")
        self.snapshot("ready")

        self.press(BUTTON, INTAKE_START_RECORDING)
        self.wait_for(BUTTON, INTAKE_STOP_RECORDING, timeout=30)
        self.wait_for_log(
            rf"POST /v1/control/devices/{FREE_DEVICE_ID}/recording request=\S+ -> 200")
        self.snapshot("recording")

    def choose(self, name):
        self.press(RADIO, name)
        row = self.wait_for(RADIO, name)
        wait_until(lambda: row.get_state_set().contains(self.checked_state()),
                   f"{name!r} to be chosen")

    def type_into(self, field_name, value):
        field = self.wait_for(TEXT_FIELD, field_name)
        set_text(field, value)
        wait_until(lambda: text_of(field) == value, f"{field_name!r} to read {value!r}")

    @staticmethod
    def enabled_state():
        from gi.repository import Atspi
        return Atspi.StateType.ENABLED

    @staticmethod
    def checked_state():
        from gi.repository import Atspi
        return Atspi.StateType.CHECKED

    def wait_for_log(self, pattern):
        path = os.path.join(self.sim.log_dir, f"korvix-sim.{self.sim.starts}.log")

        def seen():
            with open(path) as f:
                return re.search(pattern, f.read())

        wait_until(seen, f"the simulator to log {pattern!r}")
