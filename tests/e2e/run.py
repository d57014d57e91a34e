#!/usr/bin/env python3
"""Runs end-to-end roads, or the accessibility tree dump, each run on its own display and bus.

    run.py --app build/test/src/app/vantaline --sim build/test/tools/korvix-sim/korvix-sim \\
           --artifacts build/test/tests/e2e road_start [road_…]
    run.py --app … --sim … --artifacts /tmp/e2e dump [press:ROLE:NAME | type:ROLE:NAME:TEXT |
           wait:ROLE:NAME | swipe]…

Outside, it starts Xvfb on a free display and then itself again inside `dbus-run-session`, with
its own XDG_RUNTIME_DIR and home folder, so parallel runs never share a session or an
accessibility bus. The session's bus (and so the accessibility services it starts on demand) never
sees the display: handed one, they fail to start now and then. Inside, it runs the named road
modules with unittest, or the dump (dump_tree.py). Screenshots go to <artifacts>/screenshots, the
app's and the simulator's logs to <artifacts>/logs/<road>.
"""

import argparse
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

# The roads are imported from the source tree; no byte code is written there.
sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
# The window's size, so that a screenshot shows the window and nothing else.
SCREEN = "1180x820x24"


# Debian's interpreter, the one python3-gi and gir1.2-atspi-2.0 install for.
SYSTEM_PYTHON = "/usr/bin/python3"


def has_atspi_bindings():
    try:
        import gi

        gi.require_version("Atspi", "2.0")
        return True
    except (ImportError, ValueError):
        return False


def missing_prerequisites():
    missing = [tool for tool in ("Xvfb", "dbus-run-session", "xdotool", "import")
               if shutil.which(tool) is None]
    if not has_atspi_bindings():
        missing.append(f"the AT-SPI bindings for {sys.executable} (python3-gi, gir1.2-atspi-2.0)")
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        missing.append("at-spi2-core")
    return missing


def kill_with_parent():
    import ctypes

    PR_SET_PDEATHSIG = 1
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def start_display(timeout=20):
    """Xvfb on the first free display number; returns the process and ":N"."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp",
         "-noreset"],
        pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, preexec_fn=kill_with_parent)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + timeout
    try:
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                raise RuntimeError("Xvfb did not say its display number")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError(f"Xvfb ended ({xvfb.wait()})")
            number += chunk
    except BaseException:
        xvfb.kill()
        xvfb.wait()
        raise
    finally:
        os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def outside(args):
    if (not has_atspi_bindings() and os.path.exists(SYSTEM_PYTHON)
            and os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON)):
        # Started by another python3 on PATH (pyenv, a virtualenv): Debian's has the bindings.
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, os.path.abspath(__file__), *sys.argv[1:]])
    missing = missing_prerequisites()
    if missing:
        sys.exit("e2e: missing " + ", ".join(missing) + "; run scripts/setup")
    artifacts = os.path.abspath(args.artifacts)
    os.makedirs(artifacts, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="vantaline-e2e-")
    try:
        runtime = os.path.join(scratch, "runtime")
        home = os.path.join(scratch, "home")
        apps = os.path.join(scratch, "apps")
        for folder in (runtime, home, apps):
            os.makedirs(folder, mode=0o700)
        xvfb, display = start_display()
        try:
            env = {key: value for key, value in os.environ.items()
                   if key not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY",
                                  "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                                  "SESSION_MANAGER")}
            env.update({
                "HOME": home,
                "XDG_RUNTIME_DIR": runtime,
                "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
                "XDG_CACHE_HOME": os.path.join(home, ".cache"),
                "VANTALINE_E2E_INSIDE": "1",
                "VANTALINE_E2E_DISPLAY": display,
                "VANTALINE_E2E_APP": os.path.abspath(args.app),
                "VANTALINE_E2E_SIM": os.path.abspath(args.sim),
                "VANTALINE_E2E_ARTIFACTS": artifacts,
                "VANTALINE_E2E_SCRATCH": apps,
                "VANTALINE_E2E_SOURCE_DIR": SOURCE_DIR,
            })
            session = subprocess.Popen(
                ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__),
                 *sys.argv[1:]],
                env=env, stdin=subprocess.DEVNULL, preexec_fn=kill_with_parent)
            return session.wait()
        finally:
            xvfb.terminate()
            try:
                xvfb.wait(timeout=10)
            except subprocess.TimeoutExpired:
                xvfb.kill()
                xvfb.wait()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def inside(args):
    sys.path.insert(0, HERE)
    if args.command and args.command[0] == "dump":
        import dump_tree

        return dump_tree.main(args.command[1:])
    suite = unittest.defaultTestLoader.loadTestsFromNames(args.command)
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    return 0 if result.wasSuccessful() and result.testsRun > 0 else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", required=True, help="the vantaline executable")
    parser.add_argument("--sim", required=True, help="the korvix-sim executable")
    parser.add_argument("--artifacts", required=True,
                        help="folder for screenshots and logs")
    parser.add_argument("command", nargs=argparse.REMAINDER,
                        help="road modules (road_start …), or dump and its steps")
    args = parser.parse_args()
    if not args.command:
        parser.error("name the road modules to run, or dump")
    if os.environ.get("VANTALINE_E2E_INSIDE"):
        sys.exit(inside(args))
    sys.exit(outside(args))


if __name__ == "__main__":
    main()
