"""Drives the real Vantaline app the way assistive technology does.

The runner (run.py) gives every road its own X display (Xvfb) and its own D-Bus session with the
accessibility bus; this module starts the Korvix simulator and the app inside them and offers what
a road needs: find a control by role and accessible name, press it, type into a field, read a
text, wait for a screen to change, drag the real pointer, take a screenshot.

Lookups only ever see objects that are SHOWING: hidden screens stay in the accessibility tree. A
walk costs about a millisecond per object, so waits poll the narrowest subtree they can.
"""

import os
import re
import signal
import subprocess
import time
import unittest

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

from screens import BADGE_CONNECTED, LABEL  # noqa: E402

# How long a road waits for the app before it gives up on a state. The app is built with
# AddressSanitizer, which makes it several times slower than a release build.
DEFAULT_TIMEOUT = 60.0
POLL_INTERVAL = 0.05

# libatspi gives up on a call after 800 ms by default; an action runs the app's handler before
# it answers (checking the home code alone takes most of a second in the sanitized build, more on
# a busy machine).
Atspi.set_timeout(15000, 30000)


def _env(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError(f"{name} is not set: start the roads through run.py")
    return value


def _kill_with_parent():
    """Children die with the harness, even when it is killed (a CTest timeout)."""
    import ctypes

    PR_SET_PDEATHSIG = 1
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class Timeout(AssertionError):
    pass


def wait_until(predicate, what, timeout=DEFAULT_TIMEOUT):
    """Polls `predicate` until it returns something true and returns that; fails after `timeout`
    seconds with `what` in the message. Errors from a tree that changes under the walk count as
    "not yet"."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
        except GLib.Error as error:
            last_error = error
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise Timeout(f"timed out after {timeout:.0f} s waiting for {what}{detail}")
        time.sleep(POLL_INTERVAL)


# -- the accessibility tree ----------------------------------------------------------------------


def role_of(node):
    return node.get_role_name()


def name_of(node):
    return node.get_name() or ""


def is_showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def children(node):
    return [node.get_child_at_index(i) for i in range(node.get_child_count())]


def _text_matches(value, wanted):
    if wanted is None:
        return True
    if isinstance(wanted, re.Pattern):
        return bool(wanted.fullmatch(value))
    return value == wanted


def find_all(root, role=None, name=None, depth=None, description=None):
    """Every SHOWING object under `root` (not `root` itself) with that role (AT-SPI's role name,
    e.g. "push button", "label", "dialog"), accessible name and description (each a string, or a
    compiled pattern that must match all of it; None matches anything). A hidden object's subtree
    is skipped. `depth` limits the walk (1 = children only)."""
    found = []

    def walk(node, level):
        for child in children(node):
            if child is None or not is_showing(child):
                continue
            if ((role is None or role_of(child) == role) and _text_matches(name_of(child), name)
                    and _text_matches(child.get_description() or "", description)):
                found.append(child)
            if depth is None or level < depth:
                walk(child, level + 1)

    walk(root, 1)
    return found


def find_one(root, role=None, name=None, depth=None, description=None):
    """The one SHOWING object with that role and name under `root`, or None when there is none.
    Two of them is a failure: a road must never press the wrong one of two look-alikes."""
    found = find_all(root, role, name, depth, description)
    if len(found) > 1:
        raise AssertionError(f"{len(found)} showing objects {role!r} {name!r}; expected one")
    return found[0] if found else None


def press(node):
    """Runs the object's "Press" action, as a screen reader's activation does."""
    action = node.get_action_iface()
    if action is None:
        raise AssertionError(f"{role_of(node)} {name_of(node)!r} has no actions")
    names = [action.get_action_name(i) for i in range(action.get_n_actions())]
    for i, action_name in enumerate(names):
        if action_name.lower() == "press":
            if not action.do_action(i):
                raise AssertionError(f"{role_of(node)} {name_of(node)!r} refused Press")
            return
    raise AssertionError(f"{role_of(node)} {name_of(node)!r} has no Press action, only {names}")


# Roles whose text is what was typed into them; any other object says what it shows in its name.
EDITABLE_ROLES = ("text", "password text", "entry", "editbar", "terminal")


def text_of(node):
    """What an object says: a field's text (Text interface), else its accessible name (a label's
    name is its text)."""
    if role_of(node) in EDITABLE_ROLES:
        text = node.get_text_iface()
        if text is None:
            raise AssertionError(f"{role_of(node)} {name_of(node)!r} has no text")
        return text.get_text(0, text.get_character_count())
    return name_of(node)


def set_text(node, value):
    """Replaces a field's text through the EditableText interface, as a screen reader or an input
    method does."""
    try:
        ok = Atspi.EditableText.set_text_contents(node, value)
    except GLib.Error as error:
        raise AssertionError(f"{role_of(node)} {name_of(node)!r} refused the text: {error}")
    if not ok:
        raise AssertionError(f"{role_of(node)} {name_of(node)!r} refused the text")


def extents_of(node):
    """The object's place and size on the screen: x, y, width, height."""
    box = node.get_extents(Atspi.CoordType.SCREEN)
    return box.x, box.y, box.width, box.height


