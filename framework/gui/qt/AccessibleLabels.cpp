#include "gui/qt/AccessibleLabels.h"

#include <QAccessible>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>
#include <strings.h>

#include "gui/qt/Accessibility.h"
#include "gui/qt/AccessibleGroups.h"
#include "gui/WindowSystem.h"

namespace {

// NOTE: A control without a text of its own (an edit field, a progress bar) is named after its
// label, the way screen readers on Windows name it: the nearest control with a
// text that ends to its left on the same line, or else the nearest one above it. The label is
// kept as a link, so that a bar is named by the status line's text of the moment.
constexpr char kLabelProperty[] = "_parvolo_label";

QWidget* LabelOf(const QWidget& control)
{
    return qobject_cast<QWidget*>(control.property(kLabelProperty).value<QObject*>());
}

bool Overlap(int from1, int length1, int from2, int length2)
{
    return from1 < from2 + length2 && from2 < from1 + length1;
}

// The template item that labels ITEM among ITEMS; null when none does.
const DialogItemTemplate* LabelItem(const DialogItemTemplate& item, std::span<const DialogItemTemplate> items)
{
    const DialogItemTemplate* left = nullptr;
    const DialogItemTemplate* above = nullptr;
    for (const DialogItemTemplate& other : items) {
        const bool labels = other.text && *other.text && (other.style & BS_TYPEMASK) != BS_GROUPBOX &&
                            strcasecmp(other.windowClass, kEditClass) != 0;
        if (&other == &item || !labels)
            continue;
        if (other.x + other.cx <= item.x && Overlap(other.y, other.cy, item.y, item.cy) &&
            (!left || other.x + other.cx > left->x + left->cx))
            left = &other;
        if (other.y + other.cy <= item.y && Overlap(other.x, other.cx, item.x, item.cx) &&
            (!above || other.y + other.cy > above->y + above->cy))
            above = &other;
    }
    return left ? left : above;
}

}  // namespace

QString LabelText(const QWidget& control)
{
    QWidget* label = LabelOf(control);
    QAccessibleInterface* labelInterface = label ? QAccessible::queryAccessibleInterface(label) : nullptr;
    return labelInterface ? labelInterface->text(QAccessible::Name) : QString();
}

void NameAfterLabels(std::span<const DialogItemTemplate> items, std::span<const BuiltControl> built)
{
    GroupRadioButtons(built);
    for (const auto& [item, widget] : built) {
        if (item->text && *item->text && strcasecmp(item->windowClass, kEditClass) != 0)
            continue;  // named by its own text
        const DialogItemTemplate* labelItem = LabelItem(*item, items);
        const auto label = std::find_if(built.begin(), built.end(), [labelItem](const auto& b) { return b.first == labelItem; });
        if (label == built.end())
            continue;
        widget->setProperty(kLabelProperty, QVariant::fromValue(static_cast<QObject*>(label->second)));
        // An edit field's own text is its value; its name is its label's text at creation.
        if (qobject_cast<QLineEdit*>(widget))
            widget->setAccessibleName(QString::fromUtf8(labelItem->text));
    }
}
