#!/usr/bin/python3
"""Works the running program with real keys on a Wayland compositor, as a keyboard user does: a
whole separate and a unite typed and started from the keyboard alone, and every box the
operations show (before a run, at its end, after a file error inside it) answered from the
keyboard. Each box must be owned by the main window and get the keyboard from the compositor,
with the focus on OK, so that Return, Space, Escape and Alt+F4 answer it; once it has gone, the
keyboard must be the main window's again, on "Start". A key pressed while a run lasts, with the
progress window in front, must neither end the run nor answer the box at its end. Alt+F4 on the
main window ends the program.

    wayland_keys_test.py PROGRAM [SCREENSHOT_FOLDER]

The compositor is weston with its output in a window on the X server of DISPLAY: the keys are
pressed there (XTest, through xdotool) and weston hands them to the client that has its
keyboard, as it does a keyboard's. What the compositor tells the program (which window has the
keyboard, the keys) is read from the program's WAYLAND_DEBUG lines; what the program makes of it
from AT-SPI, as a screen reader does. Runs inside dbus-run-session with XDG_RUNTIME_DIR a folder
of its own (wayland_keys.sh sets both up). With SCREENSHOT_FOLDER, leaves there what the
compositor showed at each box. Exit status 0 when every check holds."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

from desktop_checks import MAIN, PIECE, application, check, end, focused_in, pump, verdict, wait_for, xdotool
from wayland_client_log import ClientLog
from wayland_test import Screenshots, answers

SOCKET = "parvolo-test-wayland-keys"
RUN = 256 << 20  # bytes: a run that lasts well beyond a key press, 185 pieces at "1.44M"
# weston as it comes, but for two settings. Its on-screen keyboard (an input method, for touch
# screens) stays off: it would cover the lower part of the output, where boxes come up. And keys
# do not repeat: on a loaded machine a key could stay down past the delay between its press and
# its release, which the compositor sends a moment apart, and be typed twice.
WESTON_INI = """\
[core]
idle-time=0

[keyboard]
repeat-rate=0

[input-method]
path=
"""


class Session:
    """The program on the compositor: its client log, its AT-SPI application and the keys."""

    def __init__(self, proc, log, app, shots):
        self.proc, self.log, self.app, self.shots = proc, log, app, shots

    def keyboard(self):
        return self.log.update().keyboard()

    def keys(self, *names):
        """Real key presses and releases, one after the other, as a user types them; each must
        reach the program."""
        for name in names:
            before = self.log.update().keys
            xdotool("key", "--clearmodifiers", name)
            check(wait_for(lambda: self.log.update().keys > before, f"the key {name} at the program", 5),
                  f"the key {name} reaches the program")
            pump()

    def type_text(self, text):
        xdotool("type", "--delay", "10", text)
        pump()

    def main_window_again(self, what):
        """Checks that the keyboard is the main window's, on "Start": the compositor's, and the
        toolkit's as a screen reader reads it."""
        back = lambda: self.keyboard() == MAIN and focused_in(self.app) == (MAIN, "push button", "Start")
        wait_for(back, "the keyboard on the main window's 'Start'", 10)
        return check(back(), f"{what}: then the keyboard is the main window's, on 'Start' (compositor: "
                             f"{self.keyboard()!r}, AT-SPI: {focused_in(self.app)})")

    def answer_box(self, caption, key, what):
        """Checks that the box CAPTION is up, owned by the main window and has the keyboard,
        answers it with KEY, and checks that it goes and the keyboard goes back."""
        box = wait_for(lambda: self.log.update().shown(caption), f"the box {caption!r}")
        if not check(box is not None, f"{what}: the box {caption!r} comes up"):
            return False
        check(box.parent == MAIN, f"{what}: {caption!r} is owned by the main window (over {box.parent!r})")
        wait_for(lambda: self.keyboard() == caption, f"the keyboard on {caption!r}", 10)
        check(self.keyboard() == caption, f"{what}: the compositor gives {caption!r} the keyboard "
                                          f"(has it: {self.keyboard()!r})")
        state = wait_for(lambda: focused_in(self.app) == (caption, "push button", "OK"), "OK focused", 5)
        check(state is not None, f"{what}: AT-SPI shows {caption!r} active with 'OK' focused (got {focused_in(self.app)})")
        check(self.log.update().shown(caption) is box, f"{what}: {caption!r} is still up, waiting for its answer")
        self.shots.take(re.sub(r"\W+", "-", caption).strip("-").lower())
        pressed = time.monotonic()
        self.keys(key)
        gone = wait_for(lambda: not self.log.update().shown(caption), f"the box {caption!r} gone", 5)
        if not check(gone is not None, f"{what}: {key} answers the box {caption!r}") or not self.main_window_again(what):
            return False
        # The compositor gives the keyboard back once the box has faded out: keys typed meanwhile
        # reach no window.
        print(f"     (the keyboard is back {time.monotonic() - pressed:.2f} s after the key)")
        return True


