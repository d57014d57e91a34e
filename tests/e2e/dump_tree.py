"""Prints what assistive technology sees of the app: the accessibility tree of its window, one
object a line (role, name, states, actions, text interfaces, extents), after an optional list of
steps. Run it through run.py:

    tests/e2e/run.py --app build/test/src/app/vantaline \\
        --sim build/test/tools/korvix-sim/korvix-sim --artifacts /tmp/e2e dump \\
        wait:label:"Korvix connected" press:"push button":Questionnaires press:"push button":Home

Steps: press:ROLE:NAME, type:ROLE:NAME:TEXT, read:ROLE:NAME (prints its text), wait:ROLE:NAME
(each waits for its object to show), gone:ROLE:NAME (waits until none shows),
swipe (a drag from the window's left edge). --all also prints objects that are not showing. The
screen at the end goes to <artifacts>/screenshots/dump.png.
"""

import os
import sys
import tempfile

import harness


def run_step(step, window, pointer):
    kind, _, rest = step.partition(":")
    if kind == "swipe":
        x, y, _, height = harness.extents_of(window)
        pointer.drag((x + 4, y + height // 2), (x + 260, y + height // 2))
        return
    role, _, rest = rest.partition(":")
    if kind == "type":
        name, _, text = rest.partition(":")
    else:
        name, text = rest, None
    if kind == "gone":
        harness.wait_until(lambda: not harness.find_all(window, role, name),
                           f"{role} {name!r} to go")
        return
    node = harness.wait_until(lambda: harness.find_one(window, role, name),
                              f"{role} {name!r} to show")
    if kind == "press":
        harness.press(node)
    elif kind == "type":
        harness.set_text(node, text)
    elif kind == "read":
        sys.stdout.write(f"{role} {name!r} reads {harness.text_of(node)!r}\n")
    elif kind != "wait":
        raise SystemExit(f"dump: unknown step {step!r}")


def main(argv):
    showing_only = "--all" not in argv
    steps = [arg for arg in argv if arg != "--all"]
    display = os.environ["VANTALINE_E2E_DISPLAY"]
    artifacts = os.environ["VANTALINE_E2E_ARTIFACTS"]
    sim = harness.KorvixSim(tempfile.mkdtemp(dir=os.environ["VANTALINE_E2E_SCRATCH"]))
    sim.start()
    app = harness.VantalineApp(tempfile.mkdtemp(dir=os.environ["VANTALINE_E2E_SCRATCH"]),
                               display, sim.port)
    try:
        app.start()
        pointer = harness.Pointer(display)
        for step in steps:
            run_step(step, app.window, pointer)
        sys.stdout.write(harness.describe(app.application) + "\n")
        sys.stdout.write("  " + harness.describe(app.window) + "\n")
        harness.dump(app.window, sys.stdout, showing_only, indent=2)
        pointer.park()
        harness.screenshot(display, os.path.join(artifacts, "screenshots", "dump.png"))
        return 0
    finally:
        if not app.is_running():
            sys.stderr.write(app.log_tail())
        app.stop()
        sim.kill()
