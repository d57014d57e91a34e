"""Answers Korvix never took must not look sent. Korvix goes away while Cleo Marsh answers
questionnaire 1; "Save answers" keeps her answers on the tablet and "Leave without sending" goes
back to the picker, whose row says her first questionnaire was not sent, as her status sheet on
the queue board does. Once the host is back, the sheet's "Send answers" sends them: Korvix
receives the upload exactly once (the simulator's log says so), and the words are gone from the
sheet and from the picker."""

import glob
import os
import re
import time

from harness import Road, find_all, press, wait_until
from screens import (BADGE_CONNECTED, BUTTON, DIALOG, HOME_BUTTON, LABEL, PICKER_WELCOME,
                     SAVE_ANSWERS, SHEET_CLOSE, TILES)
from steps import HomeSteps, QuestionnaireOneSteps

QUESTIONNAIRES_TILE = TILES[0]
QUEUE_TILE = TILES[1]
CLEO = "Cleo Marsh"
CLEO_DUE = re.compile(r"Cleo Marsh \(P-\d+\), Next: Questionnaire 1")
CLEO_DONE = re.compile(r"Cleo Marsh \(P-\d+\), 1 of 4 questionnaires done")
CLEO_NOT_SENT = re.compile(
    r"Cleo Marsh \(P-\d+\), 1 of 4 questionnaires done, Questionnaire 1 not sent to Korvix")
# The runner's ending after a failed submission.
ENDING_NOT_SENT = re.compile(
    r"Your answers are saved on this tablet, but they were not sent to Korvix\..*")
LEAVE_WITHOUT_SENDING = "Leave without sending"
# The status sheet's rows about them, and the pill that sends them.
SHEET_PROGRESS = "1/4 questionnaires done"
SHEET_NOT_SENT = re.compile(r"Questionnaire 1 not sent to Korvix(\. .*)?")
SHEET_STILL_NOT_SENT = "Questionnaire 1 not sent to Korvix. Still not sent to Korvix. Try again."
SEND_ANSWERS = "Send answers of Questionnaire 1"
# How long the host stays away: long enough to answer the last page, save and leave.
DROP_MS = 30000
UPLOAD = r"POST /v1/control/devices/3/questionnaire request=\S+ -> 200"
ANY_UPLOAD = r"POST /v1/control/devices/3/questionnaire "


class UnsentRoad(Road, HomeSteps, QuestionnaireOneSteps):
    def simulator_arguments(self):
        return ["--commands"]

    def test_left_unsent_then_sent_from_the_sheet(self):
        self.answer_while_korvix_is_away()

        # The picker's row says so; the count of done questionnaires stays.
        self.wait_for(LABEL, PICKER_WELCOME)
        self.wait_for(BUTTON, CLEO_NOT_SENT)
        self.snapshot("picker-not-sent")
        self.go_home_with_code()

        # So does her status sheet, with the button that sends them.
        self.press(BUTTON, QUEUE_TILE)
        self.press(BUTTON, CLEO)
        sheet = self.wait_for(DIALOG, CLEO)
        # (Korvix last reported questionnaire 1 in progress: the progress row says so until
        # Korvix has the closing report.)
        self.wait_for(LABEL, SHEET_NOT_SENT, within=sheet)
        self.wait_for(BUTTON, SEND_ANSWERS, within=sheet)
        self.snapshot("sheet-not-sent")
        self.assertEqual(re.findall(ANY_UPLOAD, self.sim.log_text()), [])

        # The host comes back and the app reconnects with its backoff: the board's badge says so
        # (the sheet is closed meanwhile, as it covers the badge). A press before the app has
        # Korvix's status again would be refused on the tablet (nothing reaches the host) and the
        # row would say it is still not sent; it is pressed again until the answers go.
        self.press(BUTTON, SHEET_CLOSE, within=sheet)
        self.wait_gone(DIALOG, CLEO)
        self.wait_for_sim_log(r"accepting connections again", timeout=DROP_MS / 1000 + 60)
        self.wait_for(LABEL, BADGE_CONNECTED, timeout=120)
        self.press(BUTTON, CLEO)
        sheet = self.wait_for(DIALOG, CLEO)
        self.wait_for(LABEL, SHEET_NOT_SENT, within=sheet)
        presses = 0
        deadline = time.monotonic() + 120
        while True:
            self.assertLess(time.monotonic(), deadline, "the answers were never sent")
            button = self.wait_enabled(self.wait_for(BUTTON, SEND_ANSWERS, within=sheet))
            press(button)
            presses += 1
            self.log(f"pressed {SEND_ANSWERS!r} ({presses})")
            if wait_until(lambda: self.outcome(sheet), "the outcome of the send") == "sent":
                break
            time.sleep(2)
        self.log(f"sent after {presses} press(es) of {SEND_ANSWERS!r}")

        # Korvix has the answers once, and the closing report; the sheet no longer says not sent.
        self.wait_for_sim_log(r"device 3 questionnaire q1 submitted with \d+ answers")
        self.wait_for_sim_log(r"device 3 questionnaire q1 submitted, answered [^\n]*HAIR_SAMPLE_YN")
        self.wait_gone(LABEL, SHEET_NOT_SENT, within=sheet)
        self.wait_for(LABEL, SHEET_PROGRESS, within=sheet)
        self.snapshot("sheet-sent")

        # Nor does the picker.
        self.press(BUTTON, SHEET_CLOSE, within=sheet)
        self.wait_gone(DIALOG, CLEO)
        self.press(BUTTON, HOME_BUTTON)
        self.wait_home()
        self.press(BUTTON, QUESTIONNAIRES_TILE)
        self.wait_for(LABEL, PICKER_WELCOME)
        self.wait_for(BUTTON, CLEO_DONE)
        self.snapshot("picker-sent")
        time.sleep(3)
        log = self.sim.log_text()
        self.assertEqual(len(re.findall(UPLOAD, log)), 1)
        self.assertEqual(len(re.findall(ANY_UPLOAD, log)), 1)

    # -- steps ------------------------------------------------------------------------------------

    def answer_while_korvix_is_away(self):
        """Questionnaire 1 from the picker; the host drops while it is answered, the answers are
        saved, not sent, and left without sending."""
        self.open_questionnaire_one(CLEO_DUE)

        self.sim.drop(DROP_MS)
        self.wait_for_sim_log(r"dropped every connection")
        self.answer_questionnaire_one()
        self.press(BUTTON, SAVE_ANSWERS)

        self.wait_for(LABEL, ENDING_NOT_SENT)
        self.press(BUTTON, LEAVE_WITHOUT_SENDING)
        # Stored and exported all the same.
        pattern = os.path.join(self.sandbox, "**", "KorvixVantaline", "*", "*.json")
        files = wait_until(lambda: glob.glob(pattern, recursive=True), "the export file")
        self.assertEqual(len(files), 1, files)

    def outcome(self, sheet):
        """"sent" once the sheet no longer says not sent, "failed" once it says the send did not
        get there; None while the send goes."""
        if not find_all(sheet, LABEL, SHEET_NOT_SENT):
            return "sent"
        if find_all(sheet, LABEL, SHEET_STILL_NOT_SENT):
            return "failed"
        return None