def run(session, folder):
    keys, type_text, answer_box = session.keys, session.type_text, session.answer_box
    source = os.path.join(folder, "source.bin")
    data = bytes(range(256)) * 6000  # 1536000 bytes: two pieces at "1.44M"
    with open(source, "wb") as f:
        f.write(data)

    # The Separate page: the focus starts on its first control; Shift+Tab passes the tabs to the
    # path field, the last Tab stop. A name that is no file: the error box before any run.
    keys("shift+Tab", "shift+Tab")
    type_text(os.path.join(folder, "missing.bin"))
    keys("Tab", "Tab", "Tab", "Return")  # the tabs, the browse button, "Start"
    answer_box("Error", "Escape", "a refusal before the run")

    # A whole separate at "1.44M": the focus is on "Start" again, three Shift+Tabs (the browse
    # button, the tabs) from the path field.
    keys("shift+Tab", "shift+Tab", "shift+Tab")
    type_text(source)
    keys("Tab", "Tab", "Tab", "Return")
    if answer_box("Separation Sucessfull !", "space", "the end of a separate"):
        check(os.path.exists(source + ".0001") and not os.path.exists(source + ".0002"),
              "the separate wrote its two pieces")

    # A file error inside a run: a folder stands where the second piece goes. The framework's
    # report of a file error has the program's name for its caption.
    for n in (0, 1):
        os.remove(f"{source}.{n:04d}")
    os.mkdir(source + ".0001")
    keys("Return")
    answer_box(os.path.basename(session.proc.args[0]), "Return", "a file error inside a separate")
    os.rmdir(source + ".0001")
    keys("Return")
    answer_box("Separation Sucessfull !", "alt+F4", "the end of a second separate")

    # A whole unite: Ctrl+Tab to the Unite page, whose first Tab stop is "Start"; the path field
    # is its last.
    os.remove(source)
    keys("ctrl+Tab", "shift+Tab", "shift+Tab")
    type_text(source + ".0000")
    keys("Tab", "Tab", "Return")  # the tabs, "Start"
    if answer_box("Uniting Successfull !", "Return", "the end of a unite"):
        with open(source, "rb") as f:
            check(f.read() == data, "the united file is the source again")

    key_in_run(session, folder)

    # Alt+F4 on the main window ends the program.
    keys("alt+F4")
    ended = wait_for(lambda: session.proc.poll() is not None, "the end of the program", 10)
    check(ended and session.proc.returncode == 0, f"Alt+F4 ends the program with status 0 (got {session.proc.returncode})")