def wait_settled(node, timeout=DEFAULT_TIMEOUT):
    """Waits until the object's place and size stay the same for a tenth of a second: the end of
    an animation that moves or scales it."""
    last = [None]

    def settled():
        now = extents_of(node)
        same = now == last[0]
        last[0] = now
        if not same:
            time.sleep(0.1)
        return same

    wait_until(settled, f"{role_of(node)} {name_of(node)!r} to settle", timeout)


def describe(node):
    """One line for a tree dump: role, name, states that matter, actions, extents."""
    states = node.get_state_set()
    flags = [
        label
        for state, label in (
            (Atspi.StateType.SHOWING, "showing"),
            (Atspi.StateType.VISIBLE, "visible"),
            (Atspi.StateType.ENABLED, "enabled"),
            (Atspi.StateType.FOCUSED, "focused"),
        )
        if states.contains(state)
    ]
    parts = [role_of(node), repr(name_of(node)), ",".join(flags) or "-"]
    if node.get_description():
        parts.append(f"description={node.get_description()!r}")
    action = node.get_action_iface()
    if action is not None and action.get_n_actions():
        parts.append("actions=" + "/".join(
            action.get_action_name(i) for i in range(action.get_n_actions())))
    interfaces = [i for i in node.get_interfaces()
                  if i not in ("Accessible", "Component", "Action")]
    if interfaces:
        parts.append("+" + "+".join(interfaces))
    if node.get_component_iface() is not None:
        parts.append("at (%d,%d %dx%d)" % extents_of(node))
    return " ".join(parts)


def dump(root, out, showing_only=False, indent=0):
    """Writes the tree under `root`, one object a line."""
    for child in children(root):
        if child is None:
            continue
        if showing_only and not is_showing(child):
            continue
        out.write("  " * indent + describe(child) + "\n")
        dump(child, out, showing_only, indent + 1)


def application_of(pid, timeout=DEFAULT_TIMEOUT):
    """The accessible application of the process `pid`, once it has registered."""

    def lookup():
        desktop = Atspi.get_desktop(0)
        for app in children(desktop):
            if app is not None and app.get_process_id() == pid:
                return app
        return None

    return wait_until(lookup, f"process {pid} on the accessibility bus", timeout)


# -- the simulator and the app ---------------------------------------------------------------------


def sanitizer_environment():
    """The sanitizer settings every test of the build runs with (CTest passes them; a run by hand
    gets the same)."""
    source = _env("VANTALINE_E2E_SOURCE_DIR")
    defaults = {
        "ASAN_OPTIONS": "halt_on_error=1:detect_leaks=1",
        "UBSAN_OPTIONS": "halt_on_error=1:print_stacktrace=1",
        "LSAN_OPTIONS": f"suppressions={source}/tests/lsan.supp:print_suppressions=0",
    }
    return {key: os.environ.get(key, value) for key, value in defaults.items()}


