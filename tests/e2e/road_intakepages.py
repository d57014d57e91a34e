"""The intake's pages: "Next" on an unanswered question asks whether to skip it, and the alert
is answered both ways; "Back" returns to the page before; the language tabs switch the page's
texts; the home button asks for the home code before it leaves for the home screen."""

import re

from harness import Road, set_text
from screens import (BUTTON, DEFAULT_HOME_CODE, DIALOG, HEADING, HOME_BUTTON, HOME_CODE_ALERT,
                     HOME_CODE_CONFIRM, INTAKE_DEVICE_QUESTION, INTAKE_ID_FIELD, INTAKE_NEXT,
                     LABEL, PASSWORD_FIELD, TEXT_FIELD, TILES)

INTAKE_TILE = TILES[2]
SKIP_ALERT = re.compile(r"You have not answered this question.*", re.DOTALL)
SKIP_PROCEED = "Yes, I want to proceed"
SKIP_CANCEL = "Cancel"
BACK = "Back"
# The intake's introduction on its first page in the simulator's Dutch questionnaire.
INTRO_NL = re.compile(r"Verwelkom de deelnemer.*", re.DOTALL)


class IntakePagesRoad(Road):
    def test_intake_pages(self):
        self.press(BUTTON, INTAKE_TILE)
        self.wait_for(HEADING, INTAKE_DEVICE_QUESTION)

        # The language tabs switch the texts of the page: the introduction is the simulator's
        # Dutch one under "NL" only.
        self.press(BUTTON, "NL")
        self.wait_for(LABEL, INTRO_NL)
        self.snapshot("dutch")
        self.press(BUTTON, "EN")
        self.wait_gone(LABEL, INTRO_NL)
        self.press(BUTTON, "NL")
        self.wait_for(LABEL, INTRO_NL)

        # Nothing chosen: "Next" asks first. Cancel stays on the page.
        self.press(BUTTON, INTAKE_NEXT)
        alert = self.wait_for(DIALOG, SKIP_ALERT)
        self.snapshot("skip-alert", settle=alert)
        self.press(BUTTON, SKIP_CANCEL, within=alert)
        self.wait_gone(DIALOG, SKIP_ALERT)
        self.wait_for(HEADING, INTAKE_DEVICE_QUESTION)

        # Asked again and answered yes: the next page.
        self.press(BUTTON, INTAKE_NEXT)
        alert = self.wait_for(DIALOG, SKIP_ALERT)
        self.press(BUTTON, SKIP_PROCEED, within=alert)
        self.wait_gone(DIALOG, SKIP_ALERT)
        field = self.wait_for(TEXT_FIELD, INTAKE_ID_FIELD)
        set_text(field, "0042")

        # "Back" returns to the device question.
        self.press(BUTTON, BACK)
        self.wait_for(HEADING, INTAKE_DEVICE_QUESTION)
        self.wait_gone(TEXT_FIELD, INTAKE_ID_FIELD)

        # The way home asks for the home code.
        self.press(BUTTON, HOME_BUTTON)
        alert = self.wait_for(DIALOG, HOME_CODE_ALERT)
        set_text(self.wait_for(PASSWORD_FIELD, within=alert), DEFAULT_HOME_CODE)
        self.press(BUTTON, HOME_CODE_CONFIRM, within=alert)
        self.wait_gone(DIALOG, HOME_CODE_ALERT)
        for tile in TILES:
            self.wait_for(BUTTON, tile)
        self.snapshot("home")