def key_in_run(session, folder):
    """Escape pressed while a separate runs, with the progress window in front: the run goes on
    to its end, and its done box waits for a key of its own."""
    if shutil.disk_usage(folder).free < 2 * RUN:
        print(f"note: only {shutil.disk_usage(folder).free >> 20} MiB free in {folder}: the key in a run is left out")
        return
    what = "Escape while a separate runs"
    big = os.path.join(folder, "big.bin")
    with open(big, "wb") as f:
        f.truncate(RUN)
    pieces = -(-RUN // PIECE)
    # The Separate page again, its first control focused; the path field is its last Tab stop.
    session.keys("ctrl+Tab", "shift+Tab", "shift+Tab")
    session.type_text(big)
    session.keys("Tab", "Tab", "Tab", "Return")
    working = wait_for(lambda: session.keyboard() == "Working...", "the keyboard on the progress window", 10)
    check(working is not None, f"{what}: the compositor gives the progress window the keyboard as the run starts "
                               f"(has it: {session.keyboard()!r})")
    box = "Separation Sucessfull !"
    session.keys("Escape")
    in_run = session.log.update().shown(box) is None and session.log.shown("Working...") is not None
    check(in_run, f"{what}: the key reaches the program while the run lasts")
    if session.answer_box(box, "Return", what):
        check(os.path.exists(f"{big}.{pieces - 1:04d}") and not os.path.exists(f"{big}.{pieces:04d}"),
              f"{what}: the run wrote its {pieces} pieces")


def start_program(program, folder, shots):
    env = {k: v for k, v in os.environ.items() if k not in ("QT_QPA_PLATFORM", "DISPLAY")}
    env.update(WAYLAND_DISPLAY=SOCKET, WAYLAND_DEBUG="client", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    # NOTE: In a sanitized build, libwayland-client and Qt's Wayland plugin keep a few hundred
    # bytes to the end of the process (as in wayland_test.py).
    if "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] += ":detect_leaks=0"
    log_path = os.path.join(folder, "wayland.log")
    with open(log_path, "w") as log:
        proc = subprocess.Popen([program], cwd=folder, env=env, stderr=log)
    log = ClientLog(log_path)
    app = wait_for(lambda: application(proc.pid), "the program on the accessibility bus")
    return Session(proc, log, app, shots)


def main():
    program = os.path.realpath(sys.argv[1])
    shots = Screenshots(sys.argv[2] if len(sys.argv) > 2 else None)
    runtime = os.environ["XDG_RUNTIME_DIR"]
    with tempfile.TemporaryDirectory() as folder:
        config = os.path.join(folder, "weston.ini")
        with open(config, "w") as f:
            f.write(WESTON_INI)
        weston_log = os.path.join(folder, "weston.log")
        weston = subprocess.Popen(["weston", "--backend=x11-backend.so", "--use-pixman", f"--config={config}",
                                   f"--socket={SOCKET}", "--debug", "--width=1024", "--height=768"],
                                  stdout=subprocess.DEVNULL, stderr=open(weston_log, "w"))
        try:
            output = wait_for(lambda: answers(os.path.join(runtime, SOCKET)) and
                              xdotool("search", "--onlyvisible", "--class", "^Weston Compositor$"), "weston's output window")
            if not output:
                print("FAIL weston did not start:")
                print(open(weston_log).read())
                return 1
            # The keys go where the X server's focus is: weston's output, as on a desktop of its own.
            xdotool("windowfocus", "--sync", output.split()[0])
            os.environ["WAYLAND_DISPLAY"] = SOCKET  # for the screenshots
            session = start_program(program, folder, shots)
            try:
                ready = lambda: (session.app and session.keyboard() == MAIN and
                                 focused_in(session.app) == (MAIN, "push button", "Select A File To Separate"))
                if check(wait_for(ready, "the main window with the keyboard"),
                         "the main window comes up with the keyboard, on its first control"):
                    run(session, folder)
            finally:
                if session.proc.poll() is None:
                    session.proc.kill()
                    session.proc.wait(10)
                print("The program's toplevels (title, owner, window height):")
                for record in session.log.update().made:
                    print(f"    {record}")
        finally:
            end(weston)
    return verdict()


if __name__ == "__main__":
    sys.exit(main())
