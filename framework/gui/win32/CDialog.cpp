// Modeless dialogs on the Win32 API, from the program's templates.

#include "gui/CDialog.h"

#include "gui/internal/WindowDispatch.h"
#include "gui/win32/SystemTemplates.h"
#include "gui/win32/WindowRecord.h"

namespace {

INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        AttachWindow(*reinterpret_cast<CDialog*>(lParam), hwnd);
        return TRUE;
    case WM_NCDESTROY:
        WindowDestroyed(hwnd);
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    const DLGTEMPLATE* dialog = SystemDialogTemplate(templateId);
    if (m_hWnd || !dialog)
        return FALSE;
    CWnd* owner = WindowDispatch::OwnerOrMainWindow(parent);
    const HWND window = ::CreateDialogIndirectParamW(ProgramInstance(), dialog, owner ? owner->m_hWnd : nullptr,
                                                     DialogProc, reinterpret_cast<LPARAM>(this));
    if (!window)
        return FALSE;
    // No event loop may run before the user sees the window: it is painted now.
    if (::GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE)
        ::UpdateWindow(window);
    return TRUE;
}
