// Property sheets on the common controls' PropertySheet, modeless, with pages from the program's
// templates.

#include "CPropertySheet.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Guard.h"
#include "LayerWindows.h"
#include "Unicode.h"
#include "WindowDispatch.h"

namespace {

// The start of the system's extended dialog template, as PSCB_PRECREATE may hand it over.
struct DialogTemplateExHead {
    WORD dlgVer;
    WORD signature;
    DWORD helpID;
    DWORD exStyle;
    DWORD style;
};

// The frame asked of the sheet being created, for its PSCB_PRECREATE (one thread, one at a time).
struct PendingSheet {
    DWORD style = 0;
    DWORD exStyle = 0;
};
PendingSheet g_pending;

// The sheet's own buttons, none of which the program's sheets show.
constexpr int kSheetButtons[] = {IDOK, IDCANCEL, 0x3021 /* Apply */, IDHELP};

int CALLBACK SheetCallback(HWND, UINT message, LPARAM lParam)
{
    if (message != PSCB_PRECREATE || !lParam)
        return 0;
    // The extended style replaces the template's.
    auto adjust = [](DWORD& style, DWORD& exStyle) {
        style = SheetWindowStyle(g_pending.style, style);
        exStyle = g_pending.exStyle;
    };
    auto* extended = reinterpret_cast<DialogTemplateExHead*>(lParam);
    if (extended->signature == 0xFFFF) {
        adjust(extended->style, extended->exStyle);
    } else {
        auto* plain = reinterpret_cast<DLGTEMPLATE*>(lParam);
        adjust(plain->style, plain->dwExtendedStyle);
    }
    return 0;
}

// After a change of page the keyboard focus is on the tab control or on a control of the page
// now showing, never in a page that is hidden: the first Tab stop of the page showing gets it.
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

// The size of PAGE's template in pixels of the page's own font. The sheet sizes its page area in
// units of its own font, which on some systems and scales is another size.
SIZE TemplateSize(HWND pageWindow, const CPropertyPage& page)
{
    const DialogTemplate* dialog = FindDialogTemplate(page.GetTemplateId());
    RECT rect{0, 0, dialog ? dialog->cx : 0, dialog ? dialog->cy : 0};
    ::MapDialogRect(pageWindow, &rect);
    return {rect.right, rect.bottom};
}

// Gives PAGE at least its template's size.
void GrowToTemplate(HWND pageWindow, const CPropertyPage& page)
{
    const SIZE wanted = TemplateSize(pageWindow, page);
    RECT now{};
    ::GetWindowRect(pageWindow, &now);
    const SIZE grow{std::max(0L, wanted.cx - (now.right - now.left)), std::max(0L, wanted.cy - (now.bottom - now.top))};
    if (grow.cx || grow.cy)
        ::SetWindowPos(pageWindow, nullptr, 0, 0, now.right - now.left + grow.cx, now.bottom - now.top + grow.cy,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Makes the child WINDOW larger by GROW, or with MOVE moves it down by GROW's height.
void Adjust(HWND window, SIZE grow, bool move)
{
    RECT rect{};
    if (!window || !::GetWindowRect(window, &rect))
        return;
    ::MapWindowPoints(nullptr, ::GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    if (move)
        ::SetWindowPos(window, nullptr, rect.left, rect.top + grow.cy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    else
        ::SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left + grow.cx, rect.bottom - rect.top + grow.cy,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The page shown first sets the page area: the tabs and the window grow with it when the sheet's
// font made the area smaller than the page's template, and the sheet's own buttons move down.
void FitPageArea(HWND sheet)
{
    const HWND pageWindow = PropSheet_GetCurrentPageHwnd(sheet);
    auto* page = static_cast<CPropertyPage*>(WindowObjectOf(pageWindow));
    if (!page)
        return;
    const HWND tabs = PropSheet_GetTabControl(sheet);
    RECT area{};
    ::GetClientRect(tabs, &area);
    TabCtrl_AdjustRect(tabs, FALSE, &area);
    const SIZE wanted = TemplateSize(pageWindow, *page);
    const SIZE grow{std::max(0L, wanted.cx - (area.right - area.left)), std::max(0L, wanted.cy - (area.bottom - area.top))};
    if (!grow.cx && !grow.cy)
        return;
    Adjust(tabs, grow, false);
    for (int id : kSheetButtons)
        Adjust(::GetDlgItem(sheet, id), grow, true);
    RECT frame{};
    ::GetWindowRect(sheet, &frame);
    ::SetWindowPos(sheet, nullptr, 0, 0, frame.right - frame.left + grow.cx, frame.bottom - frame.top + grow.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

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

// Ends the window at the top edge of the sheet's OK button, where the buttons would start.
void DropButtonRow(HWND sheet)
{
    const HWND ok = ::GetDlgItem(sheet, IDOK);
    RECT button{};
    if (!ok || !::GetWindowRect(ok, &button))
        return;
    ::MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT*>(&button), 2);
    RECT client{};
    RECT frame{};
    ::GetClientRect(sheet, &client);
    ::GetWindowRect(sheet, &frame);
    const int shorter = client.bottom - button.top;
    if (shorter <= 0)
        return;
    ::SetWindowPos(sheet, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top - shorter,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Centres the whole window on the work area of its monitor.
void CenterOnWorkArea(HWND window)
{
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT frame{};
    if (!::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor) ||
        !::GetWindowRect(window, &frame))
        return;
    const RECT& area = monitor.rcWork;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    ::SetWindowPos(window, nullptr, area.left + (area.right - area.left - width) / 2,
                   area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

BOOL CPropertySheet::Create(CWnd* parent, DWORD style, DWORD exStyle)
{
    if (m_hWnd)
        return FALSE;
    std::vector<PROPSHEETPAGEW> pages;
    for (CPropertyPage* page : m_pages) {
        const DLGTEMPLATE* dialog = SystemDialogTemplate(page->GetTemplateId());
        if (!dialog)
            continue;
        PROPSHEETPAGEW sheetPage{};
        sheetPage.dwSize = sizeof sheetPage;
        sheetPage.dwFlags = PSP_DLGINDIRECT;  // the tab shows the template's caption
        sheetPage.hInstance = ProgramInstance();
        sheetPage.pResource = dialog;
        sheetPage.pfnDlgProc = PageProc;
        sheetPage.lParam = reinterpret_cast<LPARAM>(page);
        pages.push_back(sheetPage);
    }

    const std::wstring caption = WideFromUtf8(m_caption.str());
    CWnd* owner = parent ? parent : m_parent;
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS | PSH_USECALLBACK | PSH_NOAPPLYNOW | PSH_NOCONTEXTHELP;
    header.hwndParent = owner ? owner->m_hWnd : nullptr;
    header.hInstance = ProgramInstance();
    header.pszCaption = caption.c_str();
    header.nPages = static_cast<UINT>(pages.size());
    header.nStartPage = m_selectPage < pages.size() ? m_selectPage : 0;
    header.ppsp = pages.data();
    header.pfnCallback = SheetCallback;
    g_pending = PendingSheet{style, exStyle};

    const auto sheet = reinterpret_cast<HWND>(::PropertySheetW(&header));
    if (!sheet || sheet == reinterpret_cast<HWND>(-1))
        return FALSE;
    AttachWindow(*this, sheet);
    ::SetWindowSubclass(sheet, SheetProc, 0, 0);

    // A modeless sheet that is no wizard: no OK, Cancel, Apply or Help, and the window ends where
    // they would start; centred like every sheet that is no child window.
    for (int id : kSheetButtons) {
        if (const HWND button = ::GetDlgItem(sheet, id)) {
            ::ShowWindow(button, SW_HIDE);
            ::EnableWindow(button, FALSE);
        }
    }
    FitPageArea(sheet);
    DropButtonRow(sheet);
    CenterOnWorkArea(sheet);
    // The first Tab stop of the page shown first has the focus when the window comes up.
    if (const HWND page = PropSheet_GetCurrentPageHwnd(sheet))
        if (const HWND first = ::GetNextDlgTabItem(page, nullptr, FALSE))
            ::SendMessageW(sheet, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
    return TRUE;
}

namespace {

// Enter presses the push button that has the focus, and nothing else: the sheet's own default
// button is gone, and a page's buttons are no default buttons.
bool PressFocusedButton(HWND sheet, const MSG& message)
{
    if (message.message != WM_KEYDOWN || message.wParam != VK_RETURN)
        return false;
    const HWND focus = ::GetFocus();
    if (!focus || !::IsChild(sheet, focus))
        return false;
    if (::SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
        if (::IsWindowEnabled(focus))
            ::SendMessageW(::GetParent(focus), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(focus), BN_CLICKED),
                           reinterpret_cast<LPARAM>(focus));
    }
    return true;
}

}  // namespace

bool SheetDialogMessage(HWND sheet, MSG& message)
{
    if (PressFocusedButton(sheet, message))
        return true;
    if (!PropSheet_IsDialogMessage(sheet, &message))
        return false;
    // Ctrl+Tab, Ctrl+Page Up and Ctrl+Page Down change the page inside the dialog manager.
    if (::IsWindow(sheet) && (message.message == WM_KEYDOWN || message.message == WM_KEYUP))
        KeepFocusOnShownPage(sheet);
    return true;
}
