"""What a Wayland client asked for and was told, read from its WAYLAND_DEBUG=client lines: its
toplevel windows (title, owner, window geometry) and which of them has the keyboard.

The log is read as it grows, so that a test can wait on what the compositor tells the client.
Object ids are reused once an object is destroyed; the records follow the lines in order, so that
each id names what it named at that point of the log."""

import re

_NEW_XDG_SURFACE = re.compile(r"-> xdg_wm_base@\d+\.get_xdg_surface\(new id xdg_surface@(\d+), wl_surface@(\d+)\)")
_NEW_TOPLEVEL = re.compile(r"-> xdg_surface@(\d+)\.get_toplevel\(new id xdg_toplevel@(\d+)\)")
_TITLE = re.compile(r"-> xdg_toplevel@(\d+)\.set_title\(\"(.*)\"\)")
_PARENT = re.compile(r"-> xdg_toplevel@(\d+)\.set_parent\(xdg_toplevel@(\d+)\)")
_GEOMETRY = re.compile(r"-> xdg_surface@(\d+)\.set_window_geometry\(-?\d+, -?\d+, \d+, (\d+)\)")
_DESTROY = re.compile(r"-> xdg_toplevel@(\d+)\.destroy\(\)")
_ENTER = re.compile(r"\] wl_keyboard@\d+\.enter\(\d+, wl_surface@(\d+),")
_LEAVE = re.compile(r"\] wl_keyboard@\d+\.leave\(")
_KEY = re.compile(r"\] wl_keyboard@\d+\.key\(")


class Toplevel:
    def __init__(self, surface):
        self.surface = surface  # the wl_surface id
        self.title = None
        self.parent = None  # the title of the owner (set_parent), as it was then
        self.height = None  # of the last window geometry
        self.live = True

    def __repr__(self):
        return f"{self.title!r} over {self.parent!r}, {self.height}"


class ClientLog:
    def __init__(self, path=None):
        self.path = path
        self.made = []  # every toplevel, in the order the client made them
        self.keys = 0  # key events that reached the client
        self._offset = 0
        self._rest = ""
        self._live = {}  # xdg_toplevel id: its record
        self._surface_of = {}  # xdg_surface id: wl_surface id
        self._toplevel_of = {}  # xdg_surface id: xdg_toplevel id
        self._keyboard = None  # the wl_surface id that has the keyboard

    @classmethod
    def of_text(cls, text):
        log = cls()
        log.feed(text + "\n")
        return log

    def update(self):
        """Reads what the client has written since the last call."""
        with open(self.path, errors="replace") as f:
            f.seek(self._offset)
            text = f.read()
            self._offset = f.tell()
        self.feed(text)
        return self

    def feed(self, text):
        lines = (self._rest + text).split("\n")
        self._rest = lines.pop()  # a line still being written
        for line in lines:
            self._line(line)

    def _line(self, line):
        if m := _ENTER.search(line):
            self._keyboard = m[1]
        elif _LEAVE.search(line):
            self._keyboard = None
        elif _KEY.search(line):
            self.keys += 1
        elif "->" not in line:
            return
        elif m := _NEW_XDG_SURFACE.search(line):
            self._surface_of[m[1]] = m[2]
        elif m := _NEW_TOPLEVEL.search(line):
            record = Toplevel(self._surface_of.get(m[1]))
            self._live[m[2]] = record
            self._toplevel_of[m[1]] = m[2]
            self.made.append(record)
        elif m := _TITLE.search(line):
            if m[1] in self._live:
                self._live[m[1]].title = m[2]
        elif m := _PARENT.search(line):
            if m[1] in self._live and m[2] in self._live:
                self._live[m[1]].parent = self._live[m[2]].title
        elif m := _GEOMETRY.search(line):
            record = self._live.get(self._toplevel_of.get(m[1]))
            if record:
                record.height = int(m[2])
        elif m := _DESTROY.search(line):
            record = self._live.pop(m[1], None)
            if record:
                record.live = False

    def shown(self, title):
        """The live toplevel of that title, or None."""
        return next((r for r in self._live.values() if r.title == title), None)

    def keyboard(self):
        """The title of the live toplevel that the compositor has given the keyboard, or None."""
        return next((r.title for r in self._live.values() if r.surface == self._keyboard), None)
