// Property sheets on the common controls' PropertySheet, modeless, with pages from the program's
// templates: their creation, and the frame the caller asks for.

#include "gui/CPropertySheet.h"

#include <string>
#include <vector>

#include "base/win32/Unicode.h"
#include "gui/internal/Templates.h"
#include "gui/win32/SheetParts.h"
#include "gui/win32/SystemTemplates.h"
#include "gui/win32/WindowRecord.h"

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

