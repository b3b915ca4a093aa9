#!/usr/bin/env python3
"""Runs of the Windows program under Wine ended by `wineserver -k` at random moments.

Each kill comes during a separate over an older, longer set of another file under the same names,
or during a unite over an existing file under the united name. The moment is a folder event of the
run (a file made, written, closed, renamed or removed, as inotify tells them), chosen at random
from those of a run that was not killed, half of the time among the renames and removals that
replace the user's files, and a random delay after it. After each kill the folder must hold the
source unchanged and, under the names, the whole new set, the whole older set or no piece 0000
(a unite: the old file or the whole united one, which may wait under a backup name for the next
run to put back), with nothing new beside them but temporaries; the next run must give the whole
result and leave no temporary behind; the user's other files in the folder keep their bytes.

Half of the kills freeze the process first (SIGSTOP) and then end the session with
`wineserver -k`: the server takes the frozen process down with it, so the run ends at the moment
chosen, not some milliseconds later when the kill command has started. The other half send
`wineserver -k` to a process that runs on meanwhile, as a user's would.

Run by scripts/wine-kill-campaign.sh, in a Wine prefix of its own:
    wine-kill-campaign.py RUN_OPERATION_EXE WORK_DIR KILLS SEED
"""

import ctypes
import os
import random
import re
import select
import signal
import subprocess
import sys
import time

IN_MODIFY = 0x2
IN_CLOSE_WRITE = 0x8
IN_MOVED_FROM = 0x40
IN_MOVED_TO = 0x80
IN_CREATE = 0x100
IN_DELETE = 0x200
WATCHED = IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE
# The events that change which file a name holds.
NAMING = IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE
EVENT_NAMES = {IN_MODIFY: "write", IN_CLOSE_WRITE: "close", IN_MOVED_FROM: "rename from",
               IN_MOVED_TO: "rename to", IN_CREATE: "create", IN_DELETE: "remove"}

# The names of the program's own files: a temporary, and a file moved to a backup name, which
# tells the name it came from.
TEMPORARY = re.compile(r"^\.parvolo-[a-z]{12}(\.tmp|~(.+))$")

# Every wait has a limit, and says what it waited for when it runs out.
RUN_LIMIT = 60
KILL_LIMIT = 30

PIECE = 100000
NEW_LENGTH = 10 * PIECE + 50000  # 11 pieces
OLDER_PIECES = 14                # a longer set, whose tail the separate removes
OLD_UNITED_LENGTH = 7777
# Files of the user's beside the set, which no run may touch: one whose name merely begins as a
# temporary's does.
BYSTANDERS = {"notes.txt": b"the user's notes", ".parvolo-notes.txt": b"the user's hidden notes"}

libc = ctypes.CDLL(None, use_errno=True)


