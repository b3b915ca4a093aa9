#!/usr/bin/python3
"""Works the running program with real keys (XTest, through xdotool) under a real window manager,
as a keyboard user does: every box the operations show, before a run, at its end and after a
file error inside it, must have the keyboard, with the focus on OK, so that Return, Space and
Escape answer it; and a screen reader must be told that it is the active window with OK focused.
While a long run lasts, the progress window's status line must be on the screen whole, as a full
paint of the window draws it (screenshots of it, compared with the one at the done box).

    wm_keys_test.py WINDOW_MANAGER PROGRAM

WINDOW_MANAGER is "openbox" or "xfwm4"; the test starts it itself, on the X server of DISPLAY
and inside the session bus of dbus-run-session (wm.sh sets both up). Prints what an AT-SPI
listener in place of a screen reader is told of focus and activation. Exit status 0 when every
check holds."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import gi
import pyatspi
from gi.repository import GLib

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402  (the screenshots of the progress window)

from desktop_checks import (BIG, MAIN, PIECE, application, check, end, failures, focused_in, pump,  # noqa: E402
                            verdict, wait_for, xdotool)

WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "xfwm4": ["xfwm4", "--compositor=off", "--sm-client-disable"],
    "icewm": ["icewm", "--replace"],
    "fluxbox": ["fluxbox"],
}
status_shots = []  # how many screenshots of the progress window each long run had
told = []  # what the listener hears, in order
timed = []  # what the timed listener hears: (when it heard the event, when it had the answers, line)


def keys(*names):
    """Real key presses and releases, one after the other, as a user types them."""
    for name in names:
        told.append(f"(key {name})")
        timed.append((time.monotonic(), None, f"(key {name})"))
        xdotool("key", "--clearmodifiers", name)
        time.sleep(0.05)
        pump()


def type_text(text):
    xdotool("type", "--delay", "10", text)
    pump()


def visible_box(name):
    """The id of a visible box named NAME exactly (a window that its owner holds: it has
    WM_TRANSIENT_FOR, which the main window and its native child windows lack), or None."""
    for wid in xdotool("search", "--onlyvisible", "--name", "").split():
        if xdotool("getwindowname", wid) == name and "window id" in subprocess.run(
                ["xprop", "-id", wid, "WM_TRANSIENT_FOR"], capture_output=True, text=True, timeout=10).stdout:
            return wid
    return None


def active_window_name():
    return xdotool("getactivewindow", "getwindowname")


def describe(event):
    source = event.source
    try:
        role, name = source.getRoleName(), source.name
    except GLib.GError:
        role, name = "?", "?"
    detail = f" {event.detail1}" if event.type.startswith("object:state-changed") else ""
    return f"{event.type}{detail} [{role}] {name!r}"


def listen(event):
    # What a screen reader speaks on: a window that becomes active, a control that gets the focus.
    if event.type.startswith("object:state-changed") and not event.detail1:
        return
    told.append(describe(event))


def listen_timed(event):
    """As listen, and a new text of a control; with the times of the event and of the answers of
    the program about it (its role and name, which a screen reader asks first)."""
    if event.type.startswith("object:state-changed") and not event.detail1:
        return
    heard = time.monotonic()
    line = describe(event)
    timed.append((heard, time.monotonic(), line))


def answer_box(app, caption, key, what):
    """Checks that the box CAPTION is up and has the keyboard, answers it with KEY, and checks
    that it goes."""
    box = wait_for(lambda: visible_box(caption), f"the box {caption!r}")
    if not check(box is not None, f"{what}: the box {caption!r} comes up"):
        return False
    # The window manager's view, then the toolkit's as a screen reader reads it.
    wait_for(lambda: active_window_name() == caption, "the box active for the window manager", 5)
    check(active_window_name() == caption, f"{what}: the window manager makes {caption!r} the active window")
    state = wait_for(lambda: focused_in(app) == (caption, "push button", "OK") and focused_in(app), "OK focused", 5)
    check(state is not None, f"{what}: AT-SPI shows {caption!r} active with 'OK' focused (got {focused_in(app)})")
    keys(key)
    gone = wait_for(lambda: box not in xdotool("search", "--onlyvisible", "--name", "").split(), f"the box {caption!r} gone", 5)
    return check(gone is not None, f"{what}: {key} answers the box {caption!r}")


def run(proc, wm, folder):
    app = wait_for(lambda: application(proc.pid), "the program on the accessibility bus")
    if not check(app is not None and wait_for(lambda: MAIN in (xdotool("getwindowname", w) for w in xdotool("search", "--onlyvisible", "--name", MAIN).split()), "the main window"),
                 f"the main window comes up under {wm}"):
        return
    # The keys go to the main window once the window manager and the toolkit both have it active.
    # NOTE: A window manager that is still setting itself up (xfwm4 on a busy machine) may map the
    # new window without giving it the focus; a user would then click it, and so does the test.
    ready = lambda: active_window_name() == MAIN and focused_in(app) == (MAIN, "push button", "Select A File To Separate")
    if not wait_for(ready, "the main window active by itself", 5):
        for wid in xdotool("search", "--onlyvisible", "--name", MAIN).split():
            if xdotool("getwindowname", wid) == MAIN:
                xdotool("windowactivate", wid)
    if not check(wait_for(ready, "the main window active"), "the main window is active with the focus on its first control"):
        return
    pyatspi.Registry.registerEventListener(listen, "window:activate", "object:state-changed:focused")

    source = os.path.join(folder, "source.bin")
    with open(source, "wb") as f:
        f.write(bytes(range(256)) * 6000)  # 1536000 bytes: two pieces at "1.44M"

    # The Separate page: the focus starts on its first control; Shift+Tab passes the tabs to the
    # path field, the last Tab stop. A name that is no file: the error box before any run.
    told.clear()
    keys("shift+Tab", "shift+Tab")
    type_text(os.path.join(folder, "missing.bin"))
    keys("Tab", "Tab", "Tab", "Return")  # the tabs, the browse button, "Start"
    answer_box(app, "Error", "Escape", "a refusal before the run")

    # A whole separate at "1.44M", from the keyboard alone: the focus is on "Start" again, three
    # Shift+Tabs (the browse button, the tabs) from the path field.
    keys("shift+Tab", "shift+Tab", "shift+Tab")
    type_text(source)
    told.clear()
    keys("Tab", "Tab", "Tab", "Return")
    if answer_box(app, "Separation Sucessfull !", "space", "the end of a separate"):
        check(os.path.exists(source + ".0001"), "the separate wrote its two pieces")
    print("An AT-SPI listener is told, from Start to the answered done box of the separate:")
    for line in told:
        print("    " + line)

    # A file error inside a run: a folder stands where the second piece goes.
    for n in (0, 1):
        os.remove(f"{source}.{n:04d}")
    os.mkdir(source + ".0001")
    keys("Return")  # "Start" has the focus again
    # The framework's report of a file error has the program's name for its caption.
    answer_box(app, os.path.basename(proc.args[0]), "Return", "a file error inside a separate")
    os.rmdir(source + ".0001")
    keys("Return")
    answer_box(app, "Separation Sucessfull !", "Return", "the end of a second separate")

    # A whole unite: Ctrl+Tab to the Unite page, whose first Tab stop is "Start"; the path field
    # is its last.
    os.remove(source)
    keys("ctrl+Tab", "shift+Tab", "shift+Tab")
    type_text(source + ".0000")
    told.clear()
    keys("Tab", "Tab", "Return")  # the tabs, "Start"
    if answer_box(app, "Uniting Successfull !", "Return", "the end of a unite"):
        with open(source, "rb") as f:
            check(f.read() == bytes(range(256)) * 6000, "the united file is the source again")
    print("An AT-SPI listener is told, from Start to the answered done box of the unite:")
    for line in told:
        print("    " + line)

    long_runs(app, folder)

    # Alt+F4 on the main window ends the program: the keyboard is the main window's again.
    keys("alt+F4")
    ended = wait_for(lambda: proc.poll() is not None, "the end of the program", 10)
    check(ended and proc.returncode == 0, f"Alt+F4 ends the program with status 0 (got {proc.returncode})")


def heard_in_run(box, status, pieces):
    """What the timed listener heard while a run of PIECES pieces lasted, before its done box BOX:
    the first STATUS line ("Creating File:") that the program answered while the run lasted (it
    tells the last piece from its start to the end of the run), and whether the progress window
    was heard before it."""
    lines = [line for _, _, line in timed]
    box_at = next((i for i, line in enumerate(lines) if line == f"window:activate [alert] {box!r}"), len(lines))
    prefix = f"object:property-change:accessible-name [label] '{status}  "
    in_run = next((i for i, line in enumerate(lines[:box_at]) if line.startswith(prefix) and
                   line[len(prefix):-1].isdigit() and int(line[len(prefix):-1]) < pieces), None)
    if in_run is None:
        return False, None
    working = any(line.endswith("[dialog] 'Working...'") for line in lines[:in_run])
    return working, lines[in_run][len(prefix):-1]


def long_run(app, box, status, pieces, key, what):
    """Presses Return on "Start" for a run of PIECES pieces, answers its done box BOX with KEY, and
    checks what the timed listener heard meanwhile."""
    timed.clear()
    keys("Return")
    start = timed[0][0]
    shots = screenshots_until(box)
    check_status_line(app, box, shots, status, what)
    done = answer_box(app, box, key, what)
    wait_for(lambda: any(line.endswith(f"[alert] {box!r}") for _, _, line in timed), "the box told", 5)
    working, told_in_run = heard_in_run(box, status, pieces)
    check(told_in_run is not None, f"{what}: a listener hears a status line while the run lasts, before the done box"
                                   f" ({status} {told_in_run})")
    check(working, f"{what}: a listener hears 'Working...' while the run lasts, before that status line")
    print(f"The timed listener is told during {what}, in seconds from Return (the event, the answers):")
    for heard, answered, line in timed:
        print(f"    {heard - start:6.3f} {'' if answered is None else f'{answered - start:6.3f}':>6}  {line}")
    return done


class Shot:
    """The screen's pixels at one moment (RGB, from the root window)."""

    def __init__(self):
        root = Gdk.get_default_root_window()
        self.pixbuf = Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height())
        self.pixels = self.pixbuf.get_pixels()
        self.stride = self.pixbuf.get_rowstride()
        self.channels = self.pixbuf.get_n_channels()

    def at(self, x, y):
        i = y * self.stride + x * self.channels
        return tuple(self.pixels[i:i + 3])

    def save(self, path):
        self.pixbuf.savev(path, "png", [], [])


