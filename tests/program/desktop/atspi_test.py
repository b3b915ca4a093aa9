#!/usr/bin/python3
"""Reads the running program through AT-SPI, the way a screen reader does, and drives it by the
actions and text that AT-SPI offers: every control is found by its role and name, the message
boxes speak their text, and the progress window tells its bar and status line.

    atspi_test.py PROGRAM

Runs inside dbus-run-session on an X server of its own (atspi.sh sets both up). Prints the tree
of the main window. Exit status 0 when every check holds."""

import os
import shutil
import subprocess
import sys
import tempfile

import pyatspi
from gi.repository import GLib

import desktop_checks
from desktop_checks import BIG, MAIN, PIECE, check, failures, verdict, xdotool


heard = []  # what a listener is told during a run: (event type, role, name)


def hear(event):
    try:
        heard.append((event.type, event.source.getRole(), event.source.name))
    except GLib.GError:
        pass


def wait_for(find, what, seconds=30):
    """As desktop_checks.wait_for, but a wait that runs out ends the test, naming what it waited for."""
    found = desktop_checks.wait_for(find, what, seconds)
    if not found:
        raise SystemExit(f"FAIL {what}: not within {seconds} s")
    return found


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
        # A screen reader tells the place ("3 of 5") from the relation MEMBER_OF, whose targets it
        # counts from the last, as GTK lists them.
        groups = [r for r in radio.getRelationSet() if r.getRelationType() == pyatspi.RELATION_MEMBER_OF]
        members = [groups[0].getTarget(i) for i in range(groups[0].getNTargets())] if len(groups) == 1 else []
        check([m.name for m in members] == SIZES[::-1] and
              len(members) - [m.name for m in members].index(name) == index + 1,
              f"{name!r} is a member of the group of the five sizes, listed from the last "
              f"({[m.name for m in members]})")
        state = radio.getState()
        check(state.contains(pyatspi.STATE_FOCUSABLE) and state.contains(pyatspi.STATE_CHECKED) == (name == "1.44M"),
              f"{name!r} is focusable, and checked only if it is '1.44M'")
    check(not any(c.getRole() == pyatspi.ROLE_RADIO_BUTTON for c in children(holder)),
          "no size is a child of the page itself")


def status_told_in_run(pieces, events):
    """The first status line among the listener's EVENTS of a run of PIECES pieces that the program
    answered while the run lasted: its text as answered, of a piece before the last (the status line
    shows the last piece from its start to the end of the run)."""
    for kind, role, name in events:
        if kind == "object:property-change:accessible-name" and role == pyatspi.ROLE_LABEL and \
                name.startswith("Creating File:  ") and name[16:].isdigit() and int(name[16:]) < pieces:
            return name
    return None


def shown_on_x(caption):
    """Whether a window with the caption CAPTION is on the screen, as the X server tells (without a
    question to the program)."""
    pattern = "^" + "".join("\\" + c if c in ".*+?()[]{}|^$\\" else c for c in caption) + "$"
    return xdotool("search", "--onlyvisible", "--name", pattern) != ""


def check_long_run(app, main_window, folder):
    """A run long enough to follow (a sparse file of 1 GiB at "1.44M"): a listener that asks the
    program about what it is told, as a screen reader does, hears the progress window and its status
    line while the run lasts; whatever would act on the program meanwhile (a press, an edit) is
    refused, and the run's outcome stays as it was."""
    # The pieces and the united file are real bytes: twice the file at the most, with room to spare.
    free = shutil.disk_usage(folder).free
    if free < 3 * BIG:
        print(f"note: only {free >> 20} MiB free in {folder}: the runs of 1 GiB are left out")
        return
    path = find(main_window, pyatspi.ROLE_TEXT, "File To Separate")
    start = find(main_window, pyatspi.ROLE_PUSH_BUTTON, "Start")
    unite_tab = find(main_window, pyatspi.ROLE_PAGE_TAB, "Unite")
    big = os.path.join(folder, "big.bin")
    with open(big, "wb") as f:
        f.truncate(BIG)
    pieces = -(-BIG // PIECE)
    press(find(main_window, pyatspi.ROLE_RADIO_BUTTON, "1.44M"))
    set_text(path, big)
    heard.clear()
    press(start)
    # The run has begun once its window is on the screen; the attempts take a fraction of it.
    wait_for(lambda: shown_on_x("Working..."), "the progress window on the screen")
    attempts = [
        ("pressing the tab 'Unite'", lambda: press(unite_tab)),
        ("typing into the path field", lambda: set_text(path, os.path.join(folder, "other.bin"))),
        ("pressing 'Start'", lambda: press(start)),
    ]
    refusals = []
    for what, attempt in attempts:
        try:
            attempt()
            refusals.append((what, None))
        except GLib.GError as error:
            refusals.append((what, error.message))
    done = wait_for(lambda: window(app, pyatspi.ROLE_ALERT, "Separation Sucessfull !"), "the done box of the long run")
    wait_for(lambda: any(e[2] == "Separation Sucessfull !" for e in heard), "the done box told", 5)
    box_at = next(i for i, e in enumerate(heard) if e[2] == "Separation Sucessfull !")
    told = status_told_in_run(pieces, heard[:box_at])
    check(told is not None, f"a listener hears a status line while the run lasts, before the done box ({told!r})")
    told_at = next((i for i, e in enumerate(heard) if e[2] == told), 0)
    check(any(e[2] == "Working..." and e[1] == pyatspi.ROLE_DIALOG for e in heard[:told_at]),
          "a listener hears the progress window 'Working...' while the run lasts, before that status line")
    for what, message in refusals:
        check(message is not None and "Refused" in message, f"{what} while the run lasts is refused (reply: {message})")

    check_said_once(done, f"{pieces} Files Created Successfully !")
    print("A listener is told during the long run, up to the done box:")
    for line in heard[:box_at + 1]:
        print(f"    {line[0]} [{line[1].value_nick if hasattr(line[1], 'value_nick') else line[1]}] {line[2]!r}")
    press(find(done, pyatspi.ROLE_PUSH_BUTTON, "OK"))
    wait_for(lambda: window(app, pyatspi.ROLE_DIALOG, "Working...") is None, "the progress window gone")
    sizes = [os.path.getsize(f"{big}.{n:04d}") if os.path.exists(f"{big}.{n:04d}") else None for n in range(pieces + 1)]
    check(sizes[:-1] == [PIECE] * (pieces - 1) + [BIG - PIECE * (pieces - 1)] and sizes[-1] is None,
          f"the long run wrote its {pieces} pieces, and no more")
    check(not any(name.startswith("other.bin") for name in os.listdir(folder)), "no piece of another name")
    check(text_of(path) == big, "the path field still holds the file of the run")
    check(page(main_window, "Separate").getState().contains(pyatspi.STATE_SHOWING) and
          not page(main_window, "Unite").getState().contains(pyatspi.STATE_SHOWING),
          "the Separate page is still the one shown")
    for n in range(pieces):
        os.remove(f"{big}.{n:04d}")
    os.remove(big)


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
                proc.wait(timeout=10)
    return verdict()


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
    # NOTE: A run of three small pieces is over before the program answers a question of the run;
    # so this is shown, not checked. check_long_run checks what is heard while a run lasts.
    press(find(done, pyatspi.ROLE_PUSH_BUTTON, "OK"))
    wait_for(lambda: window(app, pyatspi.ROLE_DIALOG, "Working...") is None, "the progress window gone")
    check(all(os.path.exists(f"{source}.{n:04d}") for n in range(3)), "the three pieces are on disk")

    check_long_run(app, main_window, folder)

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
