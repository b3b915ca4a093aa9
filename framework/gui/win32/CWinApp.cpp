// The application on the Win32 API: its event loop and its icons.

#include "gui/CWinApp.h"

#include "gui/CWnd.h"
#include "gui/internal/WindowDispatch.h"
#include "gui/win32/SheetParts.h"
#include "gui/win32/WindowRecord.h"

int CWinApp::Run()
{
    m_running = true;
    MSG message{};
    BOOL got = FALSE;
    while ((got = ::GetMessageW(&message, nullptr, 0, 0)) != 0 && got != -1) {
        const HWND sheet = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
        if (sheet && SheetDialogMessage(sheet, message))
            continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    m_running = false;
    m_exitCode = got == -1 ? 1 : static_cast<int>(message.wParam);
    return ExitInstance();
}

HICON CWinApp::LoadIcon(UINT id) const
{
    // At the system's standard icon size; shared by the system, never destroyed.
    return ::LoadIconW(ProgramInstance(), MAKEINTRESOURCEW(id));
}

void BackendEndEventLoop(int code)
{
    ::PostQuitMessage(code);
}

void BackendNameApplication(const CString&) {}
