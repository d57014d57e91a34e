"""Informed consent: a participant ticks every statement, types a name and an e-mail address,
signs with a pointer drag on the signature box and presses "Done": the signed PDF is on disk, the
stand-in mail app received the draft with both attachments, and the form has gone home. A name in
other scripts is printed and mailed as typed; an address that would smuggle a field into the mail
app's command line is refused on the form, before any PDF or mail."""

import glob
import os
import re
import stat
import subprocess

from harness import Road, find_one, press
from screens import (BUTTON, CONSENT_ALERT, CONSENT_ALERT_OK, CONSENT_DONE, CONSENT_TITLE, DIALOG,
                     HEADING, LABEL, TILES)
from steps import ConsentSteps, MailStandIn

CONSENT_TILE = "Informed consent"
LETTER = "Infomationletter_eng_quillaby.docx.pdf"


class ConsentRoad(ConsentSteps, Road):
    def setUp(self):
        self.mail = MailStandIn()
        super().setUp()

    def test_consent(self):
        self.press(BUTTON, CONSENT_TILE)
        self.wait_for(HEADING, CONSENT_TITLE)
        self.tick_every_statement()
        self.fill_in_and_sign("Ada Lovelace", "ada@example.org")
        self.snapshot("signed")

        press(self.reveal(BUTTON, CONSENT_DONE))
        self.log(f"pressed {BUTTON} {CONSENT_DONE!r}")
        # The mail app took the draft: the form goes home.
        for tile in TILES:
            self.wait_for(BUTTON, tile)

        pdfs = glob.glob(os.path.join(self.sandbox, "Documents", "ConsentForms", "*.pdf"))
        self.assertEqual(len(pdfs), 1, pdfs)
        pdf = pdfs[0]
        self.assertRegex(os.path.basename(pdf), r"^Ada_Lovelace_\d{8}_\d{6}_informed_consent\.pdf$")
        self.assertEqual(stat.S_IMODE(os.stat(pdf).st_mode), 0o600)
        with open(pdf, "rb") as f:
            self.assertEqual(f.read(5), b"%PDF-")

        arguments = self.mail.arguments()
        self.log(f"xdg-email got {len(arguments)} arguments")
        self.assertEqual(arguments[0:2], ["--utf8", "--subject"])
        self.assertEqual(arguments[2], "Informed Consent form van deelname Vennoria experiment "
                                       "op Quillaby voor Ada Lovelace")
        self.assertEqual(arguments[3], "--body")
        self.assertTrue(arguments[4].startswith("Geachte Ada Lovelace,\n\n"))
        self.assertEqual(arguments[5], "--attach")
        self.assertEqual(os.path.realpath(arguments[6]), os.path.realpath(pdf))
        self.assertEqual(arguments[7], "--attach")
        self.assertEqual(os.path.basename(arguments[8]), LETTER)
        self.assertTrue(os.path.isfile(arguments[8]))
        self.assertEqual(arguments[9:], ["mailto:ada@example.org"])

    def test_non_latin_name(self):
        name = "Jos\u00e9 \u00d1\u00fa\u00f1ez \u674e\u5c0f\u9f99"
        self.press(BUTTON, CONSENT_TILE)
        self.wait_for(HEADING, CONSENT_TITLE)
        self.tick_every_statement()
        self.fill_in_and_sign(name, "jose.nunez+study@example.org")
        self.assertIsNone(find_one(self.window, LABEL,
                                   re.compile("The consent form cannot print.*", re.DOTALL)))
        press(self.reveal(BUTTON, CONSENT_DONE))
        for tile in TILES:
            self.wait_for(BUTTON, tile)

        pdfs = glob.glob(os.path.join(self.sandbox, "Documents", "ConsentForms", "*.pdf"))
        self.assertEqual(len(pdfs), 1, pdfs)
        text = subprocess.run(["pdftotext", pdfs[0], "-"], capture_output=True, check=True,
                              text=True).stdout
        self.assertIn(name, " ".join(text.split()))
        fonts = subprocess.run(["pdffonts", pdfs[0]], capture_output=True, check=True,
                               text=True).stdout.splitlines()[2:]
        self.assertTrue(fonts)
        for font in fonts:
            self.assertEqual(font.split()[-5], "yes", font)
        arguments = self.mail.arguments()
        self.assertTrue(arguments[2].endswith(" voor " + name), arguments[2])
        self.assertEqual(arguments[9:], ["mailto:jose.nunez%2Bstudy@example.org"])

    def test_hostile_address(self):
        hostile = "x',attachment='/home/user/Documents/ConsentForms'@a.b"
        self.press(BUTTON, CONSENT_TILE)
        self.wait_for(HEADING, CONSENT_TITLE)
        self.tick_every_statement()
        self.fill_in_and_sign("Ada Lovelace", hostile)
        self.wait_for(LABEL, re.compile("The mail app cannot take this address safely.*"))
        self.snapshot("refused")
        press(self.reveal(BUTTON, CONSENT_DONE))
        alert = self.wait_for(DIALOG, CONSENT_ALERT)
        self.assertTrue(alert.get_description().startswith(
            "The mail app cannot take this email address safely."), alert.get_description())
        self.press(BUTTON, CONSENT_ALERT_OK, within=alert)
        self.wait_gone(DIALOG, CONSENT_ALERT)
        # Nothing was saved or handed over; the form and its entries stay.
        self.assertEqual(glob.glob(os.path.join(self.sandbox, "Documents", "ConsentForms", "*")), [])
        self.assertIsNone(self.mail.arguments())
        self.wait_for(HEADING, CONSENT_TITLE)
