#!/usr/bin/python3
"""Reads the running program through AT-SPI, the way a screen reader does, and drives it by the
actions and text that AT-SPI offers: every control is found by its role and name, the message
boxes speak their text, and the progress window tells its bar and status line.

    atspi_test.py PROGRAM

Runs inside dbus-run-session on an X server of its own (atspi.sh sets both up). Prints the tree
of the main window. Exit status 0 when every check holds."""

import os
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

MAIN = "Parvolo Version 4.0"
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)
    return condition


def wait_for(find, what, seconds=30):
    """The first non-empty result of FIND, polled every tenth of a second for at most SECONDS."""
    for _ in range(seconds * 10):
        found = find()
        if found:
            return found
        time.sleep(0.1)
    raise SystemExit(f"FAIL {what}: not found")


def children(node):
    """NODE's children; none for a node that has gone meanwhile (a box just closed, say)."""
    try:
        return [child for child in node if child is not None]
    except GLib.GError:
        return []


def role_and_name(node):
    try:
        return node.getRole(), node.name
    except GLib.GError:
        return None, None


def walk(node):
    yield node
    for child in children(node):
        yield from walk(child)


def describe(node):
    text = f"[{node.getRoleName()}] {node.name!r}"
    if node.description:
        text += f" description={node.description!r}"
    try:
        text += f" value={node.queryValue().currentValue:g}"
    except NotImplementedError:
        pass
    return text


def dump(node, depth=0):
    print("  " * depth + describe(node))
    for child in children(node):
        dump(child, depth + 1)


def find(node, role, name):
    for candidate in walk(node):
        if role_and_name(candidate) == (role, name):
            return candidate
    return None


def application(pid):
    for app in children(pyatspi.Registry.getDesktop(0)):
        if app.get_process_id() == pid:
            return app
    return None


def window(app, role, name):
    return next((w for w in children(app) if role_and_name(w) == (role, name)), None)


def press(node):
    node.queryAction().doAction(0)


def set_text(node, text):
    node.queryEditableText().setTextContents(text)


def text_of(node):
    t = node.queryText()
    return t.getText(0, t.characterCount)


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "source.bin")
        with open(source, "wb") as f:
            f.write(bytes(range(256)) * 1000)  # 256000 bytes: three pieces of 100000
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        proc = subprocess.Popen([program], cwd=folder, env=env)
        try:
            run(proc, folder, source)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    print("all checks hold")
    return 0


