#pragma once
// The arrow keys of a dialog or property page, one rule for every backend. An arrow key on a
// button moves the focus to the next control of the button's group (from a control with WS_GROUP
// up to the next one, round to the group's start) that could be a Tab stop: enabled, shown, and
// neither static text, a group box nor a progress bar, which show no focus and take no key. So
// the focus never lands where it cannot be seen or used. Edit fields keep their arrows for the
// caret; the backend sends only an arrow on a button here. An automatic radio button that is
// reached is checked, as a click would (the backend does that).

#include <cstddef>
#include <span>

#include "gui/WindowSystem.h"

// One control of a dialog as the arrow keys see it. WINDOW_CLASS is the class's name (the
// system's spelling, in any case: "Button", "STATIC", "msctls_progress32").
struct ArrowStop {
    const char* windowClass;
    DWORD style;
    bool enabled;
    bool visible;
};

// Whether an arrow key may put the focus on CONTROL.
bool TakesArrowFocus(const ArrowStop& control);

// The index of the control that an arrow key on control AT of CONTROLS (in template order) moves
// the focus to: the next one of its group that TakesArrowFocus, forward for Down and Right,
// backward for Up and Left. AT itself when no other control of its group can take the focus.
std::size_t ArrowTarget(std::span<const ArrowStop> controls, std::size_t at, bool forward);
