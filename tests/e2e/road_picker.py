"""Participant picker: the simulator's participants listed with their progress; Cleo Marsh, in
onboarding on device 3, chooses her row and answers questionnaire 1 (the first question skipped
through the skip alert, the second answered) up to "Save answers". Korvix hears the start, the
answers and the closing report (the simulator logs them), the answers land in the export folder,
and the picker is back at its list with her first questionnaire done."""

import glob
import json
import os
import re

from harness import Road, wait_until
from screens import BUTTON, LABEL, PICKER_NEXT, PICKER_WELCOME, SAVE_ANSWERS, TILES
from steps import QuestionnaireOneSteps

QUESTIONNAIRES_TILE = TILES[0]
# The simulator's wearer in onboarding, on device 3: questionnaire 1 is due for her.
CLEO_DUE = re.compile(r"Cleo Marsh \(P-\d+\), Next: Questionnaire 1")
CLEO_DONE = re.compile(r"Cleo Marsh \(P-\d+\), 1 of 4 questionnaires done")


class PickerRoad(Road, QuestionnaireOneSteps):
    def test_picker(self):
        self.press(BUTTON, QUESTIONNAIRES_TILE)
        self.wait_for(LABEL, PICKER_WELCOME)
        # Korvix's wearers reach the list through the reconciliation.
        self.wait_for(BUTTON, re.compile(r"Ada Park \(P-\d+\), .*"))
        self.press(BUTTON, CLEO_DUE)
        self.snapshot("chosen")
        self.press(BUTTON, PICKER_NEXT)

        # The runner: the scale left unanswered and skipped, the hair sample answered.
        self.wait_gone(LABEL, PICKER_WELCOME)
        self.wait_for_sim_log(r"device 3 questionnaire q1 in_progress")
        self.answer_questionnaire_one()
        self.snapshot("ending")
        self.press(BUTTON, SAVE_ANSWERS)

        # At Korvix: the answers, then the closing report naming the answered question.
        self.wait_for_sim_log(r"device 3 questionnaire q1 submitted with \d+ answers")
        self.wait_for_sim_log(r"device 3 questionnaire q1 submitted, answered [^\n]*HAIR_SAMPLE_YN")
        self.wait_for_sim_log(r"POST /v1/control/devices/3/questionnaire request=\S+ -> 200")

        # In the export folder: one file for questionnaire 1 with the answer given.
        pattern = os.path.join(self.sandbox, "**", "KorvixVantaline", "*", "*.json")
        files = wait_until(lambda: glob.glob(pattern, recursive=True), "the export file")
        self.assertEqual(len(files), 1, files)
        self.log(f"exported {os.path.relpath(files[0], self.sandbox)}")
        with open(files[0], encoding="utf-8") as f:
            exported = json.load(f)
        text = json.dumps(exported, ensure_ascii=False)
        self.assertIn("I will donate a hair sample.", text)
        self.assertIn('"No"', text)
        self.assertIn("Session 1", text)

        # Back at the list, her first questionnaire done and nothing chosen.
        self.wait_for(LABEL, PICKER_WELCOME)
        self.wait_for(BUTTON, CLEO_DONE)
        self.snapshot("back-at-the-list")