def run(proc, folder, source):
    app = wait_for(lambda: application(proc.pid), "the program on the accessibility bus")
    main_window = wait_for(lambda: window(app, pyatspi.ROLE_FRAME, MAIN), "the main window as a frame")
    print("The main window as AT-SPI shows it:")
    dump(main_window)

    expected = [
        (pyatspi.ROLE_PAGE_TAB, "Separate"),
        (pyatspi.ROLE_PAGE_TAB, "Unite"),
        (pyatspi.ROLE_PUSH_BUTTON, "Select A File To Separate"),
        (pyatspi.ROLE_TEXT, "Select A File To Separate"),  # the path field, after its button
        (pyatspi.ROLE_PANEL, "File Size To Create:"),
        (pyatspi.ROLE_RADIO_BUTTON, "720K"),
        (pyatspi.ROLE_RADIO_BUTTON, "1.2M"),
        (pyatspi.ROLE_RADIO_BUTTON, "1.44M"),
        (pyatspi.ROLE_RADIO_BUTTON, "100M Zip"),
        (pyatspi.ROLE_RADIO_BUTTON, "Custom (bytes)"),
        (pyatspi.ROLE_TEXT, "Custom (bytes)"),  # the custom size field, after its button
        (pyatspi.ROLE_PUSH_BUTTON, "Start"),
        (pyatspi.ROLE_PUSH_BUTTON, "Exit"),
    ]
    for role, name in expected:
        check(find(main_window, role, name) is not None, f"{role} {name!r} on the Separate page")
    path = find(main_window, pyatspi.ROLE_TEXT, "Select A File To Separate")
    custom = find(main_window, pyatspi.ROLE_TEXT, "Custom (bytes)")
    start = find(main_window, pyatspi.ROLE_PUSH_BUTTON, "Start")
    if not (path and custom and start):
        return
    check(text_of(path) == "None Selected", "the path field's text is its value: 'None Selected'")
    check(find(main_window, pyatspi.ROLE_RADIO_BUTTON, "1.44M").getState().contains(pyatspi.STATE_CHECKED),
          "'1.44M' is checked")

    # An error box: an alert named by its caption that speaks its text.
    set_text(path, os.path.join(folder, "missing.bin"))
    press(start)
    alert = wait_for(lambda: window(app, pyatspi.ROLE_ALERT, "Error"), "the error box as an alert")
    check(alert.description == "File Not Found.  Please Select Another.", "the error box's description is its text")
    check(find(alert, pyatspi.ROLE_LABEL, "File Not Found.  Please Select Another.") is not None,
          "the error box's text is a label in it")
    press(find(alert, pyatspi.ROLE_PUSH_BUTTON, "OK"))
    wait_for(lambda: window(app, pyatspi.ROLE_ALERT, "Error") is None, "the error box gone")

    # A whole run: the progress window stays up behind the done box, its bar named by its status.
    set_text(path, source)
    press(find(main_window, pyatspi.ROLE_RADIO_BUTTON, "Custom (bytes)"))
    set_text(custom, "100000")
    press(start)
    done = wait_for(lambda: window(app, pyatspi.ROLE_ALERT, "Separation Sucessfull !"), "the done box")
    check(done.description == "3 Files Created Successfully !", "the done box's description is its text")
    progress = window(app, pyatspi.ROLE_DIALOG, "Working...")
    if check(progress is not None, "the progress window is a dialog 'Working...' behind the done box"):
        print("The progress window as AT-SPI shows it:")
        dump(progress)
        status = next((n for n in walk(progress) if n.getRole() == pyatspi.ROLE_LABEL), None)
        bar = next((n for n in walk(progress) if n.getRole() == pyatspi.ROLE_PROGRESS_BAR), None)
        check(status is not None and status.name == "Creating File:  3", "the status line reads 'Creating File:  3'")
        check(bar is not None and bar.name == "Creating File:  3", "the bar is named by the status line")
        check(bar is not None and bar.queryValue().maximumValue == 100, "the bar's range ends at 100")
    press(find(done, pyatspi.ROLE_PUSH_BUTTON, "OK"))
    wait_for(lambda: window(app, pyatspi.ROLE_DIALOG, "Working...") is None, "the progress window gone")
    check(all(os.path.exists(f"{source}.{n:04d}") for n in range(3)), "the three pieces are on disk")

    # The other page, chosen through its tab.
    press(find(main_window, pyatspi.ROLE_PAGE_TAB, "Unite"))
    unite_path = wait_for(lambda: find(main_window, pyatspi.ROLE_TEXT, "Select Any Piece Of A File To Unite"),
                          "the Unite page's path field")
    check(text_of(unite_path) == "None Selected", "the Unite page's path field reads 'None Selected'")
    check(find(main_window, pyatspi.ROLE_PUSH_BUTTON, "Select Any Piece Of A File To Unite") is not None,
          "push button 'Select Any Piece Of A File To Unite' on the Unite page")

    # "Exit" ends the program with status 0.
    exit_button = next(n for n in walk(main_window) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Exit"
                       and n.getState().contains(pyatspi.STATE_SHOWING))
    press(exit_button)
    wait_for(lambda: proc.poll() is not None, "the end of the program")
    check(proc.returncode == 0, f"the program ended with status 0 (got {proc.returncode})")


if __name__ == "__main__":
    sys.exit(main())
