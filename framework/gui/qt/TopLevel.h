#pragma once
// Top-level windows: their frame from the window style, their place, and showing them at once.

#include <QWidget>

#include <functional>

#include "gui/qt/WindowRecord.h"
#include "gui/qt/X11Session.h"
#include "gui/WindowSystem.h"

// The widget of a top-level window. A close request of the window system (the close box, Alt+F4)
// becomes WM_CLOSE for a window with a system menu and is refused for one without.
class TopLevelWidget final : public QWidget, public RecordLink {
public:
    TopLevelWidget(QWidget* owner, DWORD style);

protected:
    void closeEvent(QCloseEvent* event) override;
};

// Makes Alt+F4 the close request of the active window, as Windows' default window procedure
// makes it. A window manager on X11 takes the key for that request before the program sees it;
// some Wayland compositors (weston, sway) leave it to the program, where it would do nothing.
// Installed once, for the whole application.
void InstallCloseKey();

// Gives WIDGET the fixed size SIZE (no sizing border, no maximise button) and centres it on the
// work area of its screen.
void FixSizeAndCenter(QWidget& widget, QSize size);

// Runs TASK once, when WINDOW is hidden or goes, whichever comes first.
void WhenHiddenOrGone(QWidget& window, std::function<void()> task);

// Marks WINDOW as going: it is hidden now to be deleted once the event loop is back, and what
// would restore it for another showing is left undone.
void MarkGoing(QWidget& window);
bool IsGoing(const QWidget& window);

// While WINDOW, a modeless window that an operation shows as it runs without the event loop, is
// on the screen, neither it nor its owners list the window manager's ping (_NET_WM_PING): no ping
// could be answered meanwhile, and a desktop would offer to end the program as hung after a few
// seconds (as Windows shows a "Not Responding" window, which the Windows program turns off). The
// owners list it again when WINDOW is hidden or goes. Does nothing off X11. In two steps:
// AskForPingHold makes WINDOW's native window and asks the X server for the protocols of it and
// its owners; HoldPingsWhileShown takes the answer, which the round trips between have brought.
ProtocolsQuestion AskForPingHold(QWidget& window);
void HoldPingsWhileShown(QWidget& window, ProtocolsQuestion question);

// Shows WINDOW and returns once it is on the screen and painted. Until the window system has
// exposed the window, Qt handles the window system's events meanwhile, never the user's input.
void ShowNow(QWidget& window);
