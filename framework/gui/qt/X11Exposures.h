#pragma once
// The X server's requests to paint a window again, answered while an operation runs without the
// event loop. On X11 a window's pixels are the client's to restore whenever they are lost: when a
// window manager puts the new window on the screen inside its frame, or another window passes over
// it. Qt hears of that only from its event loop, and under fluxbox what its backing store sends
// meanwhile does not reach the window either; so during a run the progress window showed only the
// controls' own updates (the newest digits of the status line, the bar's blocks) over whatever had
// been on the screen there. Off X11 all of this does nothing.

class QWidget;

// While WINDOW is on the screen, the X server's requests to paint parts of it again reach the
// framework too, on a connection of its own. Call before the window is first shown.
void RepaintExposuresWhileShown(QWidget& window);

// Paints at once the parts of the windows of RepaintExposuresWhileShown that the X server has
// asked for since the last call. Called at each update of a control; it looks at most once every
// kExposureInterval milliseconds.
void RepaintPendingExposures();

constexpr int kExposureInterval = 10;
