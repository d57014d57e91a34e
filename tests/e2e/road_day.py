"""A whole study day at the desk, in one run of the app against one simulator: the informed
consent, a new participant on the free device, questionnaire 1 through the picker, the queue board
from anticipation through the presentation and the cooldown to offboarding (questionnaires 2 and 3
from the status sheet) and the participant's deletion, the settings card while the cooldown runs,
and the simulator's network dropping twice on the way. At the end every control request the
simulator received is checked against what the screens promised.

The two-minute presentation and cooldown run on a fast clock: the app and the simulator share
VANTALINE_FAST_CLOCK (the same speed and the same anchor), so their times agree. The settings
card's search finds the simulator by the HTTP probe and by the UDP probe, which goes to the
simulator's probe port on 127.0.0.1 only (VANTALINE_UDP_PROBE_PORT)."""

import glob
import json
import os
import re
import subprocess
import time

from harness import Road, extents_of, find_all, find_one, name_of, press, set_text, wait_until
from screens import (BADGE_CONNECTED, BUTTON, CONSENT_DONE, CONSENT_TITLE, DIALOG, HEADING,
                     INTAKE_ADD,
                     INTAKE_DEVICE_QUESTION, INTAKE_DISTANCE_FIELD, INTAKE_EMOJI_CONSENT,
                     INTAKE_ID_FIELD, INTAKE_LAST_PAGE_NEXT, INTAKE_NEXT, INTAKE_NICKNAME_FIELD,
                     INTAKE_START_RECORDING, INTAKE_STOP_RECORDING, LABEL,
                     PICKER_NEXT, PICKER_WELCOME, PRESENTING, QUEUE_LANES, RADIO_BUTTON,
                     RUNNER_DONE, RUNNER_NEXT, SAVE_ANSWERS, SECTION_ROW, SETTINGS_BUTTON,
                     SETTINGS_CARD, SETTINGS_DONE, SHEET_COMMENT_FIELD, SHEET_SEND_COMMENT,
                     SKIP_PROCEED, START_PRESENTING, SYNC_DONE, SYNC_PARTICIPANTS, TEXT_FIELD,
                     TILES)
from steps import ConsentSteps, FormSteps, HomeSteps, MailStandIn, QueueSteps

# How much faster the clocks of the app and the simulator run: the two-minute timers take 60 s
# each, time enough to start questionnaire 3 during the cooldown on a slow machine.
CLOCK_FACTOR = 2
# How long the simulator's network stays away each time, in real milliseconds.
OUTAGE_MS = 3000
# A timer of two minutes on the fast clock, in real seconds, with room for a slow machine.
TWO_MINUTES = 120 / CLOCK_FACTOR + 60

SIGNER = "Grace Hopper"
SIGNER_EMAIL = "grace@example.org"
# The participant of the day, on the simulator's free device.
DEVICE = "Chest 4"
DEVICE_ID = 4
PARTICIPANT_ID = "0042"
NICKNAME = "Robin"
DISTANCE = "4"
SMILE = "\U0001F642"
COMMENT = "Electrodes checked before the talk"
# The participant presenting on the simulator when the day starts, moved out of the way.
BEN = "Ben Ito"
SKIP_ALERT = re.compile(r"You have not answered this question.*", re.DOTALL)
HAIR_SAMPLE_NO = "No"
# A line of the simulator's request log: method, path, request id, status, body.
REQUEST_LINE = re.compile(r"^(POST) (\S+) request=(\S*) -> (\d+) body=(.*)$", re.MULTILINE)


def device_path(action):
    return f"/v1/control/devices/{DEVICE_ID}/{action}"