class KorvixSim:
    """The Korvix simulator on 127.0.0.1. The first start lets the system pick the port; later
    starts reuse it, as a host that comes back does."""

    def __init__(self, log_dir, arguments=(), environment=None):
        """`arguments` are added to every start and `environment` to its environment. With
        "--commands" among the arguments, `drop` can drop its connections."""
        self.executable = _env("VANTALINE_E2E_SIM")
        self.log_dir = log_dir
        self.arguments = list(arguments)
        self.environment = dict(environment or {})
        self.port = 0
        self.probe_port = None
        self.process = None
        self.starts = 0

    @property
    def log_path(self):
        """The log of the current (or last) start."""
        return os.path.join(self.log_dir, f"korvix-sim.{self.starts}.log")

    def log_text(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def drop(self, ms):
        """Drops every connection of the simulator and refuses new ones for `ms` milliseconds;
        the simulated devices and wearers stay as they are."""
        self.process.stdin.write(f"drop {ms}\n".encode())
        self.process.stdin.flush()

    def start(self, timeout=DEFAULT_TIMEOUT):
        self.starts += 1
        log_path = self.log_path
        log = open(log_path, "w")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", **sanitizer_environment())
        env.update(self.environment)
        commands = "--commands" in self.arguments
        self.process = subprocess.Popen(
            [self.executable, "--host", "127.0.0.1", "--port", str(self.port), *self.arguments],
            stdout=log, stderr=subprocess.STDOUT,
            stdin=subprocess.PIPE if commands else subprocess.DEVNULL, env=env,
            preexec_fn=_kill_with_parent)
        log.close()
        pattern = re.compile(r"Korvix simulator on http://127\.0\.0\.1:(\d+)")

        def listening():
            if self.process.poll() is not None:
                with open(log_path) as f:
                    raise AssertionError(f"korvix-sim exited ({self.process.returncode}):\n"
                                         + f.read())
            with open(log_path) as f:
                match = pattern.search(f.read())
            return match and int(match.group(1))

        port = wait_until(listening, "korvix-sim to listen", timeout)
        if self.port and port != self.port:
            raise AssertionError(f"korvix-sim came back on port {port}, not {self.port}")
        self.port = port
        probes = re.search(r"UDP discovery probes answered on 127\.0\.0\.1:(\d+)",
                           self.log_text())
        self.probe_port = int(probes.group(1)) if probes else None

    def kill(self):
        """Ends the simulator at once, as a host that crashes or loses power."""
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=10)
        self.process = None


# The title of the app's one window.
WINDOW_TITLE = "Vantaline"


class VantalineApp:
    """The real `vantaline` executable on the road's display, with its own home folder and
    settings that point it at the simulator on 127.0.0.1."""

    def __init__(self, sandbox, display, korvix_port, environment=None,
                 fallback_host="127.0.0.1"):
        """`environment` is added to the app's; `fallback_host` is the configured fallback
        Korvix host."""
        self.executable = _env("VANTALINE_E2E_APP")
        self.sandbox = sandbox
        self.display = display
        self.korvix_port = korvix_port
        self.environment = dict(environment or {})
        self.fallback_host = fallback_host
        self.process = None
        self.log_path = os.path.join(sandbox, "vantaline.log")
        self.application = None
        self.window = None

    def _write_settings(self):
        folder = os.path.join(self.sandbox, "config", "zub.korvix")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "vantaline.conf"), "w") as f:
            f.write("[General]\n"
                    "korvixConfig.primaryHost=127.0.0.1\n"
                    f"korvixConfig.fallbackHost={self.fallback_host}\n"
                    f"korvixConfig.port={self.korvix_port}\n")

    def start(self, timeout=120):
        # The sanitized app takes several seconds to show its window, much longer on a busy
        # machine.
        self._write_settings()
        env = dict(os.environ)
        env.update(sanitizer_environment())
        env.update({
            "HOME": self.sandbox,
            "XDG_CONFIG_HOME": os.path.join(self.sandbox, "config"),
            "XDG_DATA_HOME": os.path.join(self.sandbox, "data"),
            "XDG_CACHE_HOME": os.path.join(self.sandbox, "cache"),
            "XDG_STATE_HOME": os.path.join(self.sandbox, "state"),
            "DISPLAY": self.display,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            # One pixel per point, so what the tree says is where the pointer goes.
            "QT_SCALE_FACTOR": "1",
            "QT_ENABLE_HIGHDPI_SCALING": "0",
            # The app looks for Korvix hosts on the LAN as well; a road stays on loopback.
            "VANTALINE_LAN_DISCOVERY": "off",
        })
        env.update(self.environment)
        log = open(self.log_path, "w")
        self.process = subprocess.Popen(
            [self.executable], stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
            env=env, cwd=self.sandbox, preexec_fn=_kill_with_parent)
        log.close()
        self.application = application_of(self.process.pid, timeout)
        self.window = wait_until(
            lambda: find_one(self.application, "frame", WINDOW_TITLE, depth=1),
            "the app's window", timeout)

    def is_running(self):
        return self.process is not None and self.process.poll() is None

    def log_tail(self, lines=60):
        try:
            with open(self.log_path, errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except OSError:
            return ""

    def stop(self):
        if self.process is None:
            return
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)
        self.process = None


