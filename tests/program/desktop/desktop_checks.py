"""What the desktop tests share: the program's main window title and the sizes they cut with, the
record of checks, the X server's tool, the program as AT-SPI shows it, and waits that end within
seconds, saying what they waited for, with the accessibility bus's events handled meanwhile."""

import subprocess
import time

import pyatspi
from gi.repository import GLib

MAIN = "Parvolo Version 4.0"
BIG = 1 << 30  # bytes: 737 pieces at "1.44M"
PIECE = 1457664
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)
    return condition


def verdict():
    """The exit status of a test: 1, saying how many checks failed, or 0 when every one held."""
    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    print("all checks hold")
    return 0


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(find, what, seconds=20):
    """The first truthy result of FIND, polled every twentieth of a second for at most SECONDS,
    with the bus's events handled meanwhile; None when it never comes. A FIND that meets an object
    gone meanwhile (a box just closed) counts as not there yet."""
    deadline = time.monotonic() + seconds
    while True:
        pump()
        try:
            found = find()
        except GLib.GError:
            found = None
        if found:
            return found
        if time.monotonic() > deadline:
            print(f"     ({what}: not within {seconds} s)")
            return None
        time.sleep(0.05)


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def focused_in(app):
    """The role and name of the control of APP that has the focus, inside its active window."""
    for window in app:
        if window is None or not window.getState().contains(pyatspi.STATE_ACTIVE):
            continue
        for node in pyatspi.findAllDescendants(window, lambda n: n.getState().contains(pyatspi.STATE_FOCUSED)):
            if node.getRole() == pyatspi.ROLE_PUSH_BUTTON:
                return window.name, node.getRoleName(), node.name
        return window.name, None, None
    return None, None, None


def end(proc, seconds=10):
    """Ends the process PROC, gently first, and waits for it at most SECONDS each way."""
    if proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(seconds)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(seconds)


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], capture_output=True, text=True, timeout=10).stdout.strip()
