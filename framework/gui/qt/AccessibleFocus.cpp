#include "gui/qt/Accessibility.h"

#include <QAccessible>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// The control whose focus TellFocusFirst told, until the toolkit's own word of it comes; and the
// handler of updates that was there before.
QPointer<QObject> g_focusTold;
QAccessible::UpdateHandler g_nextHandler = nullptr;
void DropFocusTold(QAccessibleEvent* event);

// Hands EVENT on as if no handler of ours were there.
// NOTE: Through the toolkit's updateAccessibility again, which applies a table's model change
// before it calls a handler: such a change would be applied twice. The framework has no tables.
void PassOn(QAccessibleEvent* event)
{
    if (g_nextHandler) {
        g_nextHandler(event);
        return;
    }
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&DropFocusTold);
}

void StopDropping()
{
    const QAccessible::UpdateHandler current = QAccessible::installUpdateHandler(g_nextHandler);
    if (current != &DropFocusTold)
        QAccessible::installUpdateHandler(current);  // another came after ours: it stays
    g_focusTold = nullptr;
    g_nextHandler = nullptr;
}

void DropFocusTold(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::Focus && g_focusTold && event->object() == g_focusTold) {
        StopDropping();
        return;
    }
    PassOn(event);
}

}  // namespace

void TellFocusFirst(QWidget& control)
{
    if (!QAccessible::isActive() || g_focusTold)
        return;
    QAccessibleEvent focus(&control, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
    g_focusTold = &control;
    g_nextHandler = QAccessible::installUpdateHandler(&DropFocusTold);
    // NOTE: The toolkit's word comes within the same focus change; should it not come (a focus
    // taken without its word), nothing is dropped after the event loop's next turn.
    QTimer::singleShot(0, [] {
        if (g_focusTold)
            StopDropping();
    });
}
