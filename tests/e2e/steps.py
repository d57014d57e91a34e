"""Steps that more than one road takes, as mixins of `harness.Road`: a road that fills in the
consent form, registers a participant or moves cards on the queue board takes them from here, so
that the day and the single-screen roads do the same thing the same way."""

import os
import stat
import tempfile
import time

import re

from harness import extents_of, find_all, find_one, press, set_text, text_of, wait_until
from screens import (BUTTON, CONSENT_EMAIL_FIELD, CONSENT_NAME_FIELD, CONSENT_SIGNATURE_BOX,
                     CONSENT_YES, DEFAULT_HOME_CODE, DIALOG, ENDING_DONE, HEADING, HOME_BUTTON,
                     HOME_CODE_ALERT, HOME_CODE_CONFIRM, IMAGE, LABEL, PASSWORD_FIELD,
                     PICKER_NEXT, PICKER_WELCOME, QUEUE_LANES, RADIO, RADIO_BUTTON, RUNNER_DONE,
                     RUNNER_NEXT, SKIP_PROCEED, TEXT_FIELD, TILES)

# The consent form's statements, each with its own "Yes".
CONSENT_STATEMENTS = 5


class MailStandIn:
    """The desktop's mail app, stood in for: xdg-email records its arguments, xdg-mime names a
    mail app. Both come first on the PATH the app is started with."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="consent-mail-")
        self.record = os.path.join(self.folder, "arguments")
        self._write("xdg-email", "#!/bin/sh\n"
                    f"for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '{self.record}'\n")
        self._write("xdg-mime", "#!/bin/sh\necho mailclient.desktop\n")
        os.environ["PATH"] = self.folder + os.pathsep + os.environ.get("PATH", "")
        os.environ.pop("MAILER", None)

    def _write(self, name, script):
        path = os.path.join(self.folder, name)
        with open(path, "w") as f:
            f.write(script)
        os.chmod(path, stat.S_IRWXU)

    def arguments(self):
        """What xdg-email was called with; None while it has not been called."""
        if not os.path.exists(self.record):
            return None
        with open(self.record, "rb") as f:
            return [a.decode() for a in f.read().split(b"\0")[:-1]]


class ConsentSteps:
    def lies_in_window(self, node):
        """Whether the object lies wholly inside the window, below its header bar."""
        _, window_y, _, window_height = extents_of(self.window)
        _, y, _, height = extents_of(node)
        return y >= window_y + 60 and y + height <= window_y + window_height - 10

    def scroll_down(self):
        """Drags the form up by about a third of the window, beside its cards, as a finger does
        that rests before it lifts (no flick)."""
        window_x, window_y, window_width, window_height = extents_of(self.window)
        x = window_x + window_width - 80
        self.pointer.drag((x, window_y + window_height - 100), (x, window_y + 400), steps=10,
                          hold=0.3)
        time.sleep(0.5)

    def reveal(self, role, name):
        """The object, once scrolled wholly into the window."""
        for _ in range(12):
            node = find_one(self.window, role, name)
            if node is not None and self.lies_in_window(node):
                return node
            self.scroll_down()
        self.fail(f"{role} {name!r} did not scroll into view")

    def tick_every_statement(self):
        """The statements lie below the letter: scrolls down as a finger does, ticking each Yes
        box as it comes into view. Returns the statements ticked."""
        ticked = set()
        for _ in range(12):
            for button in find_all(self.window, BUTTON, CONSENT_YES):
                statement = button.get_description()
                if statement not in ticked and self.lies_in_window(button):
                    press(button)
                    ticked.add(statement)
            if len(ticked) == CONSENT_STATEMENTS:
                break
            self.scroll_down()
        self.assertEqual(len(ticked), CONSENT_STATEMENTS, ticked)
        self.log("ticked Yes on every statement")
        return ticked

    def fill_in_and_sign(self, name, email):
        """Types the name and the e-mail address and signs with a pointer drag."""
        set_text(self.reveal(TEXT_FIELD, CONSENT_NAME_FIELD), name)
        field = self.reveal(TEXT_FIELD, CONSENT_EMAIL_FIELD)
        set_text(field, email)
        self.assertEqual(text_of(field), email)
        pad = self.reveal(IMAGE, CONSENT_SIGNATURE_BOX)
        x, y, width, height = extents_of(pad)
        self.pointer.drag((x + width // 8, y + height * 2 // 3),
                          (x + width * 7 // 8, y + height // 3), steps=16)
        self.log("signed with a pointer drag")


class HomeSteps:
    def wait_home(self):
        for tile in TILES:
            self.wait_for(BUTTON, tile)

    def go_home_with_code(self):
        """The intake and the questionnaires lock the way home behind the home code."""
        self.press(BUTTON, HOME_BUTTON)
        alert = self.wait_for(DIALOG, HOME_CODE_ALERT)
        set_text(self.wait_for(PASSWORD_FIELD, within=alert), DEFAULT_HOME_CODE)
        self.press(BUTTON, HOME_CODE_CONFIRM, within=alert)
        self.wait_home()


class QuestionnaireOneSteps:
    UNANSWERED = re.compile(r"You have not answered this question.*")

    def open_questionnaire_one(self, row):
        """From the home screen through the picker's `row` (on device 3) to the questionnaire's
        first page, once Korvix has heard that it started."""
        self.press(BUTTON, TILES[0])
        self.wait_for(LABEL, PICKER_WELCOME)
        self.press(BUTTON, row)
        self.press(BUTTON, PICKER_NEXT)
        self.wait_gone(LABEL, PICKER_WELCOME)
        self.wait_for_sim_log(r"device 3 questionnaire q1 in_progress")

    def answer_questionnaire_one(self):
        """The simulator's questionnaire 1, from its first page to its ending: the scale left
        unanswered and skipped, "No" to the hair sample."""
        self.press(BUTTON, RUNNER_NEXT)
        alert = self.wait_for(DIALOG, self.UNANSWERED)
        self.press(BUTTON, SKIP_PROCEED, within=alert)
        self.wait_gone(DIALOG, self.UNANSWERED)
        self.press(RADIO_BUTTON, "No")
        self.press(BUTTON, RUNNER_DONE)
        self.wait_for(HEADING, ENDING_DONE)


class FormSteps:
    """Choosing an option and typing an answer, as the intake's and the runner's pages ask."""

    def choose(self, name, role=RADIO):
        self.press(role, name)
        row = self.wait_for(role, name)
        wait_until(lambda: self.is_checked(row), f"{name!r} to be chosen")

    def type_into(self, field_name, value, within=None):
        field = self.wait_for(TEXT_FIELD, field_name, within=within)
        set_text(field, value)
        wait_until(lambda: text_of(field) == value, f"{field_name!r} to read {value!r}")
        return field


class QueueSteps:
    def lane_bands(self):
        """Each lane's title and its top and bottom on the screen: the lanes share the board's
        height, and each ends with the bar under its title."""
        bottoms = []
        for title in QUEUE_LANES:
            _, y, _, height = extents_of(self.wait_for(LABEL, title))
            bottoms.append(y + height + 3)
        lane_height = bottoms[1] - bottoms[0]
        return [(title, bottom - lane_height, bottom)
                for title, bottom in zip(QUEUE_LANES, bottoms)]

    def lane_of(self, name):
        if not self.showing(BUTTON, name):
            return None
        _, y, _, height = extents_of(self.wait_for(BUTTON, name))
        middle = y + height / 2
        for title, top, bottom in self.lane_bands():
            if top <= middle < bottom:
                return title
        return None

    def drag_card(self, name, lane):
        x, y, width, height = extents_of(self.wait_for(BUTTON, name))
        start = (x + width // 2, y + height // 2)
        band = next((top, bottom) for title, top, bottom in self.lane_bands() if title == lane)
        end = (start[0] + 40, (band[0] + band[1]) // 2)
        self.pointer.drag(start, end, steps=16)
        self.log(f"dragged {name} to {lane}")

    def wait_in_lane(self, name, lane, timeout=None):
        kwargs = {} if timeout is None else {"timeout": timeout}
        wait_until(lambda: self.lane_of(name) == lane, f"{name}'s card in {lane}", **kwargs)
        self.log(f"{name} is in {lane}")
