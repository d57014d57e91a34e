"""Status sheet: a card's tap opens its participant's sheet; "Start" and "Stop" start and stop
the device's recording on Korvix (the simulator's device follows), a comment goes to Korvix as a
note on the device, and an edited name is saved and sent as the wearer's new name. Each step is
checked in the simulator's log."""

import re

from harness import Road, wait_until
from screens import (BUTTON, DIALOG, LABEL, SHEET_CLOSE, SHEET_COMMENT_FIELD, SHEET_EDIT_NAME,
                     SHEET_NAME_FIELD, SHEET_SAVE_NAME, SHEET_SAVED, SHEET_SEND_COMMENT,
                     SHEET_START, SHEET_STOP, TEXT_FIELD, TILES)
from harness import set_text, text_of

QUEUE_TILE = TILES[1]
# The simulator's Ada Park waits in anticipation on device 1, not recording.
ADA = "Ada Park"
RENAMED = "Ada King"
COMMENT = "Strap checked at the desk"


class SheetRoad(Road):
    def test_sheet(self):
        self.press(BUTTON, QUEUE_TILE)
        self.press(BUTTON, ADA)
        sheet = self.wait_for(DIALOG, ADA)
        self.wait_for(LABEL, re.compile(r"Participant name: Ada Park"), within=sheet)
        self.wait_for(LABEL, re.compile(r"Not currently recording.*"), within=sheet)
        self.snapshot("open")

        # Start: Korvix takes the command and the device starts recording.
        self.press(BUTTON, SHEET_START, within=sheet)
        self.wait_for_sim_log(r"POST /v1/control/devices/1/recording request=\S+ -> 200")
        self.wait_for_sim_log(r"device 1 now recording")
        stop = self.wait_for(BUTTON, SHEET_STOP, within=sheet)
        self.wait_enabled(stop)
        self.wait_for(LABEL, "Recording", within=sheet)
        self.snapshot("recording")

        # Stop: the second recording command, and the device stops.
        self.press(BUTTON, SHEET_STOP, within=sheet)
        self.wait_for_sim_log(r"POST /v1/control/devices/1/recording request=\S+ -> 200", 2)
        self.wait_for_sim_log(r"device 1 now idle")
        self.wait_for(BUTTON, SHEET_START, within=sheet)

        # A comment: sent as a note and the box emptied.
        field = self.wait_for(TEXT_FIELD, SHEET_COMMENT_FIELD, within=sheet)
        set_text(field, COMMENT)
        send = self.wait_for(BUTTON, SHEET_SEND_COMMENT, within=sheet)
        self.wait_enabled(send)
        self.press(BUTTON, SHEET_SEND_COMMENT, within=sheet)
        self.wait_for_sim_log(re.escape(f"note on device 1: {COMMENT}"))
        wait_until(lambda: text_of(field) == "", "the comment box to be emptied")

        # The name: edited, saved, and sent as the wearer's name.
        self.press(BUTTON, SHEET_EDIT_NAME, within=sheet)
        name_field = self.wait_for(TEXT_FIELD, SHEET_NAME_FIELD, within=sheet)
        set_text(name_field, RENAMED)
        self.press(BUTTON, SHEET_SAVE_NAME, within=sheet)
        self.wait_for_sim_log(re.escape(f"wearer on device 1: {RENAMED}"))
        self.wait_for(LABEL, SHEET_SAVED, within=sheet)
        self.wait_for(LABEL, re.compile(f"Participant name: {RENAMED}"), within=sheet)
        self.snapshot("renamed")

        self.press(BUTTON, SHEET_CLOSE, within=sheet)
        self.wait_for(BUTTON, RENAMED)
