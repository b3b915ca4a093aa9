#!/usr/bin/python3
"""Works the program from the keyboard (XTest, through xdotool) under the real Orca screen reader,
through a whole separate and unite, and checks what Orca speaks: the custom size field when Tab
enters it, a size's place in its group ("3 of 5"), the Working window within half a second of
Start, a status line while the run lasts, the done box within half a second of its coming up, and
no percentage after the run.

    orca_test.py PROGRAM

Runs inside dbus-run-session on an X server of its own (orca.sh sets both up); starts
speech-dispatcher with its dummy output module, openbox, Orca and the program itself. What Orca
speaks is read from its debug log, each line with the time Orca sent it to speech. Prints Orca's
speech from Start to the end of each run. Exit status 0 when every check holds."""

import datetime
import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from desktop_checks import BIG, MAIN, PIECE, check, end, failures, verdict, xdotool

PROMPT = 0.5  # seconds: what a screen reader's user waits at most for what comes up


def now():
    """The time of day in seconds, as Orca's log tells it."""
    t = datetime.datetime.now()
    return t.hour * 3600 + t.minute * 60 + t.second + t.microsecond / 1e6


class Speech:
    """What Orca speaks, as its debug log tells it: (time of day in seconds, text), in order.
    NOTE: Orca writes its debug log through a buffer, which a terminal gets line by line; so the
    log is a pseudo-terminal, read here as it comes, and kept in LOG too."""

    LINE = re.compile(r"^(\d\d):(\d\d):(\d\d\.\d+) - SPEECH OUTPUT: '(.*)'(?: ?\{.*\})?\s*$")

    def __init__(self, log):
        self.heard = []
        self.master, slave = pty.openpty()
        subprocess.run(["stty", "-onlcr", "-echo", "raw"], stdin=slave, check=False, timeout=10)
        self.terminal = os.ttyname(slave)
        self.slave = slave
        self.log = open(log, "w")
        self.lock = threading.Lock()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        pending = b""
        while True:
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            pending += data
            *lines, pending = pending.split(b"\n")
            for raw in lines:
                line = raw.decode("utf-8", "replace").rstrip("\r")
                self.log.write(line + "\n")
                match = self.LINE.match(line)
                if match:
                    h, m, s, text = match.groups()
                    with self.lock:
                        self.heard.append((int(h) * 3600 + int(m) * 60 + float(s), text))
            self.log.flush()

    def since(self, start):
        with self.lock:
            return [(t, text) for t, text in self.heard if t >= start]

    def quiet_after(self, start, quiet=0.5, seconds=3):
        """What Orca speaks from START (its utterances joined) until it has been quiet for QUIET
        seconds after the first one, or SECONDS have passed."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            heard = self.since(start)
            if heard and now() - heard[-1][0] > quiet:
                break
            time.sleep(0.02)
        return " ".join(text for _, text in self.since(start))

    def wait_for(self, test, what, start, seconds=10):
        """The first thing spoken at START or later whose text TEST accepts, waited for at most
        SECONDS; fails the test, naming WHAT, when it does not come."""
        deadline = time.monotonic() + seconds
        while True:
            for t, text in self.since(start):
                if test(text):
                    return t, text
            if time.monotonic() > deadline:
                spoken = [text for _, text in self.since(start)]
                raise SystemExit(f"FAIL Orca speaks {what} within {seconds} s (it spoke {spoken})")
            time.sleep(0.02)


def wait_until(condition, what, seconds=20, every=0.05):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise SystemExit(f"FAIL {what}: not within {seconds} s")
        time.sleep(every)


def key(name):
    """A real key press and release; returns the time of day it was sent."""
    at = now()
    xdotool("key", "--clearmodifiers", name)
    return at


def move_to(speech, name, spoken, what, tries=12):
    """Presses the key NAME until what Orca speaks after a press (its utterances joined) is
    accepted by SPOKEN; fails the test, naming WHAT, after TRIES presses. A press whose speech is
    over (nothing new for 0.4 s) without it is followed by the next."""
    for _ in range(tries):
        at = key(name)
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            heard = speech.since(at)
            said = " ".join(text for _, text in heard)
            if spoken(said):
                return said
            if heard and now() - heard[-1][0] > 0.4:
                break
            time.sleep(0.02)
    raise SystemExit(f"FAIL {what}: Orca never spoke it after {tries} presses of {name}")


def visible(caption):
    pattern = "^" + re.escape(caption) + "$"
    return xdotool("search", "--onlyvisible", "--name", pattern) != ""


def typed(text):
    xdotool("type", "--delay", "5", text)


def whole_run(speech, caption, status_prefix, pieces, label):
    """Presses Space on the focused Start, follows the run to its done box, and checks what Orca
    speaks of it; closes the box with Return. Returns the time of day of the box's coming up."""
    start = key("space")
    wait_until(lambda: visible("Working...") or visible(caption), f"the Working window of the {label}", 10, 0.01)
    # The box: its coming up as the X server tells it, polled a hundred times a second.
    wait_until(lambda: visible(caption), f"the done box of the {label}", 120, 0.01)
    shown = now()
    said, _ = speech.wait_for(lambda text: caption in text, f"the done box {caption!r}", shown - PROMPT)
    working = next((t for t, text in speech.since(start) if "Working..." in text), None)
    check(working is not None and working - start <= PROMPT,
          f"{label}: Orca says 'Working...' within {PROMPT} s of Start "
          f"({'never' if working is None else f'after {working - start:.2f} s'})")
    # A status line of a piece before the last: the status line shows the last piece from its
    # start to the end of the run.
    pattern = re.compile(re.escape(status_prefix) + r"\s+(\d+)")
    statuses = [text for t, text in speech.since(start)
                if t < shown and any(int(n) < pieces for n in pattern.findall(text))]
    check(statuses != [], f"{label}: Orca says a status line while the run lasts ({statuses[:3]})")
    check(said - shown <= PROMPT,
          f"{label}: Orca says the done box {said - shown:.2f} s after it comes up (at most {PROMPT} s)")
    key("Return")
    wait_until(lambda: not visible(caption), f"the done box of the {label} gone", 10)
    wait_until(lambda: not visible("Working..."), f"the Working window of the {label} gone", 10)
    # What Orca has still to say of the run comes within a second or two of its end.
    speech.wait_for(lambda text: "Start" in text, "the focus back on Start", shown)
    time.sleep(2)
    print(f"Orca speaks from Start of the {label} to two seconds after its box is closed:")
    for t, text in speech.since(start):
        print(f"    {t - start:7.3f} s  {text}")
    late = [text for t, text in speech.since(shown) if "percent" in text or "%" in text]
    check(late == [], f"{label}: Orca says no percentage after the run ({late})")
    return shown


