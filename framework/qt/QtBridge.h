#pragma once
// For tests and tools of the Qt backend only: the widget behind a window object.

#include "WindowRecord.h"

inline QWidget* WidgetOf(const CWnd* wnd)
{
    return WindowRecord::WidgetOf(wnd);
}
