#pragma once
// Inside the Win32 backend: the parts of a property sheet, each in a file of its own. Creation
// and the frame asked for (CPropertySheet.cpp), the page area's fix-ups (SheetLayout.cpp), the
// sheet's window procedure (SheetWindow.cpp), the pages' dialog procedure (PageWindow.cpp) and
// the keys the event loop hands the sheet (SheetKeys.cpp).

#include "gui/CPropertyPage.h"
#include "gui/WindowSystem.h"

// The sheet's own buttons (OK, Cancel, Apply, Help), none of which the program's sheets show.
inline constexpr int kSheetButtons[] = {IDOK, IDCANCEL, 0x3021 /* Apply */, IDHELP};

// Gives PAGE's window PAGE_WINDOW at least its template's size.
void GrowToTemplate(HWND pageWindow, const CPropertyPage& page);

// The page shown first sets the page area: the tabs and the window grow with it when the sheet's
// font made the area smaller than the page's template, and the sheet's own buttons move down.
void FitPageArea(HWND sheet);

// Ends the window at the top edge of the sheet's OK button, where the buttons would start.
void DropButtonRow(HWND sheet);

// Centres the whole WINDOW on the work area of its monitor.
void CenterOnWorkArea(HWND window);

// After a change of page the keyboard focus is on the tab control or on a control of the page
// now showing, never in a page that is hidden: the first Tab stop of the page showing gets it.
void KeepFocusOnShownPage(HWND sheet);

// The sheet's window procedure, as a subclass of the common controls' own.
LRESULT CALLBACK SheetProc(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR);

// The dialog procedure of every page; the page object comes with WM_INITDIALOG.
INT_PTR CALLBACK PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The standard dialog keyboard handling of property sheet SHEET for MESSAGE, which the event loop
// took from the queue; true when the sheet handled it, and then it is not dispatched.
bool SheetDialogMessage(HWND sheet, MSG& message);
