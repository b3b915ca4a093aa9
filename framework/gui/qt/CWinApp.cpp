// The application on Qt: its event loop and its icons.

#include "gui/CWinApp.h"

#include <QApplication>

#include "gui/internal/WindowDispatch.h"
#include "gui/qt/Icons.h"

int CWinApp::Run()
{
    m_running = true;
    m_exitCode = QApplication::exec();
    m_running = false;
    // Windows destroyed from inside a handler left their widgets for the loop to delete.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ExitInstance();
}

HICON CWinApp::LoadIcon(UINT id) const
{
    return LoadIconResource(id);
}

void BackendEndEventLoop(int code)
{
    // exit() rather than quit(), which would ask every window.
    QCoreApplication::exit(code);
}

void BackendNameApplication(const CString& name)
{
    QCoreApplication::setApplicationName(QString::fromUtf8(name.str()));
}
