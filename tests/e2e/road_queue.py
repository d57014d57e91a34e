"""Queue board: the simulator's participants in their lanes; a card dragged by the real pointer
from one lane to the next moves there on screen and on Korvix (its stage move reaches the
simulator); "Start presenting" for the first of the active lane asks Korvix to confirm the main
stage and turns into "Presenting..."."""

from harness import Road
from screens import BUTTON, LABEL, PRESENTING, QUEUE_LANES, START_PRESENTING, TILES
from steps import QueueSteps

QUEUE_TILE = TILES[1]
# The simulator's wearers: Ada Park waits in anticipation on device 1, Ben Ito presents on
# device 2.
ADA = "Ada Park"
BEN = "Ben Ito"


class QueueRoad(QueueSteps, Road):
    def test_queue(self):
        self.press(BUTTON, QUEUE_TILE)
        for title in QUEUE_LANES:
            self.wait_for(LABEL, title)
        self.wait_for(BUTTON, ADA)
        self.wait_for(BUTTON, BEN)
        self.snapshot("lanes")

        # Ben leaves the active lane for the cooldown lane, Ada moves up into the active one.
        self.drag_card(BEN, "Cooldown phase")
        self.wait_for_sim_log(r"POST /v1/control/devices/2/stage request=\S+ -> 200")
        self.drag_card(ADA, "Active phase")
        self.wait_for_sim_log(r"POST /v1/control/devices/1/stage request=\S+ -> 200")
        self.wait_in_lane(ADA, "Active phase")
        self.wait_in_lane(BEN, "Cooldown phase")
        self.snapshot("moved")

        # Ada is first in the active lane now: her presentation starts.
        self.wait_enabled(self.wait_for(BUTTON, START_PRESENTING))
        self.press(BUTTON, START_PRESENTING)
        self.wait_for(BUTTON, PRESENTING)
        self.wait_for_sim_log(r"POST /v1/control/command request=\S+ -> 200")
        self.snapshot("presenting")
