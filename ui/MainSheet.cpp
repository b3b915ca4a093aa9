#include "MainSheet.h"

#include "gui/CWinApp.h"
#include "gui/WindowSystem.h"
#include "Messages.h"
#include "resource.h"

CMainSheet::CMainSheet()
{
    Construct(msg::kProgramCaption, nullptr, 0);
    AddPage(&m_separatePage);
    AddPage(&m_unitePage);
    const HICON icon = AfxGetApp()->LoadIcon(IDI_MAIN);
    // The outcome is not examined: without a window the program has nothing to show anyway.
    Create(nullptr, WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME);
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

CMainSheet::~CMainSheet() = default;

void CMainSheet::PostNcDestroy()
{
    delete this;
}
