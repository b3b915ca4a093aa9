#pragma once
// What assistive technology sees of the groups of a dialog or page: a group box holds the radio
// buttons inside its frame as its children, and the dialog, or page, holds the rest of its
// controls.

#include <QAccessibleWidget>
#include <QList>

#include <span>

#include "gui/qt/Accessibility.h"

class GroupBoxControl;
class QRadioButton;
class QWidget;

// The accessible children of CONTAINER, a dialog or page: its child widgets in their order that
// are members of GROUP (with null, those of no group).
QList<QWidget*> AccessibleChildren(const QWidget& container, const QWidget* group);
// The interface of the child at INDEX of CHILDREN (null past their ends), and the index of CHILD
// among them (-1 when it is none of them).
QAccessibleInterface* InterfaceAt(const QList<QWidget*>& children, int index);
int IndexIn(const QList<QWidget*>& children, const QAccessibleInterface* child);

// A dialog or page that holds groups: its children are those of its controls that belong to no
// group (the group boxes with their members inside them).
template <class Base>
class ContainerAccessible : public Base {
public:
    using Base::Base;

    int childCount() const override { return static_cast<int>(Own().size()); }
    QAccessibleInterface* child(int index) const override { return InterfaceAt(Own(), index); }
    int indexOfChild(const QAccessibleInterface* child) const override { return IndexIn(Own(), child); }

private:
    QList<QWidget*> Own() const { return AccessibleChildren(*this->widget(), nullptr); }
};

// Makes the radio buttons among BUILT whose place lies inside a group box's frame members of
// that group box.
void GroupRadioButtons(std::span<const BuiltControl> built);

// New accessible interfaces, for the framework's factory.
QAccessibleInterface* NewGroupAccessible(GroupBoxControl* control);
QAccessibleInterface* NewPageAccessible(QWidget* page);
QAccessibleInterface* NewRadioAccessible(QRadioButton* button);
