#pragma once
// Inside the framework only: what every backend does alike when it hands a window's events to the
// program, and the few things each backend provides to that common part.

#include "base/CString.h"
#include "gui/CWnd.h"
#include "gui/WindowSystem.h"

struct WindowDispatch {
    // Hands notification CODE of control CONTROL_ID to DIALOG's message map: the first entry that
    // matches, in the class's table and then in its bases', runs inside the exception guard.
    // Returns whether a handler ran. The handler may destroy DIALOG: nothing of it is touched
    // after the call.
    static bool Notify(CWnd& dialog, UINT code, int controlId);

    // Whether WND's message map takes dropped files (ON_WM_DROPFILES).
    static bool TakesDroppedFiles(const CWnd& wnd);

    // Hands DROP to WND's OnDropFiles, inside the exception guard; nothing when it takes none.
    static void DropFiles(CWnd& wnd, HDROP drop);

    // WND's window has received its last message: WND forgets it; when it was the application's
    // main window, the application forgets that too and the running event loop is asked to end
    // with exit code 0. PostNcDestroy runs last, so WND may be deleted on return.
    static void WindowGone(CWnd& wnd);

    // PARENT, or the application's main window when PARENT is null; null when there is neither.
    static CWnd* OwnerOrMainWindow(CWnd* parent);

    // CAPTION, or the application's name when CAPTION is null: the caption of a message box.
    // Empty when there is no application or it has no name.
    static CString CaptionOrAppName(LPCTSTR caption);
};

// Each backend defines these.

// Asks the running event loop to end with CODE.
void BackendEndEventLoop(int code);

// The application has been named NAME.
void BackendNameApplication(const CString& name);

// CWnd::MessageBox of WND, with its TEXT and CAPTION settled: a modal box owned by WND's
// top-level window. Returns IDOK.
int BackendMessageBox(CWnd& wnd, const CString& text, const CString& caption, UINT type);

// Radio buttons among a dialog's controls: whether CONTROL is one, whether it is selected, and
// selecting or clearing it. Clearing works for the selected button of an exclusive group too.
bool BackendIsRadioButton(const CWnd& control);
bool BackendIsChecked(const CWnd& control);
void BackendSetChecked(CWnd& control, bool checked);

// The framework's own report: a modal box owned by the main window (by nothing when there is none)
// with TEXT, CAPTION and one OK button, its icon and modality by TYPE.
void BackendShowReport(const CString& text, const CString& caption, UINT type);
