#pragma once
// The floor under the progress window on X11: what a run costs that puts each of its visible
// changes on the X server before going on, and does nothing else for them.
//
// A run with the real window is recorded once: for each update call (SetPercent, SetStatusText,
// in the order the operation makes them) whether it sent anything to the X server, that is,
// whether it changed what is seen. The floor then runs the engine alone with a view that, at each
// call that was a change in the recording, fills a small rectangle of a bare window of its own on
// the same server and flushes the request: the same count of changes, at the same points of the
// copy, each a wake-up of the server and nothing more.

#include <memory>
#include <string>
#include <vector>

#include "Pieces.h"

struct xcb_connection_t;

namespace bench {

// A bare window on $DISPLAY, on a connection of its own, to fill.
class BareWindow {
public:
    // Connects and maps the window; Ok() tells whether that worked.
    BareWindow();
    ~BareWindow();
    BareWindow(const BareWindow&) = delete;
    BareWindow& operator=(const BareWindow&) = delete;

    bool Ok() const { return m_window != 0; }

    // One visible change: a small rectangle filled in the other of two colours, and the request
    // flushed to the server. Nothing is waited for.
    void Change();

private:
    xcb_connection_t* m_connection = nullptr;
    unsigned m_window = 0;
    unsigned m_gcs[2] = {};  // one for each colour
    int m_changes = 0;
};

// Runs OPERATION on PATH with CHOICE (as RunOurs) with the real progress window, on the
// toolkit's X11 connection, and returns for each update call whether it sent requests to the X
// server. Empty when the run failed or the toolkit is not on X11.
std::vector<bool> RecordVisibleChanges(const std::string& operation, const std::string& path, SizeChoice choice);

// Runs OPERATION as RunOurs does with no window, but with one WINDOW.Change() at each update call
// that is a change in CHANGES. True when it ended with its done box.
bool RunFloor(const std::string& operation, const std::string& path, SizeChoice choice, BareWindow& window,
              const std::vector<bool>& changes);

}  // namespace bench
