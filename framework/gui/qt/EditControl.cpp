#include "gui/qt/EditControl.h"

#include <QDropEvent>

#include "gui/WindowSystem.h"

void EditControl::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (record)
        record->Notify(EN_SETFOCUS);
}

void EditControl::dropEvent(QDropEvent* event)
{
    QLineEdit::dropEvent(event);
    if (!event->isAccepted() || hasFocus())
        return;
    // NOTE: A field of a window that is not active would take the focus only once the window is:
    // the drop, like a click, makes it the active window.
    window()->activateWindow();
    setFocus(Qt::MouseFocusReason);
}
