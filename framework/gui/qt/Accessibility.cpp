#include "gui/qt/Accessibility.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QMessageBox>
#include <QWindow>
#include <QRadioButton>
#include <QTextBoundaryFinder>
#include <QFontMetrics>
#include <QLineEdit>

#include <algorithm>
#include <strings.h>

#include "gui/qt/AtSpiCalls.h"
#include "gui/qt/GroupBoxControl.h"
#include "gui/qt/ProgressControl.h"
#include "gui/qt/RadioControl.h"
#include "gui/qt/StaticControl.h"
#include "gui/qt/TopLevel.h"
#include "gui/WindowSystem.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Message boxes (the framework's own windows are below, with the groups they hold)

// A message box: an alert named by its caption. Its text is the label inside it, which a screen
// reader speaks with an alert when it comes up; the box has no description, which would say the
// text a second time.
class MessageBoxAccessible final : public QAccessibleWidget {
public:
    explicit MessageBoxAccessible(QMessageBox* box) : QAccessibleWidget(box, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            return widget()->windowTitle();
        case QAccessible::Description:
            return {};
        default:
            return QAccessibleWidget::text(kind);
        }
    }
};

// ---------------------------------------------------------------------------------------------
// Controls: their names, and what assistive technology sees of the drawn ones

// NOTE: A control without a text of its own (an edit field, a progress bar) is named after its
// label, the way screen readers on Windows name it: the nearest control with a
// text that ends to its left on the same line, or else the nearest one above it. The label is
// kept as a link, so that a bar is named by the status line's text of the moment.
constexpr char kLabelProperty[] = "_parvolo_label";

QWidget* LabelOf(const QWidget& control)
{
    return qobject_cast<QWidget*>(control.property(kLabelProperty).value<QObject*>());
}

QString LabelText(const QWidget& control)
{
    QWidget* label = LabelOf(control);
    QAccessibleInterface* labelInterface = label ? QAccessible::queryAccessibleInterface(label) : nullptr;
    return labelInterface ? labelInterface->text(QAccessible::Name) : QString();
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

// What assistive technology sees of the two drawn controls.
class StaticAccessible final : public QAccessibleWidget {
public:
    explicit StaticAccessible(StaticControl* control) : QAccessibleWidget(control, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<const StaticControl*>(widget())->Text();
        return QAccessibleWidget::text(kind);
    }
};

class ProgressAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressAccessible(ProgressControl* control) : QAccessibleWidget(control, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return QString::number(Bar().Position()) + QLatin1Char('%');
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return LabelText(*widget());
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return Bar().Position(); }
    void setCurrentValue(const QVariant&) override {}  // the program alone moves the bar
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    const ProgressControl& Bar() const { return *static_cast<const ProgressControl*>(widget()); }
};

// ---------------------------------------------------------------------------------------------
// Groups

// NOTE: A group box is only drawn beside its radio buttons (Controls.cpp), so for the widgets they
// are siblings. For assistive technology the buttons inside a group box's frame are its children:
// a screen reader then names the group with a button and tells the button's place among them
// ("3 of 5"). The dialog, or page, leaves them out of its own children.
constexpr char kGroupProperty[] = "_parvolo_group";

QWidget* GroupOf(const QObject& control)
{
    return qobject_cast<QWidget*>(control.property(kGroupProperty).value<QObject*>());
}

// The accessible children of CONTAINER, a dialog or page: its child widgets in their order that
// are members of GROUP (with null, those of no group).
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

// Set on a window that AnnounceShownWindow made active for assistive technology.
constexpr char kAnnouncedProperty[] = "_parvolo_announced";
// The window whose activation AnnounceShownWindow is telling, while it tells it.
const QWidget* g_activationTold = nullptr;

// A window of the framework: the main window is a frame, an owned window (the progress window) a
// dialog. Qt names both by their captions.
class WindowAccessible final : public ContainerAccessible<QAccessibleWidget> {
public:
    explicit WindowAccessible(TopLevelWidget* window)
        : ContainerAccessible(window, window->parentWidget() ? QAccessible::Dialog : QAccessible::Window)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = ContainerAccessible::state();
        if (widget()->property(kAnnouncedProperty).toBool() && widget()->isVisible())
            state.active = true;
        return state;
    }

    // NOTE: Qt's AT-SPI bridge (6.4) tells of a window's activation (window:activate and the
    // state change) only for a window whose role is a frame's, and drops it for a dialog; so
    // while the framework tells of a dialog's activation, the dialog counts as a frame.
    QAccessible::Role role() const override
    {
        return widget() == g_activationTold ? QAccessible::Window : ContainerAccessible::role();
    }
};

