// The keys that the event loop hands a property sheet: the standard dialog keyboard handling of
// the common controls, with Enter on the focused button and the pages kept in view.

#include "LayerWindows.h"
#include "SheetParts.h"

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
