// The keys that the event loop hands a property sheet: the standard dialog keyboard handling of
// the common controls, with Enter on the focused button, the arrows by the dialogs' one rule
// (DialogArrows.h) and the pages kept in view.

#include <string>
#include <vector>

#include "base/win32/Unicode.h"
#include "gui/internal/DialogArrows.h"
#include "gui/win32/SheetParts.h"
#include "gui/win32/WindowRecord.h"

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

bool IsArrowKey(WPARAM key) { return key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT; }

std::string ClassOf(HWND window)
{
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return Utf8FromWide(name);
}

// An arrow key on a button of the page showing moves the focus as DialogArrows.h says, not as the
// system's dialog manager would: it counts every control of a group, the group box and static
// text too, where the focus cannot be seen and Space and Enter do nothing. With Alt, Ctrl or Shift
// held the key is left to the system.
bool MoveByArrow(HWND sheet, const MSG& message)
{
    if (message.message != WM_KEYDOWN || !IsArrowKey(message.wParam))
        return false;
    if (::GetKeyState(VK_MENU) < 0 || ::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_SHIFT) < 0)
        return false;
    const HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    const HWND focus = ::GetFocus();
    if (!page || !focus || ::GetParent(focus) != page || ClassOf(focus) != "Button")
        return false;

    std::vector<HWND> controls;
    std::vector<std::string> classes;
    std::vector<ArrowStop> stops;
    for (HWND child = ::GetWindow(page, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        controls.push_back(child);
        classes.push_back(ClassOf(child));
    }
    std::size_t at = controls.size();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const HWND child = controls[i];
        stops.push_back({classes[i].c_str(), static_cast<DWORD>(::GetWindowLongW(child, GWL_STYLE)),
                         ::IsWindowEnabled(child) != FALSE, ::IsWindowVisible(child) != FALSE});
        if (child == focus)
            at = i;
    }
    const bool forward = message.wParam == VK_DOWN || message.wParam == VK_RIGHT;
    const std::size_t index = ArrowTarget(stops, at, forward);
    if (index >= controls.size() || index == at)
        return true;
    const HWND target = controls[index];
    const bool radio = (::SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0;
    if (radio) {
        // As the dialog manager does: the focus, then a click on an automatic radio button that is
        // not checked yet, so that it is chosen and its handler runs.
        ::SetFocus(target);
        if ((stops[index].style & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
            ::SendMessageW(target, BM_GETCHECK, 0, 0) != BST_CHECKED)
            ::SendMessageW(target, BM_CLICK, 0, 0);
    } else {
        ::SendMessageW(sheet, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(target), TRUE);
    }
    return true;
}

}  // namespace

bool SheetDialogMessage(HWND sheet, MSG& message)
{
    if (PressFocusedButton(sheet, message) || MoveByArrow(sheet, message))
        return true;
    if (!PropSheet_IsDialogMessage(sheet, &message))
        return false;
    // Ctrl+Tab, Ctrl+Page Up and Ctrl+Page Down change the page inside the dialog manager.
    if (::IsWindow(sheet) && (message.message == WM_KEYDOWN || message.message == WM_KEYUP))
        KeepFocusOnShownPage(sheet);
    return true;
}
