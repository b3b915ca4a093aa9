#pragma once
// CWnd: a window object and the window it stands for. The object exists before its window is
// created and may outlive it; m_hWnd is null whenever there is no window.
//
// The dialog-item helpers address the controls of a dialog or page by their template identifiers.
// Notifications of those controls (a click, an edit receiving the focus) reach the class's member
// handlers through its message map (MessageMap.h). Every handler the framework calls runs inside
// the framework's exception guard: a CException that leaves it is reported in a message box and the
// program goes on.

#include "base/CString.h"
#include "gui/MessageMap.h"
#include "gui/WindowSystem.h"

class CWnd {
public:
    CWnd() = default;
    // Destroys the window if it still exists.
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }

    // Copies the text of control ID into TEXT and returns its length in bytes; empty when there is
    // no such control.
    int GetDlgItemText(int id, CString& text) const;
    void SetDlgItemText(int id, LPCTSTR text);

    // The window object of control ID; null when the window has no such control. The object
    // belongs to the window and goes with it.
    CWnd* GetDlgItem(int id) const;

    // Selects radio button CHECK and clears every other radio button with an identifier from
    // FIRST to LAST; a CHECK outside that range (0, say) clears them all.
    void CheckRadioButton(int first, int last, int check);

    // The first identifier from FIRST to LAST, in that order, whose radio button is selected; 0
    // when none is.
    int GetCheckedRadioButton(int first, int last) const;

    // A modal box owned by this window, with TEXT, CAPTION (the application's name when null) and
    // one OK button. TYPE is MB_OK, with MB_ICONSTOP or MB_ICONEXCLAMATION for the icon, and
    // MB_SYSTEMMODAL to block every window of the program. Returns IDOK when dismissed.
    int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);

    // Handles MESSAGE at once and returns its result (WindowSystem.h lists the messages).
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // The parent window, or for a top-level window its owner; null when there is none.
    CWnd* GetParent() const;

    // Shows, hides, minimises or restores the window (SW_*). Returns whether it was visible.
    BOOL ShowWindow(int cmdShow);

    // Names this control for assistive technology in place of the name the framework gives it (its
    // own text, or for a field its label's); what the control shows stays as it is.
    void SetAccessibleName(LPCTSTR name);

    // Paints whatever of the window waits to be painted, now.
    void UpdateWindow();

    // Destroys the window: first its child and owned windows, then itself. When it is the
    // application's main window, the event loop is asked to end with exit code 0 and the
    // application forgets it. PostNcDestroy runs last, so a window object may delete itself
    // there. Safe from inside a handler of the window's own controls, as long as the handler
    // touches nothing of the object afterwards. Returns FALSE when there was no window.
    virtual BOOL DestroyWindow();

    HWND m_hWnd = nullptr;

protected:
    // Called after the window is gone and detached from this object. Does nothing here.
    virtual void PostNcDestroy();

    virtual const MessageMap* GetMessageMap() const;
    static const MessageMap* GetThisMessageMap();

private:
    friend struct WindowDispatch;
};
