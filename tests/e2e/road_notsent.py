"""Korvix drops while Cleo Marsh answers questionnaire 1: "Save answers" keeps her answers on the
tablet and the ending leads with that: its heading says they were saved but not sent, an alert
line says when they were tried, and it offers "Try again" and a way out. A "Try again" while the
host is still away fails too, and the alert line says so anew ("Still not sent, …"), which
assistive technology hears as a change of its name. Once the host is back, "Try again" sends
them, and Korvix receives the upload exactly once (the simulator's log says so); the picker is
back at its list with her first questionnaire done."""

import glob
import os
import re
import time

from gi.repository import Atspi, GLib

from harness import Road, find_all, name_of, press, role_of, wait_until
from screens import (ALERT, BUTTON, ENDING_DONE, HEADING, LABEL, LEAVE_WITHOUT_SENDING,
                     NOT_SENT, NOT_SENT_HEADING, NOT_SENT_TRIED, PICKER_WELCOME,
                     SAVE_ANSWERS, STILL_NOT_SENT_TRIED, TRY_AGAIN)
from steps import QuestionnaireOneSteps

CLEO_DUE = re.compile(r"Cleo Marsh \(P-\d+\), Next: Questionnaire 1")
CLEO_DONE = re.compile(r"Cleo Marsh \(P-\d+\), 1 of 4 questionnaires done")
# The host stays away until the road lets it back (a new drop of 0 ms ends the refusal), so that
# both failed attempts happen while it is away, however slow the machine.
AWAY_MS = 600000
UPLOAD = r"POST /v1/control/devices/3/questionnaire request=\S+ -> 200"
NAME_CHANGED = "object:property-change:accessible-name"


def minutes_between(start, end):
    """Every local "HH:MM" from the wall time `start` to `end` (seconds since 1970)."""
    first, last = int(start) // 60, int(end) // 60
    return {time.strftime("%H:%M", time.localtime(minute * 60))
            for minute in range(first, last + 1)}


class NameChanges:
    """The changes of accessible names, as a screen reader hears of them: the role of each object
    that says its name changed. Events arrive through GLib's main context, which `count` runs."""

    def __init__(self):
        self.roles = []
        self.listener = Atspi.EventListener.new(self._changed)
        self.listener.register(NAME_CHANGED)

    def _changed(self, event):
        try:
            self.roles.append(role_of(event.source))
        except GLib.Error:
            pass

    def count(self, role):
        """How many name changes of objects with `role` have arrived so far."""
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass
        return self.roles.count(role)

    def close(self):
        self.listener.deregister(NAME_CHANGED)


class NotSentRoad(Road, QuestionnaireOneSteps):
    def simulator_arguments(self):
        return ["--commands"]

    def test_saved_while_korvix_is_away_then_sent_once(self):
        # Listening from the start: the app sends the events once it knows someone listens.
        names = NameChanges()
        self.addCleanup(names.close)
        self.open_questionnaire_one(CLEO_DUE)

        # The host goes away while she answers.
        self.sim.drop(AWAY_MS)
        self.wait_for_sim_log(r"dropped every connection")
        self.answer_questionnaire_one()
        before = time.time()
        self.press(BUTTON, SAVE_ANSWERS)

        # Not sent, and the screen leads with that; the answers are on the tablet.
        self.wait_for(HEADING, NOT_SENT_HEADING)
        self.wait_for(LABEL, NOT_SENT)
        first = self.wait_for(ALERT, NOT_SENT_TRIED)
        self.assertIn(NOT_SENT_TRIED.fullmatch(name_of(first)).group(1),
                      minutes_between(before, time.time()))
        self.assertFalse(self.showing(HEADING, ENDING_DONE))
        try_again = self.wait_enabled(self.wait_for(BUTTON, TRY_AGAIN))
        self.wait_for(BUTTON, LEAVE_WITHOUT_SENDING)
        self.snapshot("not-sent")
        pattern = os.path.join(self.sandbox, "**", "KorvixVantaline", "*", "*.json")
        files = wait_until(lambda: glob.glob(pattern, recursive=True), "the export file")
        self.assertEqual(len(files), 1, files)

        # "Try again" while the host is still away: the alert line says it failed once more,
        # with that attempt's time, and says so to assistive technology: its name changes again.
        announced = wait_until(lambda: names.count(ALERT), "the alert line to be announced")
        before = time.time()
        press(try_again)
        self.log(f"pressed {TRY_AGAIN!r} while the host is away")
        again = self.wait_for(ALERT, STILL_NOT_SENT_TRIED)
        self.assertIn(STILL_NOT_SENT_TRIED.fullmatch(name_of(again)).group(1),
                      minutes_between(before, time.time()))
        wait_until(lambda: names.count(ALERT) > announced,
                   "the alert line's new name to be announced")
        self.log("the alert line's new name was announced")
        self.wait_for(HEADING, NOT_SENT_HEADING)
        self.wait_enabled(self.wait_for(BUTTON, TRY_AGAIN))
        self.snapshot("not-sent-twice")
        self.assertEqual(re.findall(UPLOAD, self.sim.log_text()), [])

        # The host comes back; the app reconnects with its backoff. Until it has Korvix's
        # status again a press is refused on the tablet (nothing reaches the host), and the
        # ending offers "Try again" once more.
        self.sim.drop(0)
        self.wait_for_sim_log(r"accepting connections again")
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
