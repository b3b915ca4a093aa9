/*
 * Sends synthetic input through XTest and finds windows by title among the root's direct children.
 * The waits combine two sources: a look at the window tree, and the events that the constructor
 * asks the root to send. They share one connection and its event queue, so a wait discards events
 * that an earlier step left unread. Apart from Ok() and the destructor, the methods use the
 * connection unchecked, so Ok() must be true before they are called.
 */
#include "X11Driver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

std::string TitleOf(Display* display, Window window)
{
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) && name)
        title = name;
    if (name)
        XFree(name);
    return title;
}

}  // namespace

X11Driver::X11Driver() : m_display(XOpenDisplay(nullptr))
{
    if (m_display) {
        // Without this mask the root sends no MapNotify for its children, and WaitForAnyWindow
        // would have only its looks at the tree.
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XSync(m_display, False);
    }
}

X11Driver::~X11Driver()
{
    if (m_display)
        XCloseDisplay(m_display);
}

unsigned long X11Driver::Mapped(const std::vector<std::string>& titles, std::string& title)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count)) {
        // Children come in stacking order, bottom first, so of two viewable windows with a wanted
        // title the lower one is returned.
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(m_display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            const std::string name = TitleOf(m_display, children[i]);
            if (std::find(titles.begin(), titles.end(), name) != titles.end()) {
                found = children[i];
                title = name;
            }
        }
        if (children)
            XFree(children);
    }
    return found;
}

void X11Driver::Drain()
{
    while (XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
    }
}

unsigned long X11Driver::WaitForWindow(const std::string& title, double seconds)
{
    std::string which;
    return WaitForAnyWindow({title}, seconds, which);
}

unsigned long X11Driver::WaitForAnyWindow(const std::vector<std::string>& titles, double seconds, std::string& title)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    // Drain goes before the look at the tree: a window mapped in between is then found by Mapped
    // or still has its event queued. The other way round, Drain could throw that event away.
    Drain();
    if (const Window window = Mapped(titles, title))
        return window;
    // Every map of a top-level window comes as an event on the root: the wait ends with the very
    // event of the window's map.
    while (Clock::now() < deadline) {
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type != MapNotify)
                continue;
            const std::string name = TitleOf(m_display, event.xmap.window);
            if (std::find(titles.begin(), titles.end(), name) != titles.end()) {
                title = name;
                return event.xmap.window;
            }
        }
        // XPending has emptied Xlib's own queue by now, which poll can't see. The 50 ms limit
        // brings the loop back to its deadline when the server is silent.
        pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
        poll(&fd, 1, 50);
    }
    // A last look finds a window that got its title only after its map event was passed over.
    return Mapped(titles, title);
}

bool X11Driver::WaitForNoWindow(const std::string& title, double seconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    std::string which;
    while (Mapped({title}, which)) {
        // The deadline is tested after a look, so even with 0 seconds an absent window gives true.
        if (Clock::now() >= deadline)
            return false;
        pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
        poll(&fd, 1, 10);
        Drain();
    }
    return true;
}

void X11Driver::MoveTo(int x, int y)
{
    XTestFakeMotionEvent(m_display, DefaultScreen(m_display), x, y, CurrentTime);
    XSync(m_display, False);
}

void X11Driver::Click()
{
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    // XFlush sends the click without waiting for the server to process it, unlike the XSync in
    // MoveTo.
    XFlush(m_display);
}

void X11Driver::Focus(unsigned long window)
{
    XSetInputFocus(m_display, window, RevertToPointerRoot, CurrentTime);
    XSync(m_display, False);
}

void X11Driver::Key(const char* keysym, bool control)
{
    // XTest takes key codes, not keysyms, and Shift is never pressed here, so "A" acts as "a".
    const KeyCode code = XKeysymToKeycode(m_display, XStringToKeysym(keysym));
    const KeyCode controlCode = XKeysymToKeycode(m_display, XK_Control_L);
    if (control)
        XTestFakeKeyEvent(m_display, controlCode, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    if (control)
        XTestFakeKeyEvent(m_display, controlCode, False, CurrentTime);
    XSync(m_display, False);
}
