/*
 * Carries the framework's window calls over to Qt widgets. A call goes from the window's handle to
 * its WindowRecord, and from there to the widget or to the control functions of Controls.h.
 * Messages and show commands are looked up in two tables of handlers, so a new one needs a row and
 * no new branch.
 */
#include "gui/CWnd.h"

#include <QWidget>
#include <QWindow>

#include "gui/internal/WindowDispatch.h"
#include "gui/qt/Controls.h"
#include "gui/qt/Icons.h"
#include "gui/qt/MessageBox.h"
#include "gui/qt/NativeText.h"
#include "gui/qt/WindowRecord.h"

namespace {

// Null both when the dialog has no window and when FindControl knows no control of that id. The
// handle is tested first because the record is dereferenced.
CWnd* ControlOf(const CWnd& dialog, int id)
{
    return dialog.m_hWnd ? RecordOf(dialog.m_hWnd)->FindControl(id) : nullptr;
}

LRESULT OnClose(CWnd& wnd, WPARAM, LPARAM)
{
    wnd.DestroyWindow();
    return 0;
}

LRESULT OnNextDialogControl(CWnd&, WPARAM wParam, LPARAM lParam)
{
    // Only the form that names the control (LPARAM TRUE) is used here.
    auto* control = lParam ? RecordOf(reinterpret_cast<HWND>(wParam)) : nullptr;
    if (control && control->widget)
        FocusControl(*control->widget);
    return 0;
}

// Returns the icon set before, which is read before the record takes the new one; 0 when there is
// no widget.
LRESULT OnSetIcon(CWnd& wnd, WPARAM, LPARAM lParam)
{
    // NOTE: The window system takes one icon in several sizes for every place an icon shows, so
    // the small and the big icon are the same here.
    QWidget* widget = WindowRecord::WidgetOf(&wnd);
    if (!widget)
        return 0;
    WindowRecord* record = RecordOf(wnd.m_hWnd);
    const HICON previous = record->icon;
    record->icon = reinterpret_cast<HICON>(lParam);
    widget->setWindowIcon(IconOf(record->icon));
    return reinterpret_cast<LRESULT>(previous);
}

// The position travels in WPARAM. A window that is no progress bar gives 0, as SetProgressPosition
// does.
LRESULT OnSetPosition(CWnd& wnd, WPARAM wParam, LPARAM)
{
    return wnd.m_hWnd ? SetProgressPosition(*RecordOf(wnd.m_hWnd), static_cast<int>(wParam)) : 0;
}

struct MessageRoute {
    UINT message;
    LRESULT (*handle)(CWnd& wnd, WPARAM wParam, LPARAM lParam);
};

constexpr MessageRoute kMessageRoutes[] = {
    {WM_CLOSE, OnClose},
    {WM_NEXTDLGCTL, OnNextDialogControl},
    {WM_SETICON, OnSetIcon},
    {PBM_SETPOS, OnSetPosition},
};

struct ShowRoute {
    int command;
    void (*show)(QWidget& widget);
};

// SW_SHOW keeps a minimized or maximized state, since show() leaves it alone, while the rows with
// showNormal() clear it.
constexpr ShowRoute kShowRoutes[] = {
    {SW_HIDE, [](QWidget& w) { w.hide(); }},
    {SW_SHOWNORMAL, [](QWidget& w) { w.showNormal(); }},
    {SW_SHOWMINIMIZED, [](QWidget& w) { w.showMinimized(); }},
    {SW_SHOWMAXIMIZED, [](QWidget& w) { w.showMaximized(); }},
    {SW_SHOW, [](QWidget& w) { w.show(); }},
    {SW_MINIMIZE, [](QWidget& w) { w.showMinimized(); }},
    {SW_RESTORE, [](QWidget& w) { w.showNormal(); }},
    {SW_SHOWDEFAULT, [](QWidget& w) { w.showNormal(); }},
};

}  // namespace

// TEXT is overwritten even when the control is missing: it is then empty. The length is that of
// the converted CString, not of Qt's text.
int CWnd::GetDlgItemText(int id, CString& text) const
{
    const CWnd* control = ControlOf(*this, id);
    text = control ? CString(BytesOfText(ControlText(*RecordOf(control->m_hWnd)))) : CString();
    return text.GetLength();
}

// A null TEXT clears the control. The change goes through SetControlText, so it also gives pending
// AT-SPI calls their turn.
void CWnd::SetDlgItemText(int id, LPCTSTR text)
{
    if (CWnd* control = ControlOf(*this, id))
        SetControlText(*RecordOf(control->m_hWnd), TextOfBytes(text ? text : ""));
}

CWnd* CWnd::GetDlgItem(int id) const
{
    return ControlOf(*this, id);
}

bool BackendIsRadioButton(const CWnd& control)
{
    return control.m_hWnd && IsRadioButton(*RecordOf(control.m_hWnd));
}

bool BackendIsChecked(const CWnd& control)
{
    return control.m_hWnd && IsChecked(*RecordOf(control.m_hWnd));
}

void BackendSetChecked(CWnd& control, bool checked)
{
    if (control.m_hWnd)
        SetChecked(*RecordOf(control.m_hWnd), checked);
}

// The box belongs to the top-level window around WND, or to the main window when WND has no
// widget.
int BackendMessageBox(CWnd& wnd, const CString& text, const CString& caption, UINT type)
{
    QWidget* widget = WindowRecord::WidgetOf(&wnd);
    return ShowMessageBox(widget ? widget->window() : MainWindowWidget(), text, caption, type);
}

// Runs the handler at once, in the caller's stack, with no queue between. A message without a row
// gives 0, which a caller can't tell from a handler's own 0.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    for (const MessageRoute& route : kMessageRoutes)
        if (route.message == message)
            return route.handle(*this, wParam, lParam);
    return 0;
}

CWnd* CWnd::GetParent() const
{
    const WindowRecord* record = RecordOf(m_hWnd);
    return record && record->parent ? record->parent->wnd : nullptr;
}

// Returns whether the window was visible before the command, so hiding a visible window gives a
// nonzero result. A command without a row changes nothing but still reports the visibility.
BOOL CWnd::ShowWindow(int cmdShow)
{
    QWidget* widget = WindowRecord::WidgetOf(this);
    if (!widget)
        return FALSE;
    const BOOL wasVisible = widget->isVisible();
    for (const ShowRoute& route : kShowRoutes)
        if (route.command == cmdShow)
            route.show(*widget);
    return wasVisible;
}

void CWnd::SetAccessibleName(LPCTSTR name)
{
    if (QWidget* widget = WindowRecord::WidgetOf(this))
        widget->setAccessibleName(QString::fromUtf8(name ? name : ""));
}

// Paints at once rather than from the event loop, so a change shows even while an operation keeps
// the loop from running. Until the native window exists and is exposed there is nothing to paint
// on, and the call does nothing.
void CWnd::UpdateWindow()
{
    QWidget* widget = WindowRecord::WidgetOf(this);
    if (widget && widget->isVisible() && widget->window()->windowHandle() &&
        widget->window()->windowHandle()->isExposed())
        widget->repaint();
}

BOOL CWnd::DestroyWindow()
{
    return WindowRecord::Destroy(*this);
}