class Campaign:
    def __init__(self, exe, work, seed):
        self.exe = exe
        self.work = work
        self.random = random.Random(seed)
        data = random.Random(seed + 1)
        self.new = data.randbytes(NEW_LENGTH)
        self.older = [data.randbytes(PIECE) for _ in range(OLDER_PIECES)]
        self.old_united = data.randbytes(OLD_UNITED_LENGTH)
        self.failures = 0
        self.outcomes = {}
        self.folders = 0

    def fail(self, text):
        print("FAIL " + text, flush=True)
        self.failures += 1

    def saw(self, outcome):
        self.outcomes[outcome] = self.outcomes.get(outcome, 0) + 1

    # The folders and what is in them.

    def prepare(self, operation):
        self.folders += 1
        folder = os.path.join(self.work, "f%d" % self.folders)
        os.mkdir(folder)
        for name, data in BYSTANDERS.items():
            write(os.path.join(folder, name), data)
        if operation == "separate":
            write(os.path.join(folder, "src"), self.new)
            for i, piece in enumerate(self.older):
                write(os.path.join(folder, "src.%04d" % i), piece)
        else:
            write(os.path.join(folder, "src"), self.old_united)
            for i in range(0, NEW_LENGTH, PIECE):
                write(os.path.join(folder, "src.%04d" % (i // PIECE)), self.new[i:i + PIECE])
        return folder

    def arguments(self, operation, folder):
        path = "Z:" + os.path.join(folder, "src").replace("/", "\\")
        return ["separate", path, str(PIECE)] if operation == "separate" else ["unite", path + ".0000"]

    # The runs.

    def run(self, operation, folder, moment=None, freeze=True):
        """Runs OPERATION in FOLDER; with MOMENT (an event's signature and its occurrence) ends it
        with `wineserver -k` there. Returns (whether it was killed, what it printed, the events)."""
        watch = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if watch < 0 or libc.inotify_add_watch(watch, folder.encode(), WATCHED) < 0:
            sys.exit("wine-kill-campaign: inotify: " + os.strerror(ctypes.get_errno()))
        said = open(os.path.join(self.work, "said"), "w+b")
        events = []
        counts = {}
        fired = False
        try:
            child = subprocess.Popen(["wine", self.exe] + self.arguments(operation, folder),
                                     stdin=subprocess.DEVNULL, stdout=said, stderr=subprocess.STDOUT)
            deadline = time.monotonic() + RUN_LIMIT
            while not fired:
                if time.monotonic() > deadline:
                    child.kill()
                    child.wait()
                    sys.exit("wine-kill-campaign: the %s in %s did not end within %d s" %
                             (operation, folder, RUN_LIMIT))
                ready, _, _ = select.select([watch], [], [], 0.02)
                if ready:
                    for event in read_events(watch):
                        events.append(event)
                        counts[event] = counts.get(event, 0) + 1
                        if moment and (event, counts[event]) == moment:
                            spin(self.random.choice([0, 0, 20, 50, 100, 200, 500, 1000]))
                            if freeze:
                                os.kill(child.pid, signal.SIGSTOP)
                            fired = True
                            break
                    continue
                if child.poll() is not None:
                    break
            if fired:
                wineserver("-k")
            try:
                child.wait(timeout=KILL_LIMIT)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
                sys.exit("wine-kill-campaign: the %s in %s was not ended by wineserver -k within %d s" %
                         (operation, folder, KILL_LIMIT))
            if fired:
                # The next run starts a server of its own only once this one has gone.
                wineserver("-w")
        finally:
            os.close(watch)
        said.seek(0)
        text = said.read().decode("utf-8", "replace").replace("\r", "").strip()
        said.close()
        # A process that the server ended while frozen dies of SIGKILL; a running one may see its
        # server go first and end by itself. Either way it showed no done box.
        return fired and "Successfully" not in text, text, events

    # The checks.

    def finished(self, operation):
        """What the folder holds after a run that nothing ended: name -> bytes."""
        folder = self.prepare(operation)
        _, said, events = self.run(operation, folder)
        if "Successfully" not in said:
            sys.exit("wine-kill-campaign: a %s without a kill failed: %s" % (operation, said))
        return snapshot(folder), events

    def check_killed(self, operation, folder, before, what):
        files = snapshot(folder)
        left = [name for name in files if TEMPORARY.match(name)]
        # A file moved to a backup name, its own name empty: the next run puts it back.
        for name in left:
            origin = TEMPORARY.match(name).group(2)
            if origin and origin not in files:
                files[origin] = files.pop(name)
                self.saw("%s: an old file under a backup name, its name empty" % operation)
            elif origin:
                self.saw("%s: an old file under a backup name beside the new one" % operation)
        for name in files:
            if name not in before and not TEMPORARY.match(name):
                self.fail("%s: a new file %s was left" % (what, name))
        if operation == "separate":
            if files.get("src") != self.new:
                self.fail("%s: the source changed or is lost" % what)
            joined = joined_set(files)
            if joined is None:
                self.saw("separate: no piece 0000")
            elif joined == self.new:
                self.saw("separate: the new set")
            elif joined == b"".join(self.older):
                self.saw("separate: the older set")
            else:
                self.fail("%s: the pieces under the names are neither the new set nor the older one (%s)" %
                          (what, listing(files)))
        else:
            for i in range(0, NEW_LENGTH, PIECE):
                name = "src.%04d" % (i // PIECE)
                if files.get(name) != self.new[i:i + PIECE]:
                    self.fail("%s: piece %s changed or is lost" % (what, name))
            if "src" not in files:
                self.fail("%s: the old file is lost (%s)" % (what, listing(files)))
            elif files["src"] == self.new:
                self.saw("unite: the united file")
            elif files["src"] == self.old_united:
                self.saw("unite: the old file")
            else:
                self.fail("%s: the file is neither the old one nor the whole united one" % what)
        for name, data in BYSTANDERS.items():
            if files.get(name) != data:
                self.fail("%s: the user's %s changed or is lost" % (what, name))
        if left:
            self.saw("%s: temporaries left by the kill" % operation)

    def check_next(self, operation, folder, finished, what):
        _, said, _ = self.run(operation, folder)
        if "Successfully" not in said:
            self.fail("%s: the run after it failed: %s" % (what, said))
        files = snapshot(folder)
        if files != finished:
            self.fail("%s: the run after it left %s" % (what, listing(files)))

    def campaign(self, operation, kills):
        finished, events = self.finished(operation)
        # Each event of the run named by its kind, its name (a temporary's random letters left
        # out) and how many of the same came before it.
        moments = []
        counts = {}
        for event in events:
            counts[event] = counts.get(event, 0) + 1
            moments.append((event, counts[event]))
        naming = [m for m in moments if m[0][0] & NAMING]
        print("a %s shows %d folder events, %d of them renames and removals" %
              (operation, len(moments), len(naming)), flush=True)
        done = 0
        killed = 0
        # A kill sent to a running process comes some milliseconds after its moment, and a run
        # may end before then: so more runs than kills.
        while killed < kills and done < 10 * kills:
            done += 1
            moment = self.random.choice(naming if naming and self.random.random() < 0.5 else moments)
            freeze = self.random.random() < 0.5
            folder = self.prepare(operation)
            before = snapshot(folder)
            ended, said, _ = self.run(operation, folder, moment, freeze)
            what = "%s killed at %s %s (#%d)%s" % (operation, EVENT_NAMES[moment[0][0]], moment[0][1],
                                                   moment[1], ", frozen first" if freeze else "")
            if ended:
                killed += 1
                self.saw("%s: killed%s" % (operation, " frozen" if freeze else " running"))
                self.check_killed(operation, folder, before, what)
            else:
                self.saw("%s: done before the kill" % operation)
                if snapshot(folder) != finished:
                    self.fail("%s: a run that was not killed left %s (%s)" % (what, listing(snapshot(folder)), said))
            self.check_next(operation, folder, finished, what)
            remove_tree(folder)
        return killed


# Helpers.

def read_events(watch):
    """The events waiting on the inotify WATCH, as (kind, name) with a temporary's letters left out."""
    events = []
    try:
        data = os.read(watch, 65536)
    except BlockingIOError:
        return events
    offset = 0
    while offset + 16 <= len(data):
        mask = int.from_bytes(data[offset + 4:offset + 8], "little")
        length = int.from_bytes(data[offset + 12:offset + 16], "little")
        name = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode("utf-8", "replace")
        offset += 16 + length
        name = re.sub(r"^\.parvolo-[a-z]{12}", ".parvolo-*", name)
        kind = mask & WATCHED
        if kind:
            events.append((kind, name))
    return events


def spin(microseconds):
    end = time.perf_counter_ns() + microseconds * 1000
    while time.perf_counter_ns() < end:
        pass


def wineserver(option):
    try:
        subprocess.run(["wineserver", option], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=KILL_LIMIT)
    except subprocess.TimeoutExpired:
        sys.exit("wine-kill-campaign: wineserver %s did not return within %d s" % (option, KILL_LIMIT))


def write(path, data):
    with open(path, "wb") as file:
        file.write(data)


def snapshot(folder):
    files = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as file:
            files[name] = file.read()
    return files


def joined_set(files):
    if "src.0000" not in files:
        return None
    parts = []
    n = 0
    while "src.%04d" % n in files:
        parts.append(files["src.%04d" % n])
        n += 1
    return b"".join(parts)


def listing(files):
    return " ".join("%s (%d)" % (name, len(files[name])) for name in sorted(files))


def remove_tree(folder):
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    os.rmdir(folder)


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: wine-kill-campaign.py RUN_OPERATION_EXE WORK_DIR KILLS SEED")
    exe, work, kills, seed = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    campaign = Campaign(exe, work, seed)
    total = 0
    for operation in ("separate", "unite"):
        total += campaign.campaign(operation, kills)
    for outcome in sorted(campaign.outcomes):
        print("  %s: %d" % (outcome, campaign.outcomes[outcome]))
    print("wine-kill-campaign: %d runs ended by wineserver -k, %d failed" % (total, campaign.failures))
    if total < kills:
        print("wine-kill-campaign: fewer kills than asked for: the runs ended before the moments")
        return 1
    return 1 if campaign.failures else 0


if __name__ == "__main__":
    sys.exit(main())
