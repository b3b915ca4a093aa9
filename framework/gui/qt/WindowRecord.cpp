#include "gui/qt/WindowRecord.h"

#include <QCoreApplication>

#include <algorithm>

#include "gui/CWinApp.h"
#include "gui/internal/WindowDispatch.h"
#include "gui/qt/TopLevel.h"

WindowRecord::WindowRecord(CWnd& wnd, QWidget& widget, WindowRecord* parent, DWORD style)
    : wnd(&wnd), parent(parent), widget(&widget), style(style)
{
}

WindowRecord::~WindowRecord()
{
    if (dropFilter)
        DetachDropFilter(dropFilter);
    if (auto* link = dynamic_cast<RecordLink*>(widget.data()))
        link->record = nullptr;
}

WindowRecord& WindowRecord::Attach(CWnd& wnd, QWidget& widget, WindowRecord* parent, DWORD style)
{
    auto* record = new WindowRecord(wnd, widget, parent, style);
    if (auto* link = dynamic_cast<RecordLink*>(&widget))
        link->record = record;
    if (parent)
        parent->children.push_back(&wnd);
    wnd.m_hWnd = record;
    return *record;
}

BOOL WindowRecord::Destroy(CWnd& wnd)
{
    WindowRecord* record = RecordOf(wnd.m_hWnd);
    if (!record)
        return FALSE;

    // Child and owned windows receive their last message before their parent does.
    while (!record->children.empty()) {
        CWnd* child = record->children.back();
        record->children.pop_back();
        child->DestroyWindow();
    }
    record->controls.clear();

    if (record->parent) {
        std::vector<CWnd*>& siblings = record->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), &wnd), siblings.end());
    }

    // NOTE: The window may be going from inside a handler of one of its own controls, with Qt
    // still in that control's signal. So the widget leaves the screen now and is deleted once
    // the event loop is back; until then it is linked to nothing and reports nothing.
    QWidget* widget = record->widget;
    const bool ownWidget = !record->controlClass;  // a control goes with its dialog's widget
    wnd.m_hWnd = nullptr;
    delete record;
    if (widget && ownWidget) {
        if (widget->isWindow())
            MarkGoing(*widget);
        widget->hide();
        widget->deleteLater();
    }

    WindowDispatch::WindowGone(wnd);
    return TRUE;
}

void WindowRecord::Notify(UINT code)
{
    // NOTE: The handler may destroy the dialog, this record with it: nothing of either is touched
    // after the call.
    if (parent)
        WindowDispatch::Notify(*parent->wnd, code, controlId);
}

CWnd* WindowRecord::FindControl(int id) const
{
    for (const std::unique_ptr<CWnd>& control : controls)
        if (control->m_hWnd && RecordOf(control->m_hWnd)->controlId == id)
            return control.get();
    return nullptr;
}

QWidget* WindowRecord::WidgetOf(const CWnd* wnd)
{
    return wnd && wnd->m_hWnd ? RecordOf(wnd->m_hWnd)->widget.data() : nullptr;
}

QWidget* MainWindowWidget()
{
    const CWinApp* app = AfxGetApp();
    QWidget* widget = app ? WindowRecord::WidgetOf(app->m_pMainWnd) : nullptr;
    return widget ? widget->window() : nullptr;
}
