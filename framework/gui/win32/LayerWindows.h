#pragma once
// Inside the Win32 backend: which window object stands for which window, and the program's
// dialog templates as the system's in-memory templates.

#include "gui/CWnd.h"
#include "gui/DialogTemplate.h"
#include "gui/WindowSystem.h"
#include "gui/internal/Templates.h"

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

// The system's in-memory form (DLGTEMPLATEEX) of template ID of the program's resources, built
// once and kept for the program's life; null when there is no such template.
const DLGTEMPLATE* SystemDialogTemplate(UINT id);

// The standard dialog keyboard handling of property sheet SHEET for MESSAGE, which the event loop
// took from the queue; true when the sheet handled it, and then it is not dispatched.
bool SheetDialogMessage(HWND sheet, MSG& message);
