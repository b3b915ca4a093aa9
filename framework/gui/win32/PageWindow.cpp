// The dialog procedure of the pages of a property sheet: the page object attached, its message
// map for the controls' notifications, its activation and dropped files.

#include "gui/internal/Guard.h"
#include "gui/internal/WindowDispatch.h"
#include "gui/win32/SheetParts.h"
#include "gui/win32/WindowRecord.h"

INT_PTR CALLBACK PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        auto* page = reinterpret_cast<CPropertyPage*>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
        AttachWindow(*page, hwnd);
        if (WindowDispatch::TakesDroppedFiles(*page))
            ::DragAcceptFiles(hwnd, TRUE);
        return TRUE;
    }
    case WM_COMMAND: {
        CWnd* page = WindowObjectOf(hwnd);
        if (!page || !lParam)
            return FALSE;
        // NOTE: The handler may destroy the page (Exit): nothing of it is touched afterwards.
        const int id = static_cast<short>(LOWORD(wParam));
        return WindowDispatch::Notify(*page, HIWORD(wParam), id) ? TRUE : FALSE;
    }
    case WM_NOTIFY: {
        auto* page = static_cast<CPropertyPage*>(WindowObjectOf(hwnd));
        if (!page || reinterpret_cast<const NMHDR*>(lParam)->code != PSN_SETACTIVE)
            return FALSE;
        // A page made after the sheet has the page area's size, at least its template's.
        GrowToTemplate(hwnd, *page);
        // The result is not used: every page of the program lets its activation go ahead.
        RunGuarded([page] { page->OnSetActive(); });
        ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
        return TRUE;
    }
    case WM_DROPFILES: {
        const auto drop = reinterpret_cast<HDROP>(wParam);
        if (CWnd* page = WindowObjectOf(hwnd))
            WindowDispatch::DropFiles(*page, drop);
        ::DragFinish(drop);
        return TRUE;
    }
    case WM_NCDESTROY:
        WindowDestroyed(hwnd);
        return FALSE;
    default:
        return FALSE;
    }
}