def run(program, folder, speech):
    big = os.path.join(folder, "big.bin")
    with open(big, "wb") as f:
        f.truncate(BIG)
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    started = now()
    proc = subprocess.Popen([program], cwd=folder, env=env)
    try:
        speech.wait_for(lambda text: MAIN in text, "the main window", started, 30)
        speech.wait_for(lambda text: "Select A File To Separate" in text, "the first control's focus", started, 10)

        # The path field, two Tab stops back: the file to separate.
        move_to(speech, "shift+Tab", lambda text: "File To Separate" in text, "the path field")
        key("ctrl+a")
        typed(big)
        # Tab from Start enters the custom size field: Orca says the field.
        move_to(speech, "Tab", lambda text: "Start push button" in text, "Start")
        at = key("Tab")
        said = speech.quiet_after(at)
        check("Custom (bytes) text" in said, f"on Tab into the custom size field Orca says the field ({said!r})")
        # The sizes: the focus on the checked one (now "Custom (bytes)"), Up to "1.44M".
        move_to(speech, "Tab", lambda text: "Custom (bytes)" in text and "radio" in text, "the size group")
        move_to(speech, "Up", lambda text: "100M Zip" in text, "'100M Zip'")
        move_to(speech, "Up", lambda text: "1.44M" in text, "'1.44M'")
        said = speech.quiet_after(key("KP_Enter"))  # Orca's where-am-I
        check("3 of 5" in said, f"Orca's where-am-I on '1.44M' says '3 of 5' ({said!r})")
        # Round to Start past Exit, the path field, the tabs and the browse button (not past the
        # custom size field, which would check its size).
        move_to(speech, "Tab", lambda text: "Start push button" in text, "Start")
        pieces = -(-BIG // PIECE)
        whole_run(speech, "Separation Sucessfull !", "Creating File:", pieces, "separate")
        check(all(os.path.exists(f"{big}.{n:04d}") for n in range(pieces)) and
              not os.path.exists(f"{big}.{pieces:04d}"), f"the separate wrote its {pieces} pieces")

        # The Unite page, through its tab: the first piece in its path field, then Start.
        os.remove(big)
        move_to(speech, "shift+Tab", lambda text: "page tab" in text, "the page tabs")
        move_to(speech, "Right", lambda text: "Unite" in text, "the tab 'Unite'")
        move_to(speech, "shift+Tab", lambda text: "Piece Of A File To Unite" in text and "text" in text,
                "the Unite page's path field")
        key("ctrl+a")
        typed(f"{big}.0000")
        move_to(speech, "Tab", lambda text: "Start push button" in text, "the Unite page's Start")
        whole_run(speech, "Uniting Successfull !", "Reading File:", pieces, "unite")
        check(os.path.getsize(big) == BIG, "the unite made the file whole again")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait(10)
        if failures or sys.exc_info()[0] is not None:
            print("Orca spoke, from the program's start:")
            for t, text in speech.since(started):
                print(f"    {t - started:7.3f} s  {text}")


def main():
    program = sys.argv[1]
    work = os.environ["HOME"]
    with tempfile.TemporaryDirectory() as folder:
        if os.statvfs(folder).f_bavail * os.statvfs(folder).f_frsize < 3 * BIG:
            print(f"note: less than {3 * BIG >> 20} MiB free in {folder}: the test needs the pieces and the file")
            return 77
        # speech-dispatcher with its dummy output module, its audio on libao's null driver.
        speechd = os.path.join(work, "speechd")
        os.makedirs(os.path.join(speechd, "modules"), exist_ok=True)
        with open(os.path.join(speechd, "speechd.conf"), "w") as f:
            f.write('LogLevel 3\nAudioOutputMethod "libao"\nAddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\n')
        with open(os.path.join(work, ".libao"), "w") as f:
            f.write("default_driver=null\n")
        started = []
        try:
            socket = os.path.join(os.environ["XDG_RUNTIME_DIR"], "speech-dispatcher", "speechd.sock")
            with open(os.path.join(work, "speechd.log"), "w") as log:
                started.append(subprocess.Popen(["speech-dispatcher", "-s", "-t", "0", "-C", speechd, "-L", work],
                                                stdout=log, stderr=log))
            wait_until(lambda: os.path.exists(socket), "speech-dispatcher's socket", 10)
            started.append(subprocess.Popen(["openbox", "--sm-disable"]))
            wait_until(lambda: "window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                             capture_output=True, text=True, timeout=10).stdout,
                       "openbox on the X server", 10)
            # Orca does not start while it sees another Orca of the same user (a user's own
            # screen reader, another run of this test): in a process namespace of its own it sees
            # none; where there is none to be had, another Orca skips the test.
            alone = ["unshare", "--pid", "--fork", "--mount-proc", "--kill-child"]
            if subprocess.run(alone + ["true"], capture_output=True, timeout=10).returncode != 0:
                alone = []
                others = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True,
                                        text=True, timeout=10).stdout.split()
                if others:
                    print(f"SKIP another Orca of this user runs (process {', '.join(others)}), and Orca starts "
                          "only alone")
                    return 77
            speech = Speech(os.path.join(work, "orca-debug.log"))
            at = now()
            said = os.path.join(work, "orca.out")
            with open(said, "w") as out:
                orca = subprocess.Popen(alone + ["orca", "--debug-file=" + speech.terminal,
                                                 "--user-prefs=" + os.path.join(work, "orca")],
                                        stdout=out, stderr=out)
            started.append(orca)
            try:
                speech.wait_for(lambda text: text.startswith("Screen reader on"), "that it is on", at, 30)
            except SystemExit as failure:
                with open(said) as out:
                    output = out.read()[-600:]
                state = "running" if orca.poll() is None else f"ended with status {orca.returncode}"
                raise SystemExit(f"{failure}; Orca is {state}, its own output: {output!r}")
            run(program, folder, speech)
        finally:
            # For a look at the whole debug log (the events Orca heard, and why it spoke).
            if os.environ.get("PARVOLO_ORCA_LOG"):
                shutil.copy(os.path.join(work, "orca-debug.log"), os.environ["PARVOLO_ORCA_LOG"])
            for proc in reversed(started):
                end(proc, 5)
    return verdict()


if __name__ == "__main__":
    sys.exit(main())
