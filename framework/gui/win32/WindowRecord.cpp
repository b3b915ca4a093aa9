/*
 * Two maps keyed by window handle tie windows to objects: one holds bare pointers entered by
 * AttachWindow, the other owns objects made on demand for dialog controls. A control lookup tries
 * the attached objects first. WindowDestroyed drops a handle from both.
 */
#include "gui/win32/WindowRecord.h"

#include <map>
#include <memory>
#include <vector>

#include "gui/internal/WindowDispatch.h"

namespace {

std::map<HWND, CWnd*>& AttachedWindows()
{
    static std::map<HWND, CWnd*> windows;
    return windows;
}

struct ControlObject {
    HWND dialog;
    std::unique_ptr<CWnd> wnd;
};

std::map<HWND, ControlObject>& ControlObjects()
{
    static std::map<HWND, ControlObject> controls;
    return controls;
}

}  // namespace

HINSTANCE ProgramInstance()
{
    return ::GetModuleHandleW(nullptr);
}

void AttachWindow(CWnd& wnd, HWND hwnd)
{
    wnd.m_hWnd = hwnd;
    AttachedWindows()[hwnd] = &wnd;
}

void WindowDestroyed(HWND hwnd)
{
    auto& controls = ControlObjects();
    // Runs before the early return below, so a dialog without an attached object still releases
    // its controls' objects.
    for (auto it = controls.begin(); it != controls.end();) {
        if (it->second.dialog == hwnd || it->first == hwnd) {
            it->second.wnd->m_hWnd = nullptr;  // the control went with its dialog
            it = controls.erase(it);
        } else {
            ++it;
        }
    }
    auto& windows = AttachedWindows();
    const auto found = windows.find(hwnd);
    if (found == windows.end())
        return;
    CWnd* wnd = found->second;
    // Erased before WindowGone runs, so a lookup made during that call no longer finds the object.
    windows.erase(found);
    WindowDispatch::WindowGone(*wnd);
}

CWnd* WindowObjectOf(HWND hwnd)
{
    auto& windows = AttachedWindows();
    const auto found = windows.find(hwnd);
    return found == windows.end() ? nullptr : found->second;
}

CWnd* ControlObjectOf(HWND dialog, HWND control)
{
    if (!control)
        return nullptr;
    if (CWnd* attached = WindowObjectOf(control))
        return attached;
    ControlObject& object = ControlObjects()[control];
    // The subscript inserts an empty entry for a new handle, so a null wnd means first use; later
    // calls keep the dialog recorded then.
    if (!object.wnd) {
        object.dialog = dialog;
        object.wnd = std::make_unique<CWnd>();
        object.wnd->m_hWnd = control;
    }
    return object.wnd.get();
}
