#pragma once
// Inside the Win32 window system: which window object stands for which window. (The Qt window
// system keeps the same record in its WindowRecord.h.)

#include "gui/CWnd.h"
#include "gui/DialogTemplate.h"
#include "gui/WindowSystem.h"

// The program's module: its resources and the owner of its windows.
HINSTANCE ProgramInstance();

// Makes HWND the window of WND.
void AttachWindow(CWnd& wnd, HWND hwnd);

// HWND has received its last message (WM_NCDESTROY): the window object that stands for it, if
// any, forgets it (WindowDispatch::WindowGone), and the objects of its controls go.
void WindowDestroyed(HWND hwnd);

// The window object of HWND; null when none stands for it.
CWnd* WindowObjectOf(HWND hwnd);

// The window object of a control of a dialog: made on first use, kept until the dialog goes.
CWnd* ControlObjectOf(HWND dialog, HWND control);