class DayRoad(ConsentSteps, FormSteps, HomeSteps, QueueSteps, Road):
    def setUp(self):
        self.mail = MailStandIn()
        # Both processes count fast time from the same instant, so their clocks agree.
        self.fast_clock = f"{CLOCK_FACTOR}@{int(time.time() * 1000)}"
        super().setUp()

    def simulator_arguments(self):
        return ["--udp-probe-port", "0", "--commands"]

    def simulator_environment(self):
        return {"VANTALINE_FAST_CLOCK": self.fast_clock}

    def app_environment(self):
        # The badge's every text on standard output tells the road when the app is back.
        return {"VANTALINE_FAST_CLOCK": self.fast_clock,
                "VANTALINE_UDP_PROBE_PORT": str(self.sim.probe_port),
                "VANTALINE_TRACE_BADGE": "1"}

    def fallback_host(self):
        # The HTTP probe asks both configured hosts; under a second name the simulator shows as
        # a host of its own, found by that probe alone.
        return "localhost"

    def test_day(self):
        self.wait_for(LABEL, BADGE_CONNECTED, timeout=60)
        self.consent()
        self.new_participant()
        self.questionnaire_1()
        self.queue_board()
        self.check_requests()

    # -- 1. informed consent ---------------------------------------------------------------------

    def consent(self):
        self.press(BUTTON, TILES[3])
        self.wait_for(HEADING, CONSENT_TITLE)
        self.tick_every_statement()
        self.fill_in_and_sign(SIGNER, SIGNER_EMAIL)
        press(self.reveal(BUTTON, CONSENT_DONE))
        self.wait_home()

        pdfs = glob.glob(os.path.join(self.sandbox, "Documents", "ConsentForms", "*.pdf"))
        self.assertEqual(len(pdfs), 1, pdfs)
        text = subprocess.run(["pdftotext", "-layout", pdfs[0], "-"], check=True,
                              capture_output=True, text=True, timeout=60).stdout
        self.assertIn(SIGNER, text)
        self.assertIn(SIGNER_EMAIL, text)
        ticks = re.findall(r"\bYes\b", text)
        self.log(f"the signed form reads back with {len(ticks)} ticks")
        self.assertGreaterEqual(len(ticks), 5, text)

        arguments = wait_until(self.mail.arguments, "the mail app to take the draft")
        attachments = [arguments[i + 1] for i, a in enumerate(arguments) if a == "--attach"]
        self.assertEqual(len(attachments), 2, arguments)
        self.assertEqual(os.path.realpath(attachments[0]), os.path.realpath(pdfs[0]))
        self.assertTrue(os.path.isfile(attachments[1]))
        self.assertEqual(arguments[-1], f"mailto:{SIGNER_EMAIL}")
        self.log("the mail app took the draft with both attachments")

    # -- 2. new participant ----------------------------------------------------------------------

    def new_participant(self):
        self.press(BUTTON, TILES[2])
        self.wait_for(HEADING, INTAKE_DEVICE_QUESTION)
        self.choose(DEVICE)
        self.press(BUTTON, INTAKE_NEXT)
        self.type_into(INTAKE_ID_FIELD, PARTICIPANT_ID)
        self.press(BUTTON, INTAKE_NEXT)
        self.type_into(INTAKE_NICKNAME_FIELD, NICKNAME)
        self.press(BUTTON, INTAKE_NEXT)
        self.type_into(INTAKE_DISTANCE_FIELD, DISTANCE)
        self.press(BUTTON, INTAKE_NEXT)
        self.choose(INTAKE_EMOJI_CONSENT)
        self.press(BUTTON, INTAKE_LAST_PAGE_NEXT)
        self.choose(SMILE)
        self.press(BUTTON, INTAKE_LAST_PAGE_NEXT)

        self.wait_for(HEADING, f"Add {NICKNAME} as a new participant?")
        self.wait_enabled(self.wait_for(BUTTON, INTAKE_ADD))
        self.press(BUTTON, INTAKE_ADD)
        self.wait_for(BUTTON, INTAKE_START_RECORDING, timeout=30)
        wearer = self.request(device_path("wearer"))
        self.assertEqual(wearer["wearer_name"], NICKNAME)
        self.assertIn(PARTICIPANT_ID, json.dumps(wearer))
        self.assertEqual(float(wearer["electrode_distance_cm"]), float(DISTANCE))
        self.assertIn(SMILE, json.dumps(wearer, ensure_ascii=False))
        self.request(device_path("questionnaire"))
        self.snapshot("registered")

        self.press(BUTTON, INTAKE_START_RECORDING)
        self.wait_for(BUTTON, INTAKE_STOP_RECORDING, timeout=30)
        self.assertIs(self.request(device_path("recording"))["recording"], True)
        self.wait_for_sim_log(rf"device {DEVICE_ID} now recording")
        self.go_home_with_code()

    # -- 3. questionnaire 1, with the network dropping on the way ---------------------------------

    def questionnaire_1(self):
        self.press(BUTTON, TILES[0])
        self.wait_for(LABEL, PICKER_WELCOME)
        self.press(BUTTON, re.compile(rf"{NICKNAME} \(.*\), Next: Questionnaire 1"), timeout=30)
        self.press(BUTTON, PICKER_NEXT)
        self.wait_gone(LABEL, PICKER_WELCOME)
        self.wait_for_sim_log(rf"device {DEVICE_ID} questionnaire q1 in_progress")

        # The scale skipped, confirmed through the alert; the hair sample answered.
        self.press(BUTTON, RUNNER_NEXT)
        alert = self.wait_for(DIALOG, SKIP_ALERT)
        self.press(BUTTON, SKIP_PROCEED, within=alert)
        self.wait_gone(DIALOG, SKIP_ALERT)
        self.choose(HAIR_SAMPLE_NO, RADIO_BUTTON)

        # The network goes away with the answer given; the runner keeps it.
        self.outage("while questionnaire 1 is answered")
        hair = self.wait_for(RADIO_BUTTON, HAIR_SAMPLE_NO)
        self.assertTrue(self.is_checked(hair))
        self.press(BUTTON, RUNNER_DONE)
        self.wait_for(HEADING, "All done, thanks!")
        self.press(BUTTON, SAVE_ANSWERS)

        answers = self.request(device_path("questionnaire"), count=2)
        self.assertIn("HAIR_SAMPLE_YN", json.dumps(answers))
        self.wait_for_sim_log(
            rf"device {DEVICE_ID} questionnaire q1 submitted, answered [^\n]*HAIR_SAMPLE_YN")
        pattern = os.path.join(self.sandbox, "**", "KorvixVantaline", "*", "*.json")
        files = wait_until(lambda: glob.glob(pattern, recursive=True), "the export file")
        with open(files[0], encoding="utf-8") as f:
            exported = json.dumps(json.load(f), ensure_ascii=False)
        self.assertIn("I will donate a hair sample.", exported)
        self.assertIn('"No"', exported)
        self.wait_for(LABEL, PICKER_WELCOME)
        self.go_home_with_code()

    # -- 4. the queue board, and 5. the settings card while the cooldown runs ---------------------

    def queue_board(self):
        self.press(BUTTON, TILES[1])
        for title in QUEUE_LANES:
            self.wait_for(LABEL, title)
        self.wait_in_lane(NICKNAME, "Onboarding phase")

        # The participant presenting when the day began is done: offboarding.
        self.drag_card(BEN, "Offboarding phase")
        self.wait_for_sim_log(r"POST /v1/control/devices/2/stage request=\S+ -> 200")
        self.wait_in_lane(BEN, "Offboarding phase")

        self.drag_card(NICKNAME, "Anticipation phase")
        self.assertEqual(self.request(device_path("stage"))["stage"], "anticipation")
        self.wait_in_lane(NICKNAME, "Anticipation phase")

        # Questionnaire 2 from the status sheet, with a comment for the device first.
        sheet = self.open_sheet()
        field = self.wait_for(TEXT_FIELD, SHEET_COMMENT_FIELD, within=sheet)
        set_text(field, COMMENT)
        self.wait_enabled(self.wait_for(BUTTON, SHEET_SEND_COMMENT, within=sheet))
        self.press(BUTTON, SHEET_SEND_COMMENT, within=sheet)
        self.wait_for_sim_log(re.escape(f"note on device {DEVICE_ID}: {COMMENT}"))
        self.answer_from_sheet(sheet, 2)
        # Its answers move the participant to the presentation.
        self.assertEqual(self.request(device_path("stage"), count=2)["stage"], "active")
        self.wait_in_lane(NICKNAME, "Active phase", timeout=30)

        start = self.wait_enabled(self.wait_for(BUTTON, START_PRESENTING), timeout=30)
        press(start)
        self.wait_for(BUTTON, PRESENTING)
        command = self.request("/v1/control/command")
        self.assertEqual(command["command"], "confirm_main")
        self.assertEqual(command["device_id"], DEVICE_ID)
        self.snapshot("presenting")

        # The network goes away while the participant presents; the end marker still goes out.
        self.outage("during the presentation")
        marker = self.request("/v1/markers", timeout=TWO_MINUTES)
        self.assertEqual(marker["label"], "presentation_ended")
        self.assertEqual(marker["device_id"], DEVICE_ID)
        self.wait_gone(BUTTON, PRESENTING, timeout=30)

        self.drag_card(NICKNAME, "Cooldown phase")
        self.assertEqual(self.request(device_path("stage"), count=3)["stage"], "cooldown")
        self.wait_in_lane(NICKNAME, "Cooldown phase")
        resting = self.wait_enabled(self.wait_for(BUTTON, "Start resting"))
        press(resting)
        timer = self.request("/v1/timer/start")
        self.assertEqual(timer["duration_ms"], 120_000)
        self.wait_for(LABEL, re.compile(r"\(\d+:\d\d remaining\)"))
        self.snapshot("cooldown")

        # Questionnaire 3 is due while the participant rests, then the settings card. On a slow
        # machine the rest may end before either is done: what the road checks does not depend
        # on it, but questionnaire 3 must start while the rest runs.
        sheet = self.open_sheet()
        self.answer_from_sheet(sheet, 3)
        self.settings_while_cooling_down()

        # The cooldown ends: the app moves the participant to offboarding.
        self.assertEqual(
            self.request(device_path("stage"), count=4, timeout=TWO_MINUTES)["stage"],
            "offboarding")
        self.wait_in_lane(NICKNAME, "Offboarding phase", timeout=30)

        # Deleted from the board: Korvix frees the device.
        self.delete_card(NICKNAME)
        cleared = self.request(device_path("wearer"), count=3)
        self.assertEqual(cleared["wearer_name"], "")
        wait_until(lambda: not self.showing(BUTTON, NICKNAME), f"{NICKNAME}'s card to go")
        self.snapshot("deleted")

    def settings_while_cooling_down(self):
        self.press(BUTTON, SETTINGS_BUTTON)
        card = self.wait_for(DIALOG, SETTINGS_CARD)
        self.press(SECTION_ROW, "Timers", within=card)
        # The row's time left, right under its title (the anticipation row follows it), while
        # the rest runs.
        def cooldown_row():
            title = find_one(card, LABEL, "Cooldown phase")
            if title is None:
                return None
            title_y = extents_of(title)[1]
            return next((label for label in find_all(card, LABEL, re.compile(r".*\d+:\d\d.*"))
                         if 0 < extents_of(label)[1] - title_y < 60), None)

        found = wait_until(lambda: cooldown_row() or self.cooldown_ended(),
                           "the cooldown timer's row")
        if found is True:
            self.log("the rest ended before the timers page showed it: its row is not checked")
        else:
            self.log(f"the timers page shows the cooldown timer at {name_of(found)}")
            self.snapshot("timers", settle=card)

        # The connection page: the simulator found by the UDP probe at 127.0.0.1 and, under its
        # other name, by the HTTP probe.
        self.press(SECTION_ROW, "Korvix connection", within=card)
        port = self.sim.port
        self.wait_for(BUTTON, within=card, timeout=30, description=re.compile(
            re.escape(f"127.0.0.1:{port}") + r" · session .*, UDP.*"))
        self.wait_for(BUTTON, within=card, timeout=30, description=re.compile(
            re.escape(f"localhost:{port}") + r" · session .*, HTTP.*"))
        self.snapshot("found", settle=card)
        self.press(BUTTON, SYNC_PARTICIPANTS, within=card)
        synced = self.wait_for(LABEL, SYNC_DONE, within=card)
        self.assertRegex(name_of(synced), r"^Vantaline already matches Korvix")

        # All devices: the participant's device records.
        self.press(SECTION_ROW, "All devices", within=card)
        self.wait_for(LABEL, DEVICE, within=card)
        self.wait_for(LABEL, NICKNAME, within=card)
        # Two devices record now: the one presenting at the start of the day, and this one.
        wait_until(lambda: len(find_all(card, BUTTON, "Stop")) == 2, "two recording devices")
        self.snapshot("devices", settle=card)
        self.press(BUTTON, SETTINGS_DONE, within=card)
        self.wait_gone(DIALOG, SETTINGS_CARD)

    # -- steps of the day ------------------------------------------------------------------------

    def outage(self, when):
        """Drops the simulator's every connection for a moment; waits until the app has lost
        Korvix and is connected again (its badge says so once more)."""
        connected = self.badge_lines().count(BADGE_CONNECTED)
        accepting = self.sim.log_text().count("accepting connections again")
        self.sim.drop(OUTAGE_MS)
        self.log(f"the simulator's network dropped {when}")
        wait_until(lambda: self.badge_lines()[-1:] != [BADGE_CONNECTED],
                   "the app to lose Korvix")
        self.wait_for_sim_log(r"accepting connections again", count=accepting + 1)
        wait_until(lambda: self.badge_lines().count(BADGE_CONNECTED) > connected,
                   "the app to be connected again", timeout=60)
        self.log("the app is connected again")

    def cooldown_ended(self):
        """Whether the app has moved the participant on to offboarding."""
        return any(path == device_path("stage") and status == 200
                   and isinstance(body, dict) and body.get("stage") == "offboarding"
                   for path, status, body in self.requests())

    def badge_lines(self):
        with open(self.app.log_path, encoding="utf-8", errors="replace") as f:
            return re.findall(r"^badge: (.*)$", f.read(), re.MULTILINE)

    def open_sheet(self):
        self.press(BUTTON, NICKNAME)
        return self.wait_for(DIALOG, NICKNAME)

    def answer_from_sheet(self, sheet, number):
        """Starts questionnaire `number` from the status sheet and answers every scale with the
        real pointer, then saves; the board comes back."""
        start = self.wait_for(BUTTON, f"Start Questionnaire {number}", within=sheet, timeout=30)
        self.wait_enabled(start, timeout=30)
        press(start)
        self.wait_for_sim_log(rf"device {DEVICE_ID} questionnaire q{number} in_progress")
        while not self.showing(HEADING, "All done, thanks!"):
            slider = self.wait_for("slider")
            question = name_of(slider)
            x, y, width, height = extents_of(slider)
            self.pointer.drag((x + width // 2, y + height // 2),
                              (x + width * 3 // 4, y + height // 2), steps=8)
            self.log(f"moved the scale {question[:40]!r}")
            next_button = RUNNER_DONE if self.showing(BUTTON, RUNNER_DONE) else RUNNER_NEXT
            self.press(BUTTON, next_button)
            # The page's one slider stays and takes the next question's text.
            wait_until(lambda: self.showing(HEADING, "All done, thanks!")
                       or not self.showing("slider", question), "the next page")
        self.press(BUTTON, SAVE_ANSWERS)
        self.wait_for_sim_log(
            rf"device {DEVICE_ID} questionnaire q{number} submitted with \d+ answers")
        for title in QUEUE_LANES:
            self.wait_for(LABEL, title)

    def delete_card(self, name):
        """A long press puts the board in edit mode; the card's delete control asks first."""
        x, y, width, height = extents_of(self.wait_for(BUTTON, name))
        middle = (x + width // 2, y + height // 2)
        self.pointer.drag(middle, middle, steps=1, hold=1.5)
        self.press(BUTTON, f"Delete {name}")
        alert = self.wait_for(DIALOG, re.compile(r".*"))
        self.press(BUTTON, "Confirm", within=alert)

    # -- what the simulator received --------------------------------------------------------------

    def requests(self):
        """Every control request in the simulator's log: (path, status, body)."""
        found = []
        for method, path, _, status, body in REQUEST_LINE.findall(self.sim.log_text()):
            try:
                parsed = json.loads(body)
            except ValueError:
                parsed = body
            found.append((path, int(status), parsed))
        return found

    def request(self, path, count=1, timeout=30):
        """The body of the `count`-th request to `path`, once the simulator has accepted it."""
        def accepted():
            bodies = [body for p, status, body in self.requests() if p == path and status == 200]
            return bodies[count - 1] if len(bodies) >= count else None

        body = wait_until(accepted, f"request {count} to {path}", timeout)
        self.log(f"the simulator accepted request {count} to {path}")
        return body

    def check_requests(self):
        requests = self.requests()
        refused = [(path, status) for path, status, _ in requests if status != 200]
        self.assertEqual(refused, [], "requests the simulator refused")
        ours = [(path, body) for path, _, body in requests
                if path.startswith(f"/v1/control/devices/{DEVICE_ID}/")
                or (isinstance(body, dict) and body.get("device_id") == DEVICE_ID)]
        steps = []
        for path, body in ours:
            action = path.rsplit("/", 1)[-1]
            if action == "stage":
                steps.append(f"stage {body['stage']}")
            elif action == "questionnaire":
                steps.append(f"questionnaire {body.get('questionnaire_id', '?')}")
            elif action == "questionnaire_status":
                steps.append(f"report {body['slot']} {body['state']}")
            elif action == "wearer":
                steps.append("wearer cleared" if not body.get("wearer_name") else "wearer")
            elif action == "recording":
                steps.append(f"recording {body['recording']}")
            elif action == "notes":
                steps.append("note")
            elif action == "markers":
                steps.append(f"marker {body['label']}")
            elif action == "command":
                steps.append(f"command {body['command']}")
            else:
                steps.append(action)
        self.log("the participant's requests: " + ", ".join(steps))
        promised = ["wearer", "recording True", "report q1 in_progress", "questionnaire q1",
                    "report q1 submitted", "stage anticipation", "note",
                    "report q2 in_progress", "questionnaire q2", "report q2 submitted",
                    "stage active", "command confirm_main", "marker presentation_ended",
                    "stage cooldown", "report q3 in_progress", "questionnaire q3",
                    "report q3 submitted", "stage offboarding", "wearer cleared"]
        # The rest ends on its own time: the move to offboarding comes after questionnaire 3 has
        # started (on a slow machine before it is submitted) and before the deletion.
        self.assertIn("stage offboarding", steps)
        self.assertIn("report q3 in_progress", steps)
        self.assertIn("wearer cleared", steps)
        self.assertTrue(steps.index("report q3 in_progress") < steps.index("stage offboarding")
                        < steps.index("wearer cleared"), steps)
        steps.remove("stage offboarding")
        promised.remove("stage offboarding")
        # Questionnaire 2's closing report and its move to the active stage go out side by side:
        # either may reach Korvix first. Both come after the upload and before the presentation.
        self.assertIn("report q2 submitted", steps)
        self.assertTrue(steps.index("questionnaire q2") < steps.index("report q2 submitted")
                        < steps.index("command confirm_main"), steps)
        steps.remove("report q2 submitted")
        promised.remove("report q2 submitted")
        position = 0
        for step in steps:
            if position < len(promised) and step == promised[position]:
                position += 1
        self.assertEqual(position, len(promised),
                         f"missing {promised[position:]} in order from {steps}")
        timers = [body for path, _, body in requests if path == "/v1/timer/start"]
        self.assertEqual(len(timers), 1, timers)

