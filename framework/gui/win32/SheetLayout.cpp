// The page area of a property sheet, fixed up after the common controls made it: at least the
// pages' templates in size, the sheet's own button row gone, the window centred.

#include <algorithm>

#include "gui/CPropertyPage.h"
#include "gui/internal/Templates.h"
#include "gui/win32/SheetParts.h"
#include "gui/win32/WindowRecord.h"

namespace {

// The size of PAGE's template in pixels of the page's own font. The sheet sizes its page area in
// units of its own font, which on some systems and scales is another size.
SIZE TemplateSize(HWND pageWindow, const CPropertyPage& page)
{
    const DialogTemplate* dialog = FindDialogTemplate(page.GetTemplateId());
    RECT rect{0, 0, dialog ? dialog->cx : 0, dialog ? dialog->cy : 0};
    ::MapDialogRect(pageWindow, &rect);
    return {rect.right, rect.bottom};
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

}  // namespace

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