def working_window():
    for wid in xdotool("search", "--onlyvisible", "--name", "^Working\\.\\.\\.$").split():
        return wid
    return None


def screenshots_until(box, seconds=60):
    """Screenshots taken while the progress window is up, a tenth of a second apart, until the
    done box BOX comes up (at most SECONDS). On a loaded machine each program the loop starts
    costs a good part of a second, and a run of 1 GiB may last little more: the loop starts one
    xdotool a turn (for the box) and learns of the progress window from the timed listener."""
    shots = []
    deadline = time.monotonic() + seconds
    seen_at = None

    def box_shown():
        return bool(xdotool("search", "--onlyvisible", "--name", f"^{re.escape(box)}$"))

    while time.monotonic() < deadline and not box_shown():
        pump()
        if seen_at is None and (any(line == "window:activate [dialog] 'Working...'" for _, _, line in timed) or
                                working_window()):
            seen_at = time.monotonic()
        # A moment for the window manager to have framed the window: what it then shows is what
        # the user sees for the rest of the run.
        if seen_at is not None and time.monotonic() - seen_at > 0.1:
            shot = Shot()
            # A shot with the box on the screen is no longer of the run: the box was mapped before
            # the shot if it is found after it.
            if box_shown():
                break
            shots.append(shot)
        time.sleep(0.1)
    return shots


