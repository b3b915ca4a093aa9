// The application's part that every backend shares: the one application object, its name, and
// the framework's entry point after the window system is up. The event loop is the backend's.

#include "gui/CWinApp.h"

#include <filesystem>
#include <string>

#include "gui/CWnd.h"
#include "gui/internal/WindowDispatch.h"

namespace {

CWinApp* g_application = nullptr;

// The file name of PROGRAM_PATH without its extension. The path is UTF-8 on every platform.
std::string ProgramName(const char* programPath)
{
    const std::string path = programPath ? programPath : "";
    const std::u8string stem = std::filesystem::path(std::u8string(path.begin(), path.end())).stem().u8string();
    return std::string(stem.begin(), stem.end());
}

}  // namespace

CWinApp::CWinApp(LPCTSTR appName)
{
    if (appName) {
        m_appName = appName;
        m_pszAppName = m_appName;
    }
    g_application = this;
}

CWinApp::~CWinApp()
{
    if (g_application == this)
        g_application = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return FALSE;
}

int CWinApp::ExitInstance()
{
    return m_exitCode;
}

CWinApp* AfxGetApp()
{
    return g_application;
}

void AfxWinInit(LPCTSTR programPath)
{
    CWinApp* app = AfxGetApp();
    if (!app || app->m_pszAppName)
        return;
    app->m_appName = ProgramName(programPath);
    app->m_pszAppName = app->m_appName;
    BackendNameApplication(app->m_appName);
}

int AfxWinMain(const char* programPath)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return 1;
    AfxWinInit(programPath);
    if (!app->InitInstance())
        return app->ExitInstance();
    // NOTE: A program whose main window did not come up would wait for ever, unseen, for its end:
    // it ends at once, with a status that says so.
    if (!app->m_pMainWnd || !app->m_pMainWnd->GetSafeHwnd()) {
        app->m_exitCode = 1;
        return app->ExitInstance();
    }
    return app->Run();
}
