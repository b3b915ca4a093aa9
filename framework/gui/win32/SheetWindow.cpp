// The window procedure of a property sheet, over the common controls' own: closing without a
// question, no action of the hidden buttons, and the focus kept on the page showing.

#include "gui/win32/SheetParts.h"
#include "gui/win32/WindowRecord.h"

void KeepFocusOnShownPage(HWND sheet)
{
    const HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    if (!page || !::IsWindowVisible(page))
        return;
    const HWND focus = ::GetFocus();
    if (focus) {
        if (focus == PropSheet_GetTabControl(sheet) || ::IsChild(page, focus) || !::IsChild(sheet, focus))
            return;
    } else if (::GetActiveWindow() != sheet) {
        return;
    }
    if (const HWND first = ::GetNextDlgTabItem(page, nullptr, FALSE))
        ::SendMessageW(sheet, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
}

LRESULT CALLBACK SheetProc(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    switch (message) {
    case WM_CLOSE:
        // A modeless sheet goes at once, asking nothing.
        ::DestroyWindow(sheet);
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            ::SendMessageW(sheet, WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    case WM_COMMAND:
        // The sheet's own buttons are gone: Enter or Escape must not act through them.
        if (lParam == 0 || ::GetParent(reinterpret_cast<HWND>(lParam)) == sheet) {
            for (int id : kSheetButtons)
                if (LOWORD(wParam) == id)
                    return 0;
        }
        break;
    case WM_NCDESTROY: {
        const LRESULT result = ::DefSubclassProc(sheet, message, wParam, lParam);
        ::RemoveWindowSubclass(sheet, SheetProc, 0);
        WindowDestroyed(sheet);
        return result;
    }
    default:
        break;
    }
    const LRESULT result = ::DefSubclassProc(sheet, message, wParam, lParam);
    const bool pageChanged = message == PSM_SETCURSEL || message == PSM_SETCURSELID ||
                             (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == TCN_SELCHANGE);
    if (pageChanged && ::IsWindow(sheet))
        KeepFocusOnShownPage(sheet);
    return result;
}
