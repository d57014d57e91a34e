"""Queue board: the simulator's participants in their lanes; a card dragged by the real pointer
from one lane to the next moves there on screen and on Korvix (its stage move reaches the
simulator); "Start presenting" for the first of the active lane asks Korvix to confirm the main
stage and turns into "Presenting..."."""

import os
import re

from harness import Road, extents_of, wait_until
from screens import (BUTTON, LABEL, PRESENTING, QUEUE_LANES, START_PRESENTING, TILES)

QUEUE_TILE = TILES[1]
# The simulator's wearers: Ada Park waits in anticipation on device 1, Ben Ito presents on
# device 2.
ADA = "Ada Park"
BEN = "Ben Ito"


class QueueRoad(Road):
    def test_queue(self):
        self.press(BUTTON, QUEUE_TILE)
        for title in QUEUE_LANES:
            self.wait_for(LABEL, title)
        self.wait_for(BUTTON, ADA)
        self.wait_for(BUTTON, BEN)
        self.snapshot("lanes")

        # Ben leaves the active lane for the cooldown lane, Ada moves up into the active one.
        self.drag_card(BEN, "Cooldown phase")
        self.wait_for_request(r"POST /v1/control/devices/2/stage request=\S+ -> 200")
        self.drag_card(ADA, "Active phase")
        self.wait_for_request(r"POST /v1/control/devices/1/stage request=\S+ -> 200")
        wait_until(lambda: self.lane_of(ADA) == "Active phase", "Ada's card in the active lane")
        wait_until(lambda: self.lane_of(BEN) == "Cooldown phase", "Ben's card in cooldown")
        self.snapshot("moved")

        # Ada is first in the active lane now: her presentation starts.
        start = self.wait_for(BUTTON, START_PRESENTING)
        wait_until(lambda: start.get_state_set().contains(self.enabled_state()),
                   '"Start presenting" to be enabled')
        self.press(BUTTON, START_PRESENTING)
        self.wait_for(BUTTON, PRESENTING)
        self.wait_for_request(r"POST /v1/control/command request=\S+ -> 200")
        self.snapshot("presenting")

    @staticmethod
    def enabled_state():
        from gi.repository import Atspi
        return Atspi.StateType.ENABLED

    def lane_bands(self):
        """Each lane's title and its top and bottom on the screen: the lanes share the board's
        height, and each ends with the bar under its title."""
        bottoms = []
        for title in QUEUE_LANES:
            _, y, _, height = extents_of(self.wait_for(LABEL, title))
            bottoms.append(y + height + 3)
        lane_height = bottoms[1] - bottoms[0]
        return [(title, bottom - lane_height, bottom) for title, bottom in zip(QUEUE_LANES, bottoms)]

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

    def wait_for_request(self, pattern):
        path = os.path.join(self.sim.log_dir, f"korvix-sim.{self.sim.starts}.log")

        def seen():
            with open(path) as f:
                return re.search(pattern, f.read())

        wait_until(seen, f"the simulator to log {pattern!r}")