// ---------------------------------------------------------------------------------------------
// Edit fields

// NOTE: Qt's own interface of a line edit (Qt 6.4) spins for good when asked for the word at the
// end of its text (textAtOffset at the text's length, word boundary), as a screen reader does in
// word-by-word review; so the fields have an interface of the framework's own, whose text items are
// found here. An item is the stretch between two boundaries of its kind (a word and the blank
// after it are two words); a single-line field is one line, one paragraph. At the end of the text
// an item is the last one (a character there is none), so review at the end reads the last word.
struct Item {
    int start;
    int end;
};

QTextBoundaryFinder::BoundaryType FinderType(QAccessible::TextBoundaryType boundary)
{
    switch (boundary) {
    case QAccessible::WordBoundary:
        return QTextBoundaryFinder::Word;
    case QAccessible::SentenceBoundary:
        return QTextBoundaryFinder::Sentence;
    default:
        return QTextBoundaryFinder::Grapheme;
    }
}

// The item of BOUNDARY's kind in TEXT that holds the character at OFFSET (clamped to the text).
Item ItemAt(const QString& text, int offset, QAccessible::TextBoundaryType boundary)
{
    const int length = static_cast<int>(text.size());
    offset = std::clamp(offset, 0, length);
    if (boundary == QAccessible::NoBoundary || boundary == QAccessible::LineBoundary ||
        boundary == QAccessible::ParagraphBoundary || length == 0)
        return {0, length};
    if (offset == length) {
        if (boundary == QAccessible::CharBoundary)
            return {length, length};
        offset = length - 1;
    }
    QTextBoundaryFinder finder(FinderType(boundary), text);
    finder.setPosition(offset + 1);
    // Each step moves by at least one position, within the text: both walks end.
    const qsizetype before = finder.toPreviousBoundary();
    const int start = before < 0 ? 0 : static_cast<int>(before);
    finder.setPosition(start);
    const qsizetype after = finder.toNextBoundary();
    const int end = after < 0 ? length : static_cast<int>(after);
    return {start, std::max(end, start)};
}

QString ItemText(const QString& text, Item item, int* start, int* end)
{
    *start = item.start;
    *end = item.end;
    return text.mid(item.start, item.end - item.start);
}

// The caret's place in EDIT (its own coordinates), which QLineEdit keeps for its subclasses.
struct CaretOf final : QLineEdit {
    static QRect Rect(const QLineEdit& edit) { return (edit.*(&CaretOf::cursorRect))(); }
};

