/*
 * Reports EN_SETFOCUS to the window record after Qt has handled the focus.
 */
#include "gui/qt/EditControl.h"

#include "gui/WindowSystem.h"

void EditControl::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (record)
        record->Notify(EN_SETFOCUS);
}
