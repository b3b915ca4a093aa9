#pragma once
// The arrow keys on the two pages, one table for both window backends: the Qt tests and the
// Windows tests press these keys for real and expect the same focus and the same size after each.
// An arrow on a button goes to the next control of the page's one group that can be a Tab stop
// (the group box is passed over) and chooses the radio button it reaches; "Custom (bytes)" sends
// the caret on into its field, and the fields keep their arrows.

#include "resource.h"

enum class ArrowTestKey { up, down, left, right, tab, backTab };

struct ArrowStep {
    ArrowTestKey key;
    int focused;  // the control that has the focus afterwards
    int checked;  // the size chosen afterwards; 0 on the Unite page
};

// On the Separate page, from "1.44M" chosen and focused (Shift+Tab from the page's first control
// reaches it: the tabs, the path field, "Exit", then the chosen size).
inline constexpr ArrowStep kSeparateArrows[] = {
    {ArrowTestKey::down, IDC_SIZE_ZIP, IDC_SIZE_ZIP},
    {ArrowTestKey::up, IDC_SIZE_1440K, IDC_SIZE_1440K},
    {ArrowTestKey::left, IDC_SIZE_1200K, IDC_SIZE_1200K},
    {ArrowTestKey::up, IDC_SIZE_720K, IDC_SIZE_720K},
    {ArrowTestKey::down, IDC_SIZE_1200K, IDC_SIZE_1200K},  // down from "720K"
    {ArrowTestKey::up, IDC_SIZE_720K, IDC_SIZE_720K},
    {ArrowTestKey::up, IDC_CUSTOM_BYTES, IDC_SIZE_CUSTOM},  // up from "720K": past the group box
    {ArrowTestKey::up, IDC_CUSTOM_BYTES, IDC_SIZE_CUSTOM},  // the field keeps its arrows
    {ArrowTestKey::tab, IDC_SIZE_CUSTOM, IDC_SIZE_CUSTOM},
    {ArrowTestKey::down, IDC_EXIT, IDC_SIZE_CUSTOM},
    {ArrowTestKey::down, IDC_PATH, IDC_SIZE_CUSTOM},
    {ArrowTestKey::backTab, IDC_EXIT, IDC_SIZE_CUSTOM},
    {ArrowTestKey::up, IDC_SIZE_CUSTOM, IDC_SIZE_CUSTOM},
    {ArrowTestKey::up, IDC_SIZE_ZIP, IDC_SIZE_ZIP},
    {ArrowTestKey::up, IDC_SIZE_1440K, IDC_SIZE_1440K},
    {ArrowTestKey::up, IDC_SIZE_1200K, IDC_SIZE_1200K},
    {ArrowTestKey::up, IDC_SIZE_720K, IDC_SIZE_720K},
    {ArrowTestKey::down, IDC_SIZE_1200K, IDC_SIZE_1200K},
    {ArrowTestKey::down, IDC_SIZE_1440K, IDC_SIZE_1440K},
    {ArrowTestKey::right, IDC_SIZE_ZIP, IDC_SIZE_ZIP},
    {ArrowTestKey::down, IDC_CUSTOM_BYTES, IDC_SIZE_CUSTOM},  // "Custom (bytes)" sends the caret on
};

// On the Unite page, from "Start", its first Tab stop, focused.
inline constexpr ArrowStep kUniteArrows[] = {
    {ArrowTestKey::down, IDC_BROWSE, 0},
    {ArrowTestKey::down, IDC_EXIT, 0},
    {ArrowTestKey::down, IDC_PATH, 0},
    {ArrowTestKey::backTab, IDC_EXIT, 0},
    {ArrowTestKey::up, IDC_BROWSE, 0},
    {ArrowTestKey::up, IDC_START, 0},
    {ArrowTestKey::up, IDC_PATH, 0},  // round to the end of the group
};
