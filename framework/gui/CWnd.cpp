// The window object's part that every backend shares: message maps and their dispatch, what
// happens when a window is gone, the radio-button helpers and the message box's caption.

#include "gui/CWnd.h"

#include "gui/CWinApp.h"
#include "gui/internal/Guard.h"
#include "gui/internal/WindowDispatch.h"

void CWnd::PostNcDestroy() {}

const MessageMap* CWnd::GetMessageMap() const
{
    return GetThisMessageMap();
}

// The root of every map chain: its one entry is the terminator and its base is null, so a walk up
// the bases ends here. Both tables are static because callers keep the pointer after the return.
const MessageMap* CWnd::GetThisMessageMap()
{
    static const MessageMapEntry entries[] = {{0, 0, nullptr}};
    static const MessageMap map{nullptr, entries};
    return &map;
}

namespace {

// Searches from the most derived map to the base, so a derived class's entry hides its base's.
DropFilesHandler DropHandlerOf(const MessageMap* map)
{
    for (; map; map = map->base)
        for (const MessageMapEntry* entry = map->entries; !entry->Ends(); ++entry)
            if (entry->dropFiles && entry->code == WM_DROPFILES)
                return entry->dropFiles;
    return nullptr;
}

}  // namespace

// The result tells whether a handler was found, not whether it succeeded: RunGuarded reports an
// exception and the result is still true.
bool WindowDispatch::Notify(CWnd& dialog, UINT code, int controlId)
{
    for (const MessageMap* map = dialog.GetMessageMap(); map; map = map->base) {
        for (const MessageMapEntry* entry = map->entries; !entry->Ends(); ++entry) {
            if (entry->handler && entry->code == code && entry->controlId == controlId) {
                // The handler may destroy the window object, so nothing here touches it after the
                // call.
                RunGuarded([wnd = &dialog, handler = entry->handler] { (wnd->*handler)(); });
                return true;
            }
        }
    }
    return false;
}

bool WindowDispatch::TakesDroppedFiles(const CWnd& wnd)
{
    return DropHandlerOf(wnd.GetMessageMap()) != nullptr;
}

void WindowDispatch::DropFiles(CWnd& wnd, HDROP drop)
{
    if (const DropFilesHandler handler = DropHandlerOf(wnd.GetMessageMap()))
        RunGuarded([window = &wnd, handler, drop] { (window->*handler)(drop); });
}

void WindowDispatch::WindowGone(CWnd& wnd)
{
    // Cleared before PostNcDestroy: if an override deletes the object, the destructor then sees no
    // window and does not destroy it again.
    wnd.m_hWnd = nullptr;
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == &wnd) {
        app->m_pMainWnd = nullptr;
        // Before Run there is no loop to end; AfxWinMain finds the null main window and returns
        // with status 1.
        if (app->m_running)
            BackendEndEventLoop(0);
    }
    wnd.PostNcDestroy();
}

CWnd* WindowDispatch::OwnerOrMainWindow(CWnd* parent)
{
    if (parent)
        return parent;
    const CWinApp* app = AfxGetApp();
    return app ? app->m_pMainWnd : nullptr;
}

CString WindowDispatch::CaptionOrAppName(LPCTSTR caption)
{
    if (caption)
        return CString(caption);
    const CWinApp* app = AfxGetApp();
    return CString(app && app->m_pszAppName ? app->m_pszAppName : "");
}

void CWnd::CheckRadioButton(int first, int last, int check)
{
    // The chosen button first: a group that always keeps one button selected lets the others go
    // only then. Only radio buttons: the range may hold other controls too.
    CWnd* chosen = check >= first && check <= last ? GetDlgItem(check) : nullptr;
    if (chosen && BackendIsRadioButton(*chosen))
        BackendSetChecked(*chosen, true);
    // With first 10, last 12 and check 11, button 11 is set above and 10 and 12 are cleared here.
    // With check 0 no identifier is skipped, so all three are cleared.
    for (int id = first; id <= last; ++id) {
        CWnd* control = id == check ? nullptr : GetDlgItem(id);
        if (control && BackendIsRadioButton(*control))
            BackendSetChecked(*control, false);
    }
}

int CWnd::GetCheckedRadioButton(int first, int last) const
{
    for (int id = first; id <= last; ++id) {
        const CWnd* control = GetDlgItem(id);
        if (control && BackendIsRadioButton(*control) && BackendIsChecked(*control))
            return id;
    }
    return 0;
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type)
{
    return BackendMessageBox(*this, CString(text ? text : ""), WindowDispatch::CaptionOrAppName(caption), type);
}

CWnd::~CWnd()
{
    // The derived parts are already destroyed, so a PostNcDestroy called from here is CWnd's empty
    // one, and no override can delete the object a second time.
    if (m_hWnd)
        CWnd::DestroyWindow();
}
