"""Korvix goes away and comes back: with the simulator gone the badge shows the error; once it is
back on the same port, "Korvix connected" again."""

from harness import Road, text_of
from screens import BADGE_CONNECTED, BADGE_ERROR, LABEL


class ReconnectRoad(Road):
    def test_korvix_comes_back(self):
        self.wait_for(LABEL, BADGE_CONNECTED, timeout=60)

        self.sim.kill()
        self.log("korvix-sim killed")
        badge = self.wait_for(LABEL, BADGE_ERROR, timeout=90)
        self.assertRegex(text_of(badge), BADGE_ERROR)
        self.snapshot("error")

        self.sim.start()
        self.log(f"korvix-sim back on port {self.sim.port}")
        self.wait_for(LABEL, BADGE_CONNECTED, timeout=90)
