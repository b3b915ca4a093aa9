/*
 * Each handler sets the default flag first, then lets QPushButton finish the focus change.
 */
#include "gui/qt/PushControl.h"

void PushControl::focusInEvent(QFocusEvent* event)
{
    setDefault(true);
    QPushButton::focusInEvent(event);
}

void PushControl::focusOutEvent(QFocusEvent* event)
{
    setDefault(false);
    QPushButton::focusOutEvent(event);
}
