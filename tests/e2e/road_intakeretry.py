"""The intake's ending screen is no dead end, and an add that Korvix missed loses nothing. A
distance of 4.5, let through with the skip question, leaves "Add this participant" grey with the
reason beside it and a way to that page; put right, the pages lead to the ending again, and "Back
to the questions" goes back once more with every answer kept. Then Korvix goes down as the
participant is added: the screen says the details did not reach Korvix, and once Korvix is back
"Retry sending study info" gets the participant through, after which the intake answers reach
Korvix exactly once (counted in the simulator's request log)."""

import re
import time

from harness import Road, set_text, text_of, wait_until
from screens import (BUTTON, DIALOG, HEADING, INTAKE_ADD,
                     INTAKE_DEVICE_QUESTION, INTAKE_DISTANCE_FIELD, INTAKE_EMOJI_CONSENT,
                     INTAKE_ID_FIELD, INTAKE_LAST_PAGE_NEXT, INTAKE_NEXT, INTAKE_NICKNAME_FIELD,
                     INTAKE_START_RECORDING, LABEL, SKIP_PROCEED, TEXT_FIELD, TILES)
from steps import FormSteps

INTAKE_TILE = TILES[2]
FREE_DEVICE = "Chest 4"
FREE_DEVICE_ID = 4
SMILE = "\U0001F642"
SKIP_ALERT = re.compile(r"You have not answered this question.*", re.DOTALL)
ENDING = "Add Robin as a new participant?"
DISTANCE_REASON = "Enter the electrode distance as a positive whole number."
GO_TO_QUESTION = "Go to this question"
BACK_TO_QUESTIONS = "Back to the questions"
NOT_RECEIVED = ("Participant was saved locally, but Korvix did not receive their details. "
                "Reconnect before starting recording.")
RETRY = "Retry sending study info"
# The ending screen's connection row.
KORVIX_LOST = re.compile(r"Korvix disconnected|Connecting to Korvix|Korvix error")
KORVIX_CONNECTED = "Connected to Korvix"
WEARER = rf"POST /v1/control/devices/{FREE_DEVICE_ID}/wearer request=\S+ -> 200"
ANSWERS = rf"POST /v1/control/devices/{FREE_DEVICE_ID}/questionnaire request=\S+ -> \d+"


class IntakeRetryRoad(FormSteps, Road):
    def test_intake_retry(self):
        self.press(BUTTON, INTAKE_TILE)
        self.wait_for(HEADING, INTAKE_DEVICE_QUESTION)
        self.choose(FREE_DEVICE)
        self.press(BUTTON, INTAKE_NEXT)
        self.type_into(INTAKE_ID_FIELD, "0042")
        self.press(BUTTON, INTAKE_NEXT)
        self.type_into(INTAKE_NICKNAME_FIELD, "Robin")
        self.press(BUTTON, INTAKE_NEXT)

        # Not a whole number: the page asks whether to skip it, and is let through.
        self.type_into(INTAKE_DISTANCE_FIELD, "4.5")
        self.press(BUTTON, INTAKE_NEXT)
        alert = self.wait_for(DIALOG, SKIP_ALERT)
        self.press(BUTTON, SKIP_PROCEED, within=alert)
        self.wait_gone(DIALOG, SKIP_ALERT)
        self.choose(INTAKE_EMOJI_CONSENT)
        self.press(BUTTON, INTAKE_LAST_PAGE_NEXT)
        self.choose(SMILE)
        self.press(BUTTON, INTAKE_LAST_PAGE_NEXT)

        # The grey add says why, and leads to the page that puts it right.
        self.wait_for(HEADING, ENDING)
        # Assistive technology hears the reason with the button.
        self.wait_for(BUTTON, INTAKE_ADD, description=DISTANCE_REASON)
        self.wait_for(LABEL, DISTANCE_REASON)
        self.snapshot("why-not")
        self.press(BUTTON, GO_TO_QUESTION)
        field = self.wait_for(TEXT_FIELD, INTAKE_DISTANCE_FIELD)
        self.assertEqual(text_of(field), "4.5")
        set_text(field, "4")
        wait_until(lambda: text_of(field) == "4", "the distance to read 4")
        self.press(BUTTON, INTAKE_NEXT)
        # The answers after it are still there.
        row = self.wait_for("radio button", INTAKE_EMOJI_CONSENT)
        self.assertTrue(self.is_checked(row))
        # With the consent stored the emoji page follows it.
        self.press(BUTTON, INTAKE_NEXT)
        row = self.wait_for("radio button", SMILE)
        self.assertTrue(self.is_checked(row))
        self.press(BUTTON, INTAKE_LAST_PAGE_NEXT)
        self.wait_for(HEADING, ENDING)
        self.wait_gone(LABEL, DISTANCE_REASON)
        self.wait_gone(BUTTON, INTAKE_ADD, description=DISTANCE_REASON)

        # Back once more, and on again: nothing lost.
        self.press(BUTTON, BACK_TO_QUESTIONS)
        row = self.wait_for("radio button", SMILE)
        self.assertTrue(self.is_checked(row))
        self.press(BUTTON, INTAKE_LAST_PAGE_NEXT)
        self.wait_for(HEADING, ENDING)
        add = self.wait_for(BUTTON, INTAKE_ADD)
        self.wait_enabled(add)
        self.snapshot("ready-to-add")

        # Korvix goes down; the add keeps the participant on the tablet and says so.
        self.sim.kill()
        self.log("the simulator is down")
        self.wait_for(LABEL, KORVIX_LOST, timeout=60)
        self.press(BUTTON, INTAKE_ADD)
        self.wait_for(LABEL, NOT_RECEIVED, timeout=60)
        self.wait_for(BUTTON, RETRY)
        self.snapshot("not-received")
        first_log = self.sim.log_text()
        self.assertEqual(len(re.findall(ANSWERS, first_log)), 0)

        # Korvix is back: the resend gets the participant through, and the answers follow once.
        self.sim.start()
        self.log("the simulator is back")
        self.wait_for(LABEL, KORVIX_CONNECTED, timeout=120)
        self.press(BUTTON, RETRY)
        self.wait_for(BUTTON, INTAKE_START_RECORDING, timeout=30)
        self.wait_for_sim_log(WEARER)
        self.wait_for_sim_log(ANSWERS)
        self.snapshot("sent")
        # Nothing more goes up while the screen stays.
        time.sleep(3)
        self.assertEqual(len(re.findall(ANSWERS, self.sim.log_text())), 1)
        self.assertRegex(self.sim.log_text(), ANSWERS.replace(r"\d+", "200"))
