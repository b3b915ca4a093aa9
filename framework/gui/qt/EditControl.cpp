#include "gui/qt/EditControl.h"

#include <QDropEvent>

#include "gui/WindowSystem.h"
#include "gui/qt/Accessibility.h"

void EditControl::focusInEvent(QFocusEvent* event)
{
    // The focus is told before the selection of the text, the caret's move and what the dialog
    // does on EN_SETFOCUS (the custom size field checks its radio button), so that a screen reader
    // says the field and then what changed.
    TellFocusFirst(*this);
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