# -- the display ---------------------------------------------------------------------------------


class Pointer:
    """The real pointer on the road's display, through XTest (xdotool)."""

    def __init__(self, display):
        self.display = display

    def _xdotool(self, *args):
        # Never `mousemove --sync`: it waits for the pointer to move and blocks for 15 s when it is
        # already there.
        subprocess.run(["xdotool", *map(str, args)], check=True, timeout=30,
                       env=dict(os.environ, DISPLAY=self.display))

    def drag(self, start, end, steps=12, hold=0):
        """Presses the left button at `start`, moves in `steps` even steps to `end` and releases
        it there, as a finger that swipes; with `hold` (seconds), the finger rests at `end` that
        long before it lifts, so that a scrolling view stops there instead of flicking on."""
        (x0, y0), (x1, y1) = start, end
        args = ["mousemove", x0, y0, "mousedown", 1]
        for i in range(1, steps + 1):
            args += ["mousemove", round(x0 + (x1 - x0) * i / steps),
                     round(y0 + (y1 - y0) * i / steps), "sleep", "0.016"]
        if hold:
            args += ["sleep", hold]
        args += ["mouseup", 1]
        self._xdotool(*args)

    def park(self):
        """Moves the pointer out of the way, so that no hover state shows in a screenshot."""
        self._xdotool("mousemove", 1, 1)


