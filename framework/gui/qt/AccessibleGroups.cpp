#include "gui/qt/AccessibleGroups.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QRadioButton>

#include "gui/qt/GroupBoxControl.h"
#include "gui/qt/RadioControl.h"

namespace {

// NOTE: A group box is only drawn beside its radio buttons (Controls.cpp), so for the widgets they
// are siblings. For assistive technology the buttons inside a group box's frame are its children:
// a screen reader then names the group with a button and tells the button's place among them
// ("3 of 5"). The dialog, or page, leaves them out of its own children.
constexpr char kGroupProperty[] = "_parvolo_group";

QWidget* GroupOf(const QObject& control)
{
    return qobject_cast<QWidget*>(control.property(kGroupProperty).value<QObject*>());
}

// A group box is a grouping of the radio buttons inside its frame, named by its title.
class GroupAccessible final : public QAccessibleWidget {
public:
    explicit GroupAccessible(GroupBoxControl* control) : QAccessibleWidget(control, QAccessible::Grouping) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<const GroupBoxControl*>(widget())->Title();
        return QAccessibleWidget::text(kind);
    }

    int childCount() const override { return static_cast<int>(Members().size()); }
    QAccessibleInterface* child(int index) const override { return InterfaceAt(Members(), index); }
    int indexOfChild(const QAccessibleInterface* child) const override { return IndexIn(Members(), child); }

private:
    QList<QWidget*> Members() const
    {
        return widget()->parentWidget() ? AccessibleChildren(*widget()->parentWidget(), widget()) : QList<QWidget*>();
    }
};

// A plain widget, as a page is.
class PageAccessible final : public ContainerAccessible<QAccessibleWidget> {
public:
    explicit PageAccessible(QWidget* page) : ContainerAccessible(page, QAccessible::Client) {}
};

// A radio button: the child of its group box where it has one. What it tells is Qt's own for a
// radio button: its text, whether it is checked, and the press that checks it.
class RadioAccessible final : public QAccessibleWidget {
public:
    explicit RadioAccessible(QRadioButton* button) : QAccessibleWidget(button, QAccessible::RadioButton)
    {
        addControllingSignal(QStringLiteral("toggled(bool)"));
    }

    QAccessibleInterface* parent() const override
    {
        QWidget* group = GroupOf(*widget());
        return group ? QAccessible::queryAccessibleInterface(group) : QAccessibleWidget::parent();
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return Button().text();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = Button().isChecked();
        return state;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && widget()->isEnabled())
            Button().click();
    }

private:
    QRadioButton& Button() const { return *static_cast<QRadioButton*>(widget()); }
};

bool Inside(const DialogItemTemplate& item, const DialogItemTemplate& frame)
{
    return item.x >= frame.x && item.y >= frame.y && item.x + item.cx <= frame.x + frame.cx &&
           item.y + item.cy <= frame.y + frame.cy;
}

}  // namespace

QList<QWidget*> AccessibleChildren(const QWidget& container, const QWidget* group)
{
    QList<QWidget*> list;
    for (QObject* object : container.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || GroupOf(*child) != group)
            continue;
        list.append(child);
    }
    return list;
}

QAccessibleInterface* InterfaceAt(const QList<QWidget*>& children, int index)
{
    return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children[index]) : nullptr;
}

int IndexIn(const QList<QWidget*>& children, const QAccessibleInterface* child)
{
    return child ? static_cast<int>(children.indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
}

void GroupRadioButtons(std::span<const BuiltControl> built)
{
    for (const auto& [frameItem, frame] : built) {
        if (!dynamic_cast<GroupBoxControl*>(frame))
            continue;
        for (const auto& [item, widget] : built) {
            if (!dynamic_cast<RadioControl*>(widget) || !Inside(*item, *frameItem) || GroupOf(*widget))
                continue;
            widget->setProperty(kGroupProperty, QVariant::fromValue(static_cast<QObject*>(frame)));
            // Assistive technology may have been told of the button as the dialog's child.
            if (QAccessible::isActive()) {
                QAccessibleEvent moved(widget, QAccessible::ParentChanged);
                QAccessible::updateAccessibility(&moved);
            }
        }
    }
}

QAccessibleInterface* NewGroupAccessible(GroupBoxControl* control)
{
    return new GroupAccessible(control);
}

QAccessibleInterface* NewPageAccessible(QWidget* page)
{
    return new PageAccessible(page);
}

QAccessibleInterface* NewRadioAccessible(QRadioButton* button)
{
    return new RadioAccessible(button);
}
