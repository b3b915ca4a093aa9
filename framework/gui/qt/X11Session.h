#pragma once
// What the framework asks of the X server directly, past the toolkit: a round trip, so that every
// event the server has sent so far is in the toolkit's queue, and whether a window lists the
// window manager's ping among its protocols. Each does nothing (and returns false) off X11.

class QByteArray;
class QWindow;

// Waits for the X server to answer one request: the events it sent before are then queued.
bool RoundTripToX11();

// Lists or removes _NET_WM_PING in WINDOW's WM_PROTOCOLS. A window manager pings the windows
// that list it and takes one that does not answer within a few seconds for hung.
bool ListPingProtocol(QWindow& window, bool listed);

// The window that MESSAGE, an event of the toolkit's native event filters of TYPE, gives the
// focus to: a FocusIn (other than one for the pointer's sake), or a _NET_ACTIVE_WINDOW message
// (the toolkit takes its own requests for one). 0 for any other event, and off X11.
unsigned long FocusTargetOf(const QByteArray& type, void* message);

// Whether WINDOW lists _NET_WM_PING (for tests).
bool ListsPingProtocol(QWindow& window);