def screenshot(display, path):
    """The whole X display as a PNG file; returns whether it was written."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        subprocess.run(["import", "-display", display, "-window", "root", path], check=True,
                       timeout=30, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        return True
    except (subprocess.SubprocessError, OSError):
        return False


# -- roads ---------------------------------------------------------------------------------------


class Road(unittest.TestCase):
    """One road through the app: each test starts the simulator and a fresh app (own home folder,
    empty store) and ends them. The screen at the end, failed or not, is saved as
    screenshots/<road>.png (<road>-FAILED.png when the road failed), beside the app's and the
    simulator's logs."""

    def setUp(self):
        self.display = _env("VANTALINE_E2E_DISPLAY")
        # road_<name>.py holds the road <name>.
        self.road = type(self).__module__.removeprefix("road_")
        artifacts = _env("VANTALINE_E2E_ARTIFACTS")
        self.screenshot_dir = os.path.join(artifacts, "screenshots")
        self.log_dir = os.path.join(artifacts, "logs", self.road)
        os.makedirs(self.log_dir, exist_ok=True)
        # A home of its own for each test of the road.
        self.sandbox = os.path.join(_env("VANTALINE_E2E_SCRATCH"), self.road, self._testMethodName)
        os.makedirs(self.sandbox)
        self.started = time.monotonic()
        self.pointer = Pointer(self.display)
        self.sim = KorvixSim(self.log_dir, self.simulator_arguments(),
                             self.simulator_environment())
        self.addCleanup(self.sim.kill)
        self.sim.start()
        self.log(f"korvix-sim listens on 127.0.0.1:{self.sim.port}")
        self.app = VantalineApp(self.sandbox, self.display, self.sim.port,
                                self.app_environment(), self.fallback_host())
        self.addCleanup(self._finish)
        self.app.start()
        self.window = self.app.window
        self.log("the app's window is on the accessibility bus")
        # A road acts only once the app is in step with the simulator: before that, a control
        # request is refused without being sent (on a slow machine the stream opens seconds after
        # the window shows).
        self.wait_for(LABEL, BADGE_CONNECTED, timeout=120)
        self.log("the badge says Korvix connected")

    # What a road may change about the simulator and the app it starts.
    def simulator_arguments(self):
        return []

    def simulator_environment(self):
        return {}

    def app_environment(self):
        return {}

    def fallback_host(self):
        return "127.0.0.1"

    def snapshot(self, label, settle=None):
        """Saves the screen as screenshots/<road>-<label>.png; with `settle`, first waits until
        that object has stopped moving (a card that scales in)."""
        if settle is not None:
            wait_settled(settle)
        self.pointer.park()
        screenshot(self.display, os.path.join(self.screenshot_dir, f"{self.road}-{label}.png"))
        self.log(f"screenshot {self.road}-{label}.png")

    def log(self, message):
        """One line of the road's timeline on standard output (CTest keeps it)."""
        print(f"[{time.monotonic() - self.started:7.2f} s] {message}", flush=True)

    def run(self, result=None):
        # Kept so that the cleanup can tell whether the road has failed so far.
        self._result = result if result is not None else self.defaultTestResult()
        return super().run(self._result)

    def _has_failed(self):
        return any(test is self for test, _ in self._result.failures + self._result.errors)

    def _finish(self):
        failed = self._has_failed()
        crashed = self.app.process is not None and not self.app.is_running()
        if self.app.is_running():
            self.pointer.park()
            name = f"{self.road}-FAILED.png" if failed else f"{self.road}.png"
            screenshot(self.display, os.path.join(self.screenshot_dir, name))
            if failed:
                # What assistive technology saw when the road failed, hidden objects included.
                try:
                    with open(os.path.join(self.log_dir, "tree.txt"), "w") as out:
                        dump(self.window, out)
                except GLib.Error as error:
                    print(f"no tree dump: {error}")
        self.app.stop()
        try:
            os.replace(self.app.log_path, os.path.join(self.log_dir, "vantaline.log"))
        except OSError:
            pass
        if crashed or failed:
            print(f"\n--- the app's last lines ({self.road}) ---\n{self.app.log_tail()}")
        if crashed:
            self.fail("the app ended during the road")

    # Shorthands that wait; each fails with what it waited for. `within` narrows the walk to a
    # subtree (the window by default); `description` and `depth` are as in find_all.

    def wait_for(self, role, name=None, within=None, timeout=DEFAULT_TIMEOUT, **criteria):
        """The one SHOWING object with that role and name, once it is there."""
        root = within or self.window
        found = wait_until(lambda: self._alive() and find_one(root, role, name, **criteria),
                           f"{role} {_shown(name)} to show", timeout)
        self.log(f"{role} {_shown(name)} shows")
        return found

    def wait_gone(self, role, name=None, within=None, timeout=DEFAULT_TIMEOUT, **criteria):
        """Waits until no SHOWING object has that role and name."""
        root = within or self.window
        wait_until(lambda: self._alive() and not find_all(root, role, name, **criteria),
                   f"{role} {_shown(name)} to go", timeout)
        self.log(f"{role} {_shown(name)} gone")

    def press(self, role, name=None, within=None, timeout=DEFAULT_TIMEOUT, **criteria):
        """Presses the control once it shows."""
        press(self.wait_for(role, name, within, timeout, **criteria))
        self.log(f"pressed {role} {_shown(name)}")

    def wait_for_sim_log(self, pattern, count=1, timeout=DEFAULT_TIMEOUT):
        """Waits until the simulator's log of this road has `count` lines matching `pattern`."""
        wait_until(lambda: len(re.findall(pattern, self.sim.log_text())) >= count,
                   f"the simulator to log {_shown(pattern)} {count} time(s)", timeout)
        self.log(f"the simulator logged {_shown(pattern)}")

    @staticmethod
    def is_enabled(node):
        return node.get_state_set().contains(Atspi.StateType.ENABLED)

    @staticmethod
    def is_checked(node):
        return node.get_state_set().contains(Atspi.StateType.CHECKED)

    def wait_enabled(self, node, timeout=DEFAULT_TIMEOUT):
        wait_until(lambda: self.is_enabled(node), f"{name_of(node)!r} to be enabled", timeout)
        return node

    def showing(self, role, name=None, within=None, **criteria):
        return bool(find_all(within or self.window, role, name, **criteria))

    def _alive(self):
        if not self.app.is_running():
            raise AssertionError(f"the app ended ({self.app.process.returncode})")
        return True


def _shown(name):
    return repr(name.pattern if isinstance(name, re.Pattern) else name)
