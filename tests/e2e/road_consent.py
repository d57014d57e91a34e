"""Informed consent: a participant ticks every statement, types a name and an e-mail address,
signs with a pointer drag on the signature box and presses "Done": the signed PDF is on disk, the
stand-in mail app received the draft with both attachments, and the form has gone home."""

import glob
import os
import stat

from harness import Road, press
from screens import BUTTON, CONSENT_DONE, CONSENT_TITLE, HEADING, TILES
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
