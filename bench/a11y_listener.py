#!/usr/bin/python3
"""Stands in for a screen reader in the benchmark: listens on the accessibility bus for the events
that a screen reader follows, and writes a line "event TYPE" for each. Prints "ready" once it
listens. Ends when it is told to (SIGTERM)."""

import signal
import sys

import pyatspi


def on_event(event):
    sys.stdout.write(f"event {event.type}\n")
    sys.stdout.flush()


signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
# NOTE: The kinds a screen reader asks for; a toolkit sends only the kinds that someone listens
# to, some only when asked for by their full name.
pyatspi.Registry.registerEventListener(on_event, "object:property-change", "object:property-change:accessible-name",
                                       "object:property-change:accessible-value", "object:value-changed",
                                       "object:text-changed", "object:state-changed", "object:children-changed",
                                       "window")
print("ready", flush=True)
pyatspi.Registry.start()
