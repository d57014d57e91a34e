"""Informed consent: a participant ticks every statement, types a name and an e-mail address,
signs with a pointer drag on the signature box and presses "Done": the signed PDF is on disk, the
stand-in mail app received the draft with both attachments, and the form has gone home."""

import glob
import os
import stat
import tempfile
import time

from harness import Road, extents_of, find_all, find_one, press, set_text, text_of
from screens import (BUTTON, CONSENT_DONE, CONSENT_EMAIL_FIELD, CONSENT_NAME_FIELD,
                     CONSENT_SIGNATURE_BOX, CONSENT_TITLE, CONSENT_YES, HEADING, IMAGE, TEXT_FIELD,
                     TILES)

CONSENT_TILE = "Informed consent"
LETTER = "Infomationletter_eng_quillaby.docx.pdf"


class ConsentRoad(Road):
    def setUp(self):
        # The desktop's mail app, stood in for: xdg-email records its arguments, xdg-mime names
        # a mail app. The app finds both first on its PATH.
        self.mail_dir = tempfile.mkdtemp(prefix="consent-mail-")
        self.record = os.path.join(self.mail_dir, "arguments")
        self._stand_in("xdg-email", "#!/bin/sh\n"
                       f"for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '{self.record}'\n")
        self._stand_in("xdg-mime", "#!/bin/sh\necho mailclient.desktop\n")
        os.environ["PATH"] = self.mail_dir + os.pathsep + os.environ.get("PATH", "")
        os.environ.pop("MAILER", None)
        super().setUp()

    def _stand_in(self, name, script):
        path = os.path.join(self.mail_dir, name)
        with open(path, "w") as f:
            f.write(script)
        os.chmod(path, stat.S_IRWXU)

    def test_consent(self):
        self.press(BUTTON, CONSENT_TILE)
        self.wait_for(HEADING, CONSENT_TITLE)

        # The statements lie below the letter: scroll down as a finger does, ticking each Yes box
        # as it comes into view.
        ticked = set()
        for _ in range(12):
            for button in find_all(self.window, BUTTON, CONSENT_YES):
                statement = button.get_description()
                if statement not in ticked and self.lies_in_window(button):
                    press(button)
                    ticked.add(statement)
            if len(ticked) == 5:
                break
            self.scroll_down()
        self.assertEqual(len(ticked), 5, ticked)
        self.log("ticked Yes on every statement")

        name = self.reveal(TEXT_FIELD, CONSENT_NAME_FIELD)
        set_text(name, "Ada Lovelace")
        email = self.reveal(TEXT_FIELD, CONSENT_EMAIL_FIELD)
        set_text(email, "ada@example.org")
        self.assertEqual(text_of(email), "ada@example.org")

        pad = self.reveal(IMAGE, CONSENT_SIGNATURE_BOX)
        x, y, width, height = extents_of(pad)
        self.pointer.drag((x + width // 8, y + height * 2 // 3),
                          (x + width * 7 // 8, y + height // 3), steps=16)
        self.log("signed with a pointer drag")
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

        with open(self.record, "rb") as f:
            arguments = [a.decode() for a in f.read().split(b"\0")[:-1]]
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
