#include "CWinApp.h"

#include <QApplication>

#include <filesystem>

#include "Icons.h"

namespace {

CWinApp* g_application = nullptr;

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

int CWinApp::Run()
{
    // NOTE: A program whose main window did not come up would wait for ever for its end.
    if (m_pMainWnd) {
        m_running = true;
        m_exitCode = QApplication::exec();
        m_running = false;
        // Windows destroyed from inside a handler left their widgets for the loop to delete.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return ExitInstance();
}

int CWinApp::ExitInstance()
{
    return m_exitCode;
}

HICON CWinApp::LoadIcon(UINT id) const
{
    return LoadIconResource(id);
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
    app->m_appName = std::filesystem::path(programPath ? programPath : "").stem().string();
    app->m_pszAppName = app->m_appName;
    QCoreApplication::setApplicationName(QString::fromUtf8(app->m_pszAppName));
}

int AfxWinMain(const char* programPath)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return 1;
    AfxWinInit(programPath);
    if (!app->InitInstance())
        return app->ExitInstance();
    return app->Run();
}