def ink(pixel):
    return sum(pixel) < 3 * 128


def check_status_line(app, box, shots, status, what):
    """Compares the status line in SHOTS, taken while the run lasted, with the one on the screen at
    the done box BOX, which the toolkit's own paint of the window drew: its words ("Creating
    File:", before the two blanks that come before the number) must be the same pixels, and the
    number must be drawn on the window's background, not on a patch of another colour."""
    if not wait_for(lambda: visible_box(box), f"the box {box!r}"):
        return
    working = wait_for(lambda: next((w for w in app if w is not None and w.name == "Working..."), None),
                       "the progress window over AT-SPI", 5)
    label = working and pyatspi.findDescendant(working, lambda n: n.getRole() == pyatspi.ROLE_LABEL and
                                               n.name.startswith(status))
    if not check(label is not None, f"{what}: the progress window's status line is there at the done box"):
        return
    extents = label.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x0, y0, width, height = extents.x, extents.y, extents.width, extents.height
    # The box may stand over the status line: it is moved off it, and the toolkit, whose event
    # loop runs while the box is up, paints the progress window again where the box was. The
    # reference is the status line once two screenshots a tenth of a second apart agree.
    box_id = visible_box(box)
    xdotool("windowmove", "--sync", box_id, "0", "0")

    def apart():
        geometry = dict(line.strip().split(": ", 1) for line in
                        xdotool("getwindowgeometry", box_id).splitlines()[1:] if ": " in line)
        bx, by = (int(v) for v in geometry["Position"].split()[0].split(","))
        bw, bh = (int(v) for v in geometry["Geometry"].split("x"))
        return bx + bw + 10 < x0 or by + bh + 40 < y0

    check(wait_for(apart, "the box off the status line", 5), f"{what}: the box is moved off the status line")

    def settled():
        first = Shot()
        time.sleep(0.1)
        second = Shot()
        same = all(first.at(x0 + x, y0 + y) == second.at(x0 + x, y0 + y) for x in range(width) for y in range(height))
        return same and second

    reference = wait_for(settled, "the status line at rest", 5) or Shot()
    # PARVOLO_SHOTS names a folder for the screenshots: the reference, and each faulty one.
    if os.environ.get("PARVOLO_SHOTS"):
        reference.save(os.path.join(os.environ["PARVOLO_SHOTS"], f"{status.split()[0].lower()}-reference.png"))
    columns = [any(ink(reference.at(x0 + x, y0 + y)) for y in range(height)) for x in range(width)]
    inked = [x for x, c in enumerate(columns) if c]
    if not check(inked, f"{what}: the status line is drawn at the done box"):
        return
    # The words end where the widest gap between inked columns begins: the two blanks.
    gaps = []
    x = inked[0]
    while x <= inked[-1]:
        if not columns[x]:
            end = x
            while not columns[end]:
                end += 1
            gaps.append((end - x, x))
            x = end
        x += 1
    words_end = max(gaps)[1] if gaps else inked[-1] + 1
    background = max(set(reference.at(x0 + x, y0 + y) for x in range(width) for y in range(height)),
                     key=lambda p: sum(1 for x in range(width) for y in range(height) if reference.at(x0 + x, y0 + y) == p))
    if not shots:
        print(f"note: {what} ended before a screenshot of its progress window could be taken")
        return
    status_shots.append(len(shots))
    faults = []
    for n, shot in enumerate(shots):
        words = all(shot.at(x0 + x, y0 + y) == reference.at(x0 + x, y0 + y)
                    for x in range(words_end) for y in range(height))
        number = [shot.at(x0 + x, y0 + y) for x in range(words_end, width) for y in range(height)]
        # The edges of the glyphs blend their ink into the background, never past it.
        patch = [p for p in number if sum(p) > sum(background)]
        drawn = any(ink(p) for p in number)
        if not (words and drawn and not patch):
            faults.append(f"shot {n}: words {'whole' if words else 'not as painted'}, number "
                          f"{'drawn' if drawn else 'missing'}, {len(patch)} pixels off the background")
            if os.environ.get("PARVOLO_SHOTS"):
                shot.save(os.path.join(os.environ["PARVOLO_SHOTS"], f"{status.split()[0].lower()}-{n}.png"))
    check(not faults, f"{what}: the status line is on the screen whole in each of {len(shots)} screenshots "
                      f"of the run ({'; '.join(faults[:3]) or 'as at the done box'})")


