#pragma once
// The framework's side of a window: what a CWnd's HWND points to in the Qt backend. Nothing outside
// framework/ includes this, apart from tests and tools through QtBridge.h.

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "gui/CWnd.h"
#include "gui/DialogTemplate.h"

struct ControlClass;
struct WindowRecord;

// Mixed into every widget that reports to the framework, so that a widget that outlives its window
// (it is deleted later, see WindowRecord::Destroy) reports nothing.
struct RecordLink {
    WindowRecord* record = nullptr;
};

// What an HWND points to in this backend.
struct HWND__ {};

struct WindowRecord : HWND__ {
    CWnd* wnd;  // the window object this window is attached to
    WindowRecord* parent;  // the parent window, or a top-level window's owner; may be null
    QPointer<QWidget> widget;
    DWORD style = 0;
    HICON icon = nullptr;  // the last icon sent with WM_SETICON
    int controlId = kNoControlId;
    const ControlClass* controlClass = nullptr;  // for the controls of a template
    std::vector<CWnd*> children;  // attached child and owned windows, in the order of creation
    std::vector<std::unique_ptr<CWnd>> controls;  // the template's controls, in template order
    QPointer<QObject> dropFilter;  // watches drops when the window takes dropped files

    WindowRecord(CWnd& wnd, QWidget& widget, WindowRecord* parent, DWORD style);
    ~WindowRecord();
    WindowRecord(const WindowRecord&) = delete;
    WindowRecord& operator=(const WindowRecord&) = delete;

    // Makes WIDGET the window of WND, a child or owned window of PARENT (null for none).
    static WindowRecord& Attach(CWnd& wnd, QWidget& widget, WindowRecord* parent, DWORD style);

    // CWnd::DestroyWindow.
    static BOOL Destroy(CWnd& wnd);

    // Hands notification CODE of this control to its dialog's message map.
    void Notify(UINT code);

    // The control with identifier ID among this window's template controls; null when none.
    CWnd* FindControl(int id) const;

    // The widget of WND's window; null when there is none.
    static QWidget* WidgetOf(const CWnd* wnd);
};

// The record behind a window handle of this backend.
inline WindowRecord* RecordOf(HWND window)
{
    return static_cast<WindowRecord*>(window);
}

// The widget of the application's main window; null when there is none.
QWidget* MainWindowWidget();

// Makes RECORD's window, its controls included, take files dropped from a file manager, when its
// message map asks for them (DropFiles.cpp).
void AcceptDroppedFiles(WindowRecord& record);

// Unlinks a drop filter of AcceptDroppedFiles from its window, which is going.
void DetachDropFilter(QObject* filter);
