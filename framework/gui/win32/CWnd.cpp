// The window object on the Win32 API: the dialog-item helpers, message boxes and messages.

#include "gui/CWnd.h"

#include <string>

#include "base/win32/Unicode.h"
#include "gui/CWinApp.h"
#include "gui/internal/WindowDispatch.h"
#include "gui/win32/WindowRecord.h"

namespace {

HWND ItemOf(const CWnd& dialog, int id)
{
    return dialog.m_hWnd ? ::GetDlgItem(dialog.m_hWnd, id) : nullptr;
}

std::wstring TextOf(HWND window)
{
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

}  // namespace

int CWnd::GetDlgItemText(int id, CString& text) const
{
    const HWND control = ItemOf(*this, id);
    text = control ? CString(Utf8FromWide(TextOf(control))) : CString();
    return text.GetLength();
}

void CWnd::SetDlgItemText(int id, LPCTSTR text)
{
    const HWND control = ItemOf(*this, id);
    if (!control)
        return;
    ::SetWindowTextW(control, WideFromUtf8(text ? text : "").c_str());
    // An operation runs without the event loop: the new text is on the screen when this returns.
    ::UpdateWindow(control);
}

CWnd* CWnd::GetDlgItem(int id) const
{
    return ControlObjectOf(m_hWnd, ItemOf(*this, id));
}

bool BackendIsRadioButton(const CWnd& control)
{
    return control.m_hWnd && (::SendMessageW(control.m_hWnd, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON);
}

bool BackendIsChecked(const CWnd& control)
{
    return control.m_hWnd && ::SendMessageW(control.m_hWnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void BackendSetChecked(CWnd& control, bool checked)
{
    if (control.m_hWnd)
        ::SendMessageW(control.m_hWnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

int BackendMessageBox(CWnd& wnd, const CString& text, const CString& caption, UINT type)
{
    // A box belongs to a top-level window: a page's box to the sheet that holds the page.
    const HWND owner = wnd.m_hWnd ? ::GetAncestor(wnd.m_hWnd, GA_ROOT) : nullptr;
    return ::MessageBoxW(owner, WideFromUtf8(text.str()).c_str(), WideFromUtf8(caption.str()).c_str(), type);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // NOTE: The message may destroy the window and this object with it (WM_CLOSE to the main
    // window): only the handle, kept here, is used afterwards.
    const HWND window = m_hWnd;
    if (!window)
        return 0;
    const LRESULT result = ::SendMessageW(window, message, wParam, lParam);
    // An operation runs without the event loop: what the message changed is on the screen now.
    if (message == PBM_SETPOS && ::IsWindow(window))
        ::UpdateWindow(window);
    return result;
}

CWnd* CWnd::GetParent() const
{
    return m_hWnd ? WindowObjectOf(::GetParent(m_hWnd)) : nullptr;
}

BOOL CWnd::ShowWindow(int cmdShow)
{
    return m_hWnd ? ::ShowWindow(m_hWnd, cmdShow) : FALSE;
}

void CWnd::SetAccessibleName(LPCTSTR)
{
    // NOTE: The system names the controls of a dialog for its screen readers itself; the Windows
    // program keeps those names.
}

void CWnd::UpdateWindow()
{
    if (m_hWnd)
        ::UpdateWindow(m_hWnd);
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    // A window of the framework's own sees WM_NCDESTROY last, which detaches this object and calls
    // PostNcDestroy (WindowDestroyed): then this object may be gone on return. A control's object
    // stays with its dialog and only forgets the control.
    const HWND window = m_hWnd;
    const bool attached = WindowObjectOf(window) != nullptr;
    const BOOL destroyed = ::DestroyWindow(window);
    if (destroyed && !attached)
        m_hWnd = nullptr;
    return destroyed;
}

void BackendShowReport(const CString& text, const CString& caption, UINT type)
{
    const CWinApp* app = AfxGetApp();
    const HWND owner = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr;
    ::MessageBoxW(owner, WideFromUtf8(text.str()).c_str(), WideFromUtf8(caption.str()).c_str(), type);
}
