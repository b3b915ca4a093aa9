#pragma once
// Drives a program on an X server as a user does, with synthetic input (XTest), and watches its
// top-level windows come and go: enough to time the real program from a click on a button to the
// box that reports the outcome.

#include <sys/types.h>

#include <string>
#include <vector>

class X11Driver {
public:
    // Connects to $DISPLAY; Ok() tells whether that worked.
    X11Driver();
    ~X11Driver();
    X11Driver(const X11Driver&) = delete;
    X11Driver& operator=(const X11Driver&) = delete;

    bool Ok() const { return m_display != nullptr; }

    // Waits at most SECONDS for a top-level window titled TITLE to be mapped; returns it, or 0
    // when none came.
    unsigned long WaitForWindow(const std::string& title, double seconds);

    // The same for any of TITLES; TITLE tells which came.
    unsigned long WaitForAnyWindow(const std::vector<std::string>& titles, double seconds, std::string& title);

    // Waits at most SECONDS until no top-level window titled TITLE is mapped any more.
    bool WaitForNoWindow(const std::string& title, double seconds);

    // Moves the pointer to X, Y of the screen, then clicks the first button there.
    void MoveTo(int x, int y);
    void Click();

    // Gives WINDOW the keyboard focus, as a window manager does for a window that comes up.
    void Focus(unsigned long window);

    // Presses and releases the key of KEYSYM (X11 keysym names: "Return", "a", ...), with Control
    // held when CONTROL.
    void Key(const char* keysym, bool control = false);

private:
    unsigned long Mapped(const std::vector<std::string>& titles, std::string& title);
    void Drain();

    struct _XDisplay* m_display = nullptr;
};
