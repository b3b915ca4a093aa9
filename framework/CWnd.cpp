// The window object's part that every backend shares: message maps and their dispatch, and what
// happens when a window is gone.

#include "CWnd.h"

#include "CWinApp.h"
#include "Guard.h"
#include "WindowDispatch.h"

void CWnd::PostNcDestroy() {}

const MessageMap* CWnd::GetMessageMap() const
{
    return GetThisMessageMap();
}

const MessageMap* CWnd::GetThisMessageMap()
{
    // The root of every chain: an entry that ends the list at once, and no base, so a search that
    // finds nothing stops here.
    static const MessageMapEntry entries[] = {{0, 0, nullptr}};
    static const MessageMap map{nullptr, entries};
    return &map;
}

namespace {

DropFilesHandler DropHandlerOf(const MessageMap* map)
{
    for (; map; map = map->base)
        for (const MessageMapEntry* entry = map->entries; !entry->Ends(); ++entry)
            if (entry->dropFiles && entry->code == WM_DROPFILES)
                return entry->dropFiles;
    return nullptr;
}

}  // namespace

// Searches from the most derived map towards the base, so a derived class's entry for the same
// code and control hides the base's. Only the first match runs; true means that a handler was
// found, not that it succeeded.
bool WindowDispatch::Notify(CWnd& dialog, UINT code, int controlId)
{
    for (const MessageMap* map = dialog.GetMessageMap(); map; map = map->base) {
        for (const MessageMapEntry* entry = map->entries; !entry->Ends(); ++entry) {
            if (entry->handler && entry->code == code && entry->controlId == controlId) {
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

// The handle is cleared first, so that the destructor does not destroy the window again.
// PostNcDestroy comes last because an override may delete the object, after which WND must not be
// touched.
void WindowDispatch::WindowGone(CWnd& wnd)
{
    wnd.m_hWnd = nullptr;
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == &wnd) {
        app->m_pMainWnd = nullptr;
        // Losing the main window ends the program's event loop, but only one that is running.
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

CWnd::~CWnd()
{
    if (m_hWnd)
        CWnd::DestroyWindow();
}