class EditAccessible final : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
    explicit EditAccessible(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText)
    {
        addControllingSignal(QStringLiteral("textChanged(const QString&)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return Text();
        return QAccessibleWidget::text(kind);
    }

    void setText(QAccessible::Text kind, const QString& text) override
    {
        if (kind == QAccessible::Value && !Edit().isReadOnly())
            Edit().setText(text);
        else
            QAccessibleWidget::setText(kind, text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !Edit().isReadOnly();
        state.readOnly = Edit().isReadOnly();
        state.selectableText = true;
        state.passwordEdit = Edit().echoMode() != QLineEdit::Normal;
        return state;
    }

    // The text
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = Text();
        const int from = std::clamp(startOffset, 0, static_cast<int>(all.size()));
        const int to = endOffset < 0 ? static_cast<int>(all.size()) : std::clamp(endOffset, from, static_cast<int>(all.size()));
        return all.mid(from, to - from);
    }
    int characterCount() const override { return static_cast<int>(Text().size()); }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override
    {
        const QString all = Text();
        return ItemText(all, ItemAt(all, offset, boundary), start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override
    {
        const QString all = Text();
        const Item at = ItemAt(all, offset, boundary);
        const int first = std::min(at.start, std::clamp(offset, 0, static_cast<int>(all.size())));
        if (first == 0)
            return ItemText(all, {0, 0}, start, end);
        return ItemText(all, ItemAt(all, first - 1, boundary), start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override
    {
        const QString all = Text();
        const int length = static_cast<int>(all.size());
        const Item at = ItemAt(all, offset, boundary);
        if (at.end >= length || offset >= length)
            return ItemText(all, {length, length}, start, end);
        return ItemText(all, ItemAt(all, at.end, boundary), start, end);
    }

    // The caret and the selection: the field has at most one selection.
    int cursorPosition() const override { return Edit().cursorPosition(); }
    void setCursorPosition(int position) override
    {
        Edit().setCursorPosition(std::clamp(position, 0, characterCount()));
    }
    int selectionCount() const override { return Edit().hasSelectedText() ? 1 : 0; }
    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        if (index == 0 && Edit().hasSelectedText()) {
            *start = Edit().selectionStart();
            *end = *start + Edit().selectionLength();
        }
    }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            Edit().deselect();
    }
    void setSelection(int index, int start, int end) override
    {
        if (index != 0)
            return;
        const int length = characterCount();
        start = std::clamp(start, 0, length);
        end = std::clamp(end, 0, length);
        Edit().setSelection(start, end - start);
    }

    // Places on the screen, in global coordinates.
    QRect characterRect(int offset) const override
    {
        const QString all = Text();
        offset = std::clamp(offset, 0, static_cast<int>(all.size()));
        const QFontMetrics metrics(Edit().font());
        const int caret = Edit().cursorPosition();
        const QRect caretRect = CaretOf::Rect(Edit());
        const int caretX = caretRect.center().x();
        const int x = caretX + metrics.horizontalAdvance(all.left(offset)) - metrics.horizontalAdvance(all.left(caret));
        const int width = offset < all.size() ? metrics.horizontalAdvance(all.mid(offset, 1)) : 0;
        const QRect local(x, caretRect.top(), width, caretRect.height());
        return QRect(Edit().mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = Edit().mapFromGlobal(point);
        return Edit().rect().contains(local) ? Edit().cursorPositionAt(local) : -1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = 0;
        *end = characterCount();
        (void)offset;
        return {};
    }

    // Editing, as typing would leave it.
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override
    {
        if (Edit().isReadOnly())
            return;
        QString all = Edit().text();
        start = std::clamp(start, 0, static_cast<int>(all.size()));
        end = std::clamp(end, start, static_cast<int>(all.size()));
        all.replace(start, end - start, text);
        Edit().setText(all);
    }

private:
    QLineEdit& Edit() const { return *static_cast<QLineEdit*>(widget()); }
    QString Text() const { return Edit().echoMode() == QLineEdit::Normal ? Edit().text() : Edit().displayText(); }
};

// One factory for the framework's windows and controls.
QAccessibleInterface* AccessibleFactory(const QString&, QObject* object)
{
    if (auto* window = dynamic_cast<TopLevelWidget*>(object))
        return new WindowAccessible(window);
    if (auto* box = qobject_cast<QMessageBox*>(object))
        return new MessageBoxAccessible(box);
    if (auto* bar = dynamic_cast<ProgressControl*>(object))
        return new ProgressAccessible(bar);
    if (auto* label = dynamic_cast<StaticControl*>(object))
        return new StaticAccessible(label);
    if (auto* group = dynamic_cast<GroupBoxControl*>(object))
        return new GroupAccessible(group);
    // NOTE: A radio button's interface is made as early as its base class's constructor sets its
    // text, before it is a RadioControl; so every radio button has this one.
    if (auto* radio = qobject_cast<QRadioButton*>(object))
        return new RadioAccessible(radio);
    if (auto* edit = qobject_cast<QLineEdit*>(object))
        return new EditAccessible(edit);
    if (object && object->metaObject() == &QWidget::staticMetaObject)
        return new PageAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

void AnnounceShownWindow(QWidget& window)
{
    if (!ChangeNotifier::Listening() || !window.isVisible() || window.isActiveWindow())
        return;
    window.setProperty(kAnnouncedProperty, true);
    // The toolkit's next activation, of this window or another, tells the truth again.
    QObject::connect(
        qGuiApp, &QGuiApplication::focusWindowChanged, &window,
        [&window] { window.setProperty(kAnnouncedProperty, false); }, Qt::SingleShotConnection);
    QAccessible::State changed;
    changed.active = true;
    QAccessibleStateChangeEvent event(&window, changed);
    g_activationTold = &window;
    ChangeNotifier::Tell(event);
    g_activationTold = nullptr;
}

void InstallAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(AccessibleFactory);
        return true;
    }();
    (void)installed;
    RouteAtSpiCalls();
}

namespace {

bool Inside(const DialogItemTemplate& item, const DialogItemTemplate& frame)
{
    return item.x >= frame.x && item.y >= frame.y && item.x + item.cx <= frame.x + frame.cx &&
           item.y + item.cy <= frame.y + frame.cy;
}

// Makes the radio buttons among BUILT whose place lies inside a group box's frame members of
// that group box.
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

}  // namespace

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
