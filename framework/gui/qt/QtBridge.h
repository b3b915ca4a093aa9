#pragma once
// For tests and tools of the Qt backend only: the widget and the framework's record behind a window
// object (RecordOf, WindowRecord.h).

#include "gui/qt/WindowRecord.h"

inline QWidget* WidgetOf(const CWnd* wnd)
{
    return WindowRecord::WidgetOf(wnd);
}
