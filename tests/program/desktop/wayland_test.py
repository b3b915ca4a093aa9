#!/usr/bin/python3
"""The program on a Wayland compositor of the test's own (weston, headless), and on X11 where no
Wayland display answers: it picks the window system by itself. Under Wayland every box and the
progress window are toplevels owned by the main window (xdg_toplevel.set_parent), with their
caption as title and a title bar of their own, as the client's requests show them (WAYLAND_DEBUG).
Works the program through AT-SPI, as a screen reader does: a refusal before a run, a separate and
a unite, and the end by "Exit".

    wayland_test.py PROGRAM [SCREENSHOT_FOLDER]

Runs inside dbus-run-session with DISPLAY naming an X server and XDG_RUNTIME_DIR a folder of its
own (wayland.sh sets them up). With SCREENSHOT_FOLDER, leaves there what the compositor showed at
each box. Exit status 0 when every check holds."""

import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile

import pyatspi

from desktop_checks import MAIN, PIECE, application, check, end, verdict, wait_for, xdotool
from wayland_client_log import ClientLog

SOCKET = "parvolo-test-wayland"


def answers(path):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
        try:
            probe.connect(path)
            return True
        except OSError:
            return False


def window_named(app, name):
    for window in app:
        if window is not None and window.name == name and window.getState().contains(pyatspi.STATE_SHOWING):
            return window
    return None


def control(window, role, name=None):
    return pyatspi.findDescendant(window, lambda n: n.getRole() == role and (name is None or n.name == name))


def height_of(window):
    return window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).height