def long_runs(app, folder):
    """A separate of a sparse file of 1 GiB at "1.44M", and the unite of its pieces, from the keyboard
    alone: both last long enough for a screen reader to follow, which asks the program about each
    event before it says anything (the role and name of its source)."""
    # The pieces and the united file are real bytes: twice the file at the most, with room to spare.
    free = shutil.disk_usage(folder).free
    if free < 3 * BIG:
        print(f"note: only {free >> 20} MiB free in {folder}: the runs of 1 GiB are left out")
        return
    pyatspi.Registry.deregisterEventListener(listen, "window:activate", "object:state-changed:focused")
    pyatspi.Registry.registerEventListener(listen_timed, "window:activate", "object:state-changed:focused",
                                           "object:state-changed:active", "object:property-change:accessible-name")
    pieces = -(-BIG // PIECE)
    big = os.path.join(folder, "big.bin")
    with open(big, "wb") as f:
        f.truncate(BIG)
    # The Separate page again, its first control focused; the path field is its last Tab stop.
    keys("ctrl+Tab", "shift+Tab", "shift+Tab")
    type_text(big)
    keys("Tab", "Tab", "Tab")
    if long_run(app, "Separation Sucessfull !", "Creating File:", pieces, "Return", "a separate of 1 GiB"):
        check(os.path.exists(f"{big}.{pieces - 1:04d}") and not os.path.exists(f"{big}.{pieces:04d}"),
              f"the separate of 1 GiB wrote its {pieces} pieces")
    os.remove(big)
    keys("ctrl+Tab", "shift+Tab", "shift+Tab")
    type_text(big + ".0000")
    keys("Tab", "Tab")
    if long_run(app, "Uniting Successfull !", "Reading File:", pieces, "Return", "a unite of 1 GiB"):
        check(os.path.getsize(big) == BIG, "the unite of 1 GiB wrote the whole file")
    for n in range(pieces):
        os.remove(f"{big}.{n:04d}")
    os.remove(big)
    check(sum(status_shots) > 0, f"the progress window's status line is looked at in the long runs ({status_shots} screenshots)")
    pyatspi.Registry.deregisterEventListener(listen_timed, "window:activate", "object:state-changed:focused",
                                             "object:state-changed:active", "object:property-change:accessible-name")


def main():
    wm, program = sys.argv[1], sys.argv[2]
    Gdk.init([])
    manager = subprocess.Popen(WINDOW_MANAGERS[wm], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        root_check = lambda: "window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True, timeout=10).stdout
        if not wait_for(root_check, f"{wm} running"):
            print(f"FAIL {wm} did not start")
            return 1
        with tempfile.TemporaryDirectory() as folder:
            env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
            proc = subprocess.Popen([program], cwd=folder, env=env)
            try:
                run(proc, wm, folder)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait(timeout=10)
    finally:
        end(manager)
    return verdict()


if __name__ == "__main__":
    sys.exit(main())
