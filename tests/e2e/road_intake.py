"""New participant: "New participant" opens the intake on its device question; its controls are
found by their accessible names, and typing and choosing change the page. Through every page to
the ending screen: "Add this participant" registers the wearer on the simulator and uploads the
intake answers, and "Start recording" starts the device's recording there."""

from harness import Road
from screens import (BUTTON, HEADING, INTAKE_ADD, INTAKE_DEVICE_QUESTION, INTAKE_DISTANCE_FIELD,
                     INTAKE_EMOJI_CONSENT, INTAKE_ID_FIELD, INTAKE_LAST_PAGE_NEXT, INTAKE_NEXT,
                     INTAKE_NICKNAME_FIELD, INTAKE_START_RECORDING, INTAKE_STOP_RECORDING,
                     TILES)
from steps import FormSteps

INTAKE_TILE = TILES[2]
# The simulator's free device with a working storage card.
FREE_DEVICE = "Chest 4"
FREE_DEVICE_ID = 4
# The first emoji of the list, in view without scrolling.
SMILE = "\U0001F642"


class IntakeRoad(FormSteps, Road):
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
        self.wait_enabled(add)
        self.snapshot("before-add")
        self.press(BUTTON, INTAKE_ADD)

        self.wait_for(BUTTON, INTAKE_START_RECORDING, timeout=30)
        self.wait_for_sim_log(rf"POST /v1/control/devices/{FREE_DEVICE_ID}/wearer request=\S+ -> 200")
        self.wait_for_sim_log(
            rf"POST /v1/control/devices/{FREE_DEVICE_ID}/questionnaire request=\S+ -> 200")
        self.snapshot("ready")

        self.press(BUTTON, INTAKE_START_RECORDING)
        self.wait_for(BUTTON, INTAKE_STOP_RECORDING, timeout=30)
        self.wait_for_sim_log(
            rf"POST /v1/control/devices/{FREE_DEVICE_ID}/recording request=\S+ -> 200")
        self.snapshot("recording")
