#include "ParvoloApp.h"

#include "MainSheet.h"

BOOL CParvoloApp::InitInstance()
{
    // The main window deletes itself once its window is gone (CMainSheet::PostNcDestroy).
    m_pMainWnd = new CMainSheet;
    m_pMainWnd->ShowWindow(m_nCmdShow);
    m_pMainWnd->UpdateWindow();
    return TRUE;
}
