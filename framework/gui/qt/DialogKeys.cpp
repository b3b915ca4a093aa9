#include "gui/qt/DialogKeys.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <vector>

#include "gui/internal/DialogArrows.h"
#include "gui/qt/Controls.h"
#include "gui/qt/WindowRecord.h"
#include "gui/WindowSystem.h"

namespace {

bool CanTakeFocus(const QWidget& widget)
{
    return widget.isVisible() && widget.isEnabled() && widget.focusPolicy() != Qt::NoFocus;
}

// The tab bar of the property sheet that DIALOG is a page of; null for a dialog of its own.
QTabBar* SheetTabsOf(const WindowRecord& dialog)
{
    for (QWidget* above = dialog.widget ? dialog.widget->parentWidget() : nullptr; above; above = above->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(above))
            return tabs->tabBar();
    return nullptr;
}

// The dialog whose keyboard WIDGET is part of: a control's own dialog, or the page that a sheet's
// tab bar shows. Null for anything else.
WindowRecord* DialogOf(QWidget& widget)
{
    if (auto* link = dynamic_cast<RecordLink*>(&widget); link && link->record && link->record->controlClass)
        return link->record->parent;
    auto* bar = qobject_cast<QTabBar*>(&widget);
    auto* tabs = bar ? qobject_cast<QTabWidget*>(bar->parentWidget()) : nullptr;
    auto* sheet = dynamic_cast<RecordLink*>(widget.window());
    if (!tabs || !sheet || !sheet->record)
        return nullptr;
    for (CWnd* page : sheet->record->children)
        if (WindowRecord* record = RecordOf(page->m_hWnd); record && record->widget == tabs->currentWidget())
            return record;
    return nullptr;
}

// A control of a dialog, in template order, and whether it is a Tab stop.
struct Item {
    QWidget* widget;
    DWORD style;
    const char* windowClass;  // "" for the tabs
};

// The keyboard order of DIALOG: a sheet's tabs first (a Tab stop), then the controls.
std::vector<Item> KeyboardOrder(const WindowRecord& dialog, bool withTabs)
{
    std::vector<Item> items;
    if (QTabBar* tabs = withTabs ? SheetTabsOf(dialog) : nullptr)
        items.push_back({tabs, WS_TABSTOP | WS_GROUP, ""});
    for (const auto& control : dialog.controls)
        if (const WindowRecord* record = RecordOf(control->m_hWnd); record && record->widget)
            items.push_back({record->widget, record->style, WindowClassOf(*record)});
    return items;
}

std::size_t IndexOf(const std::vector<Item>& items, const QWidget& widget)
{
    return static_cast<std::size_t>(
        std::find_if(items.begin(), items.end(), [&widget](const Item& item) { return item.widget == &widget; }) -
        items.begin());
}

// Tab and Shift+Tab: the next Tab stop after FROM in keyboard order, round to the start.
void MoveToNextTabStop(QWidget& from, const WindowRecord& dialog, bool forward)
{
    const std::vector<Item> items = KeyboardOrder(dialog, true);
    const std::size_t count = items.size();
    const std::size_t at = IndexOf(items, from);
    if (at == count)
        return;
    for (std::size_t step = 1; step < count; ++step) {
        const Item& item = items[(at + (forward ? step : count - step)) % count];
        if ((item.style & WS_TABSTOP) && CanTakeFocus(*item.widget)) {
            FocusControl(*item.widget);
            return;
        }
    }
}

// An arrow key on a button: the control that the dialogs' one arrow rule (DialogArrows.h) picks.
// An automatic radio button that is reached is checked, as a click would, so that its handler runs.
void MoveInGroup(QWidget& from, const WindowRecord& dialog, bool forward)
{
    const std::vector<Item> items = KeyboardOrder(dialog, false);
    const std::size_t at = IndexOf(items, from);
    if (at == items.size())
        return;
    std::vector<ArrowStop> stops;
    for (const Item& item : items)
        stops.push_back({item.windowClass, item.style, item.widget->isEnabled(), item.widget->isVisible()});
    const std::size_t index = ArrowTarget(stops, at, forward);
    if (index == at)
        return;
    QWidget& target = *items[index].widget;
    auto* radio = dynamic_cast<RecordLink*>(&target);
    if (radio && radio->record && IsRadioButton(*radio->record)) {
        target.setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        auto* button = static_cast<QAbstractButton*>(&target);
        if ((items[index].style & BS_TYPEMASK) == BS_AUTORADIOBUTTON && !button->isChecked())
            button->click();
    } else {
        FocusControl(target);
    }
}

class DialogKeys final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        auto& widget = *static_cast<QWidget*>(watched);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            WindowRecord* dialog = DialogOf(widget);
            if (!dialog)
                return false;
            MoveToNextTabStop(widget, *dialog, key->key() == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier));
            return true;
        }
        const bool arrow = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_Left ||
                           key->key() == Qt::Key_Right;
        // Edit fields and the tabs keep their arrows; buttons take none.
        if (arrow && modifiers == Qt::NoModifier && qobject_cast<QAbstractButton*>(&widget)) {
            WindowRecord* dialog = DialogOf(widget);
            if (!dialog)
                return false;
            MoveInGroup(widget, *dialog, key->key() == Qt::Key_Down || key->key() == Qt::Key_Right);
            return true;
        }
        return false;
    }
};

}  // namespace

void InstallDialogKeys(QWidget& widget)
{
    static QPointer<DialogKeys> keys;
    if (!keys)
        keys = new DialogKeys(QCoreApplication::instance());  // goes with the application
    widget.installEventFilter(keys);
}

QWidget* FirstTabStop(const WindowRecord& dialog)
{
    for (const Item& item : KeyboardOrder(dialog, false))
        if ((item.style & WS_TABSTOP) && item.widget->isEnabled() && item.widget->focusPolicy() != Qt::NoFocus &&
            item.widget->isVisibleTo(dialog.widget))
            return item.widget;
    return nullptr;
}