class Screenshots:
    def __init__(self, folder):
        self.folder = folder

    def take(self, name):
        if not self.folder:
            return
        with tempfile.TemporaryDirectory() as here:
            subprocess.run(["weston-screenshooter"], cwd=here, timeout=20, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            for shot in os.listdir(here):
                shutil.move(os.path.join(here, shot), os.path.join(self.folder, name + ".png"))


def on_x11_without_wayland(program, folder):
    """No Wayland display answers: the program comes up on the X server all the same."""
    env = {k: v for k, v in os.environ.items() if k != "QT_QPA_PLATFORM"}
    env["WAYLAND_DISPLAY"] = SOCKET + "-none"
    proc = subprocess.Popen([program], cwd=folder, env=env, stderr=subprocess.PIPE, text=True)
    try:
        shown = wait_for(lambda: xdotool("search", "--onlyvisible", "--name", f"^{MAIN}$"), "the main window on X11")
        check(shown and proc.poll() is None,
              "with WAYLAND_DISPLAY naming no compositor, the program shows its main window on the X server")
    finally:
        proc.kill()
        _, errors = proc.communicate(timeout=10)
    check("abort" not in errors.lower(), "and no abort is reported")


def run_on_wayland(program, folder, shots):
    env = {k: v for k, v in os.environ.items() if k not in ("QT_QPA_PLATFORM", "DISPLAY")}
    env.update(WAYLAND_DISPLAY=SOCKET, WAYLAND_DEBUG="client", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    # NOTE: In a sanitized build, libwayland-client and Qt's Wayland plugin (unloaded by then, so
    # that no suppression can name it) keep a few hundred bytes to the end of the process; the
    # program's own memory is checked for leaks on the other platforms.
    if "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] += ":detect_leaks=0"
    log_path = os.path.join(folder, "wayland.log")
    heights = {}  # a window's title: its height as the toolkit has it, without a title bar
    with open(log_path, "w") as log:
        proc = subprocess.Popen([program], cwd=folder, env=env, stderr=log)
    try:
        app = wait_for(lambda: application(proc.pid), "the program on the accessibility bus")
        main = app and wait_for(lambda: window_named(app, MAIN), "the main window")
        if not check(main is not None, "the program comes up on Wayland, with no X display"):
            return
        heights[MAIN] = height_of(main)
        start = control(main, pyatspi.ROLE_PUSH_BUTTON, "Start")
        path = control(main, pyatspi.ROLE_TEXT, "File To Separate")

        def answer(caption, what):
            box = wait_for(lambda: window_named(app, caption), f"the box {caption!r}")
            if not check(box is not None, f"{what}: the box {caption!r} comes up"):
                return False
            heights[caption] = height_of(box)
            if caption != "Error":
                working = window_named(app, "Working...")
                if check(working is not None, f"{what}: the progress window is up behind the box"):
                    heights["Working..."] = height_of(working)
            shots.take(re.sub(r"\W+", "-", caption).strip("-").lower())
            control(box, pyatspi.ROLE_PUSH_BUTTON, "OK").queryAction().doAction(0)
            return check(wait_for(lambda: window_named(app, caption) is None, f"the box {caption!r} gone", 5) is not None,
                         f"{what}: OK answers the box {caption!r}")

        path.queryEditableText().setTextContents(os.path.join(folder, "missing.bin"))
        start.queryAction().doAction(0)
        answer("Error", "a refusal before a run")

        source = os.path.join(folder, "source.bin")
        data = bytes(range(256)) * (2 * PIECE // 256 + 1000)  # three pieces at "1.44M"
        with open(source, "wb") as f:
            f.write(data)
        path.queryEditableText().setTextContents(source)
        start.queryAction().doAction(0)
        if answer("Separation Sucessfull !", "a separate"):
            check(os.path.exists(source + ".0002"), "the separate wrote its three pieces")
        os.remove(source)

        control(main, pyatspi.ROLE_PAGE_TAB, "Unite").queryAction().doAction(0)
        unite_path = wait_for(lambda: control(main, pyatspi.ROLE_TEXT, "Piece Of A File To Unite"), "the Unite page")
        unite_path.queryEditableText().setTextContents(source + ".0000")
        unite_start = [n for n in pyatspi.findAllDescendants(main, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                                                and n.name == "Start")
                       if n.getState().contains(pyatspi.STATE_SHOWING)]
        unite_start[0].queryAction().doAction(0)
        if answer("Uniting Successfull !", "a unite"):
            with open(source, "rb") as f:
                check(f.read() == data, "the unite wrote the source again")

        exit_button = [n for n in pyatspi.findAllDescendants(main, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                                                 and n.name == "Exit")
                       if n.getState().contains(pyatspi.STATE_SHOWING)]
        exit_button[0].queryAction().doAction(0)
        ended = wait_for(lambda: proc.poll() is not None, "the end of the program", 10)
        check(ended and proc.returncode == 0, f"Exit ends the program with status 0 (got {proc.returncode})")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait(10)

    made = ClientLog(log_path).update().made
    print("The program's toplevels (title, owner, window height):")
    for record in made:
        print(f"    {record}")
    for title in ("Error", "Working...", "Separation Sucessfull !", "Uniting Successfull !"):
        records = [r for r in made if r.title == title]
        if not check(records, f"{title!r} is a toplevel of its own"):
            continue
        check(all(r.parent == MAIN for r in records), f"{title!r} is owned by the main window (set_parent)")
        # A title bar of its own: the window's geometry on the compositor is taller than its
        # contents by the bar that the toolkit draws.
        inner = heights.get(title)
        check(inner is not None and all(r.height and r.height >= inner + 15 for r in records),
              f"{title!r} has a title bar (window {[r.height for r in records]}, contents {inner})")


def main():
    program = os.path.realpath(sys.argv[1])
    shots = Screenshots(sys.argv[2] if len(sys.argv) > 2 else None)
    runtime = os.environ["XDG_RUNTIME_DIR"]
    with tempfile.TemporaryDirectory() as folder:
        on_x11_without_wayland(program, folder)
        weston = subprocess.Popen(["weston", "--backend=headless-backend.so", "--use-pixman", "--no-config",
                                   f"--socket={SOCKET}", "--idle-time=0", "--debug", "--width=1024", "--height=768"],
                                  stdout=subprocess.DEVNULL, stderr=open(os.path.join(folder, "weston.log"), "w"))
        try:
            if not wait_for(lambda: answers(os.path.join(runtime, SOCKET)), "weston's socket"):
                print("FAIL weston did not start:")
                print(open(os.path.join(folder, "weston.log")).read())
                return 1
            os.environ["WAYLAND_DISPLAY"] = SOCKET  # for the screenshots
            run_on_wayland(program, folder, shots)
        finally:
            end(weston)
    return verdict()


if __name__ == "__main__":
    sys.exit(main())
