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


heard = []  # what a listener is told during a run: (event type, role, name)


def hear(event):
    try:
        heard.append((event.type, event.source.getRole(), event.source.name))
    except GLib.GError:
        pass


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(find, what, seconds=30):
    """The first non-empty result of FIND, polled every tenth of a second for at most SECONDS,
    with the listener's events handled meanwhile."""
    for _ in range(seconds * 10):
        pump()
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


def spoken_texts(node):
    """What a screen reader speaks of a box that comes up: its name and description, and the
    text of every label in it."""
    texts = [node.name, node.description]
    texts += [n.name for n in walk(node) if n is not node and n.getRole() == pyatspi.ROLE_LABEL]
    return [t for t in texts if t]


def check_said_once(box, text):
    said = spoken_texts(box)
    check(said.count(text) == 1 and not box.description,
          f"the box {box.name!r} says {text!r} once, as a label in it (it says {said})")


def page(main_window, name):
    return next((n for n in walk(main_window) if n.getRole() == pyatspi.ROLE_FILLER and n.name == name), None)


def check_one_name_each(main_window, page_name):
    """Every button and field of the page has a name, and no field has a button's name (the
    custom size field is named after its radio button, which is another kind of control)."""
    holder = page(main_window, page_name)
    if not check(holder is not None, f"the page {page_name!r} is a filler named by its tab"):
        return
    buttons = [n.name for n in walk(holder) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    fields = [n.name for n in walk(holder) if n.getRole() == pyatspi.ROLE_TEXT]
    shared = sorted(set(buttons) & set(fields))
    check(all(buttons + fields) and not shared and len(set(fields)) == len(fields),
          f"the buttons and fields of the page {page_name!r} have a name each (shared: {shared})")


BOUNDARIES = ["TEXT_BOUNDARY_CHAR", "TEXT_BOUNDARY_WORD_START", "TEXT_BOUNDARY_WORD_END",
              "TEXT_BOUNDARY_SENTENCE_START", "TEXT_BOUNDARY_SENTENCE_END",
              "TEXT_BOUNDARY_LINE_START", "TEXT_BOUNDARY_LINE_END"]


def check_text_queries(field, what):
    """Every text query a screen reader makes of FIELD, at every offset up to the end of its text
    and one past it, answers: a query that does not answer within the bus's time limit raises."""
    t = field.queryText()
    length = t.characterCount
    unanswered = []
    for offset in range(0, length + 2):
        for boundary in BOUNDARIES:
            kind = getattr(pyatspi, boundary)
            for query in (t.getTextAtOffset, t.getTextBeforeOffset, t.getTextAfterOffset):
                try:
                    query(offset, kind)
                except GLib.GError as error:
                    unanswered.append(f"{query.__name__}({offset}, {boundary}): {error.message}")
                    if "imeout" in error.message or "NoReply" in error.message:
                        break
            if unanswered:
                break
        if unanswered:
            break
        try:
            t.getCharacterAtOffset(offset)
            t.setCaretOffset(offset)
            t.setSelection(0, 0, offset) if t.getNSelections() else t.addSelection(0, offset)
            t.getSelection(0)
            t.removeSelection(0)
        except GLib.GError as error:
            unanswered.append(f"the caret or a selection at {offset}: {error.message}")
            break
    check(not unanswered, f"every text query of {what} answers (not: {unanswered[:1]})")
    word = t.getTextAtOffset(length, pyatspi.TEXT_BOUNDARY_WORD_START) if not unanswered else None
    print(f"     the word at the end of {what}: {word}")


SIZES = ["720K", "1.2M", "1.44M", "100M Zip", "Custom (bytes)"]


def check_size_group(main_window):
    """The size choices are the children of the group box, in order, so that a screen reader
    names the group with each of them and tells its place ("3 of 5"); the page holds them only
    through the group."""
    holder = page(main_window, "Separate")
    group = find(main_window, pyatspi.ROLE_PANEL, "File Size To Create:")
    if not (holder and group):
        return
    members = children(group)
    check([(m.getRole(), m.name) for m in members] == [(pyatspi.ROLE_RADIO_BUTTON, n) for n in SIZES],
          f"the group 'File Size To Create:' holds the five sizes in order (holds {[m.name for m in members]})")
    for index, name in enumerate(SIZES):
        radio = find(group, pyatspi.ROLE_RADIO_BUTTON, name)
        if radio is None:
            continue
        check(radio.parent is not None and radio.parent.name == "File Size To Create:" and
              radio.getIndexInParent() == index,
              f"{name!r} is child {index + 1} of 5 of the group (its parent {radio.parent.name if radio.parent else None!r},"
              f" index {radio.getIndexInParent()})")
        state = radio.getState()
        check(state.contains(pyatspi.STATE_FOCUSABLE) and state.contains(pyatspi.STATE_CHECKED) == (name == "1.44M"),
              f"{name!r} is focusable, and checked only if it is '1.44M'")
    check(not any(c.getRole() == pyatspi.ROLE_RADIO_BUTTON for c in children(holder)),
          "no size is a child of the page itself")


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
    # NOTE: The program learns which events are listened to from the bus, in its event loop; the
    # listener is there from the start, as a screen reader is.
    for kind in ("window:activate", "object:state-changed:active", "object:property-change:accessible-name"):
        pyatspi.Registry.registerEventListener(hear, kind)
    app = wait_for(lambda: application(proc.pid), "the program on the accessibility bus")
    main_window = wait_for(lambda: window(app, pyatspi.ROLE_FRAME, MAIN), "the main window as a frame")
    print("The main window as AT-SPI shows it:")
    dump(main_window)

    expected = [
        (pyatspi.ROLE_PAGE_TAB, "Separate"),
        (pyatspi.ROLE_PAGE_TAB, "Unite"),
        (pyatspi.ROLE_PUSH_BUTTON, "Select A File To Separate"),
        (pyatspi.ROLE_TEXT, "File To Separate"),  # the path field, by what it holds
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
    path = find(main_window, pyatspi.ROLE_TEXT, "File To Separate")
    custom = find(main_window, pyatspi.ROLE_TEXT, "Custom (bytes)")
    start = find(main_window, pyatspi.ROLE_PUSH_BUTTON, "Start")
    if not (path and custom and start):
        return
    check(text_of(path) == "None Selected", "the path field's text is its value: 'None Selected'")
    check(find(main_window, pyatspi.ROLE_RADIO_BUTTON, "1.44M").getState().contains(pyatspi.STATE_CHECKED),
          "'1.44M' is checked")
    check_one_name_each(main_window, "Separate")
    check_size_group(main_window)
    check_text_queries(path, "the path field")
    check_text_queries(custom, "the custom size field")

    # An error box: an alert named by its caption that speaks its text.
    set_text(path, os.path.join(folder, "missing.bin"))
    press(start)
    alert = wait_for(lambda: window(app, pyatspi.ROLE_ALERT, "Error"), "the error box as an alert")
    check_said_once(alert, "File Not Found.  Please Select Another.")
    press(find(alert, pyatspi.ROLE_PUSH_BUTTON, "OK"))
    wait_for(lambda: window(app, pyatspi.ROLE_ALERT, "Error") is None, "the error box gone")

    # A whole run: the progress window stays up behind the done box, its bar named by its status.
    set_text(path, source)
    press(find(main_window, pyatspi.ROLE_RADIO_BUTTON, "Custom (bytes)"))
    set_text(custom, "100000")
    heard.clear()
    press(start)
    done = wait_for(lambda: window(app, pyatspi.ROLE_ALERT, "Separation Sucessfull !"), "the done box")
    check_said_once(done, "3 Files Created Successfully !")
    progress = window(app, pyatspi.ROLE_DIALOG, "Working...")
    if check(progress is not None, "the progress window is a dialog 'Working...' behind the done box"):
        print("The progress window as AT-SPI shows it:")
        dump(progress)
        status = next((n for n in walk(progress) if n.getRole() == pyatspi.ROLE_LABEL), None)
        bar = next((n for n in walk(progress) if n.getRole() == pyatspi.ROLE_PROGRESS_BAR), None)
        check(status is not None and status.name == "Creating File:  3", "the status line reads 'Creating File:  3'")
        check(bar is not None and bar.name == "Creating File:  3", "the bar is named by the status line")
        check(bar is not None and bar.queryValue().maximumValue == 100, "the bar's range ends at 100")
    wait_for(lambda: any(e[0] == "window:activate" and e[2] == "Separation Sucessfull !" for e in heard), "the box told", 5)
    print("A listener is told from Start to the done box:")
    for line in heard:
        print(f"    {line[0]} [{line[1].value_nick if hasattr(line[1], 'value_nick') else line[1]}] {line[2]!r}")
    # NOTE: What is told of the progress window while the run lasts reaches a listener only once
    # the event loop runs again: it is a new object, which a listener must ask the program about,
    # and the program answers no question while it runs. So this is shown, not checked.
    press(find(done, pyatspi.ROLE_PUSH_BUTTON, "OK"))
    wait_for(lambda: window(app, pyatspi.ROLE_DIALOG, "Working...") is None, "the progress window gone")
    check(all(os.path.exists(f"{source}.{n:04d}") for n in range(3)), "the three pieces are on disk")

    # The other page, chosen through its tab.
    press(find(main_window, pyatspi.ROLE_PAGE_TAB, "Unite"))
    unite_path = wait_for(lambda: find(main_window, pyatspi.ROLE_TEXT, "Piece Of A File To Unite"),
                          "the Unite page's path field")
    check(text_of(unite_path) == "None Selected", "the Unite page's path field reads 'None Selected'")
    check(find(main_window, pyatspi.ROLE_PUSH_BUTTON, "Select Any Piece Of A File To Unite") is not None,
          "push button 'Select Any Piece Of A File To Unite' on the Unite page")
    check_one_name_each(main_window, "Unite")

    # "Exit" ends the program with status 0.
    exit_button = next(n for n in walk(main_window) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Exit"
                       and n.getState().contains(pyatspi.STATE_SHOWING))
    press(exit_button)
    wait_for(lambda: proc.poll() is not None, "the end of the program")
    check(proc.returncode == 0, f"the program ended with status 0 (got {proc.returncode})")


if __name__ == "__main__":
    sys.exit(main())
