#pragma once
// CWinApp: the application. The program defines exactly one global object of a class derived
// from it; the framework's entry point names the application, calls InitInstance, and runs the
// event loop until the main window is destroyed.

#include "base/CString.h"
#include "gui/WindowSystem.h"

class CWnd;

class CWinApp {
public:
    // Registers the object as the application. APP_NAME null: the entry point names the
    // application after the program file, without its extension.
    explicit CWinApp(LPCTSTR appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Sets the application up, typically by creating and showing the main window. FALSE ends the
    // program without an event loop. Returns FALSE here.
    virtual BOOL InitInstance();

    // Runs the event loop until the main window is destroyed, then returns ExitInstance(). The
    // main window is up when it is called (AfxWinMain sees to that).
    virtual int Run();

    // The last thing the application does; returns the program's exit status, which is the code
    // the event loop ended with.
    virtual int ExitInstance();

    // The icon ID of the program's resources; null when there is none.
    HICON LoadIcon(UINT id) const;

    CWnd* m_pMainWnd = nullptr;  // the main window; the framework clears it when that window goes
    int m_nCmdShow = SW_SHOWNORMAL;  // how to show the main window first
    LPCTSTR m_pszAppName = nullptr;  // the application's name, the caption of the framework's boxes

private:
    friend int AfxWinMain(const char* programPath);
    friend void AfxWinInit(LPCTSTR programPath);
    friend struct WindowDispatch;

    CString m_appName;
    bool m_running = false;  // the event loop of Run is running
    int m_exitCode = 0;
};

// The application object; null before it is constructed and after it is destroyed.
CWinApp* AfxGetApp();

// Names the application after PROGRAM_PATH's file name without its extension, unless it already
// has a name.
void AfxWinInit(LPCTSTR programPath);

// The framework's entry point, after the window system is up: AfxWinInit, InitInstance, and Run
// when it returns TRUE and the main window has come up. Returns the program's exit status: Run's,
// ExitInstance's after an InitInstance that returned FALSE, and 1 when InitInstance returned
// TRUE without a main window (or with one whose window was never created or is gone).
int AfxWinMain(const char* programPath);
