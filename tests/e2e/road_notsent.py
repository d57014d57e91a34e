"""Korvix drops while Cleo Marsh answers questionnaire 1: "Save answers" keeps her answers on the
tablet and the ending says they were not sent, with "Try again" and a way out. Once the host is
back, "Try again" sends them, and Korvix receives the upload exactly once (the simulator's log
says so); the picker is back at its list with her first questionnaire done."""

import glob
import os
import re
import time

from harness import Road, find_all, press, wait_until
from screens import (BUTTON, DIALOG, HEADING, LABEL, PICKER_NEXT, PICKER_WELCOME, RADIO_BUTTON,
                     RUNNER_DONE, RUNNER_NEXT, SAVE_ANSWERS, SKIP_PROCEED, TILES)

QUESTIONNAIRES_TILE = TILES[0]
CLEO_DUE = re.compile(r"Cleo Marsh \(P-\d+\), Next: Questionnaire 1")
CLEO_DONE = re.compile(r"Cleo Marsh \(P-\d+\), 1 of 4 questionnaires done")
HAIR_SAMPLE_NO = "No"
# The ending after a failed submission.
NOT_SENT = re.compile(r"Your answers are saved on this tablet, but they were not sent to Korvix\..*")
TRY_AGAIN = "Try again"
LEAVE_WITHOUT_SENDING = "Leave without sending"
# How long the host stays away: long enough to answer the last page and save.
DROP_MS = 30000
UPLOAD = r"POST /v1/control/devices/3/questionnaire request=\S+ -> 200"


class NotSentRoad(Road):
    def simulator_arguments(self):
        return ["--commands"]

    def test_saved_while_korvix_is_away_then_sent_once(self):
        self.press(BUTTON, QUESTIONNAIRES_TILE)
        self.wait_for(LABEL, PICKER_WELCOME)
        self.press(BUTTON, CLEO_DUE)
        self.press(BUTTON, PICKER_NEXT)
        self.wait_gone(LABEL, PICKER_WELCOME)
        self.wait_for_sim_log(r"device 3 questionnaire q1 in_progress")

        # The host goes away while she answers.
        self.sim.drop(DROP_MS)
        self.wait_for_sim_log(r"dropped every connection")
        self.press(BUTTON, RUNNER_NEXT)
        alert = self.wait_for(DIALOG, re.compile(r"You have not answered this question.*"))
        self.press(BUTTON, SKIP_PROCEED, within=alert)
        self.wait_gone(DIALOG, re.compile(r"You have not answered this question.*"))
        self.press(RADIO_BUTTON, HAIR_SAMPLE_NO)
        self.press(BUTTON, RUNNER_DONE)
        self.wait_for(HEADING, "All done, thanks!")
        self.press(BUTTON, SAVE_ANSWERS)

        # Not sent, and the screen says so; the answers are on the tablet.
        self.wait_for(LABEL, NOT_SENT)
        self.wait_for(BUTTON, TRY_AGAIN)
        self.wait_for(BUTTON, LEAVE_WITHOUT_SENDING)
        self.snapshot("not-sent")
        pattern = os.path.join(self.sandbox, "**", "KorvixVantaline", "*", "*.json")
        files = wait_until(lambda: glob.glob(pattern, recursive=True), "the export file")
        self.assertEqual(len(files), 1, files)
        self.assertEqual(re.findall(UPLOAD, self.sim.log_text()), [])

        # The host comes back; the app reconnects with its backoff. Until it has Korvix's
        # status again a press is refused on the tablet (nothing reaches the host), and the
        # ending offers "Try again" once more.
        self.wait_for_sim_log(r"accepting connections again", timeout=DROP_MS / 1000 + 60)
        def outcome():
            if self.showing(LABEL, PICKER_WELCOME):
                return "sent"
            buttons = find_all(self.window, BUTTON, TRY_AGAIN)
            return buttons and self.is_enabled(buttons[0]) and buttons[0]

        presses = 0
        deadline = time.monotonic() + 120
        while (found := wait_until(outcome, "the ending or the list")) != "sent":
            self.assertLess(time.monotonic(), deadline, "the answers were never sent")
            if presses:
                time.sleep(2)
            press(found)
            presses += 1
            self.log(f"pressed {TRY_AGAIN!r} ({presses})")
        self.log(f"sent after {presses} press(es) of Try again")

        # Korvix has the answers once, and the closing report; back at the list, done.
        self.wait_for_sim_log(r"device 3 questionnaire q1 submitted with \d+ answers")
        self.wait_for_sim_log(r"device 3 questionnaire q1 submitted, answered [^\n]*HAIR_SAMPLE_YN")
        self.wait_for(BUTTON, CLEO_DONE)
        self.snapshot("sent")
        time.sleep(3)
        self.assertEqual(len(re.findall(UPLOAD, self.sim.log_text())), 1)
        self.assertEqual(len(re.findall(r"POST /v1/control/devices/3/questionnaire ",
                                        self.sim.log_text())), 1)
