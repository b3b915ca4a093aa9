#include "Accessibility.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QMessageBox>

#include <algorithm>
#include <strings.h>

#include "DrawnControls.h"
#include "Platform.h"
#include "TopLevel.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Windows

// A window of the layer: the main window is a frame, an owned window (the progress window) a
// dialog. Qt names both by their captions.
class WindowAccessible final : public QAccessibleWidget {
public:
    explicit WindowAccessible(TopLevelWidget* window)
        : QAccessibleWidget(window, window->parentWidget() ? QAccessible::Dialog : QAccessible::Window)
    {
    }
};

// A message box: an alert named by its caption, whose description is its text, so that a screen
// reader speaks both when the box comes up. Its children (the text, the icon, OK) stay as they are.
class MessageBoxAccessible final : public QAccessibleWidget {
public:
    explicit MessageBoxAccessible(QMessageBox* box) : QAccessibleWidget(box, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text kind) const override
    {
        const auto* box = static_cast<const QMessageBox*>(widget());
        switch (kind) {
        case QAccessible::Name:
            return box->windowTitle();
        case QAccessible::Description:
            return box->text();
        default:
            return QAccessibleWidget::text(kind);
        }
    }
};

// ---------------------------------------------------------------------------------------------
// Controls: their names, and what assistive technology sees of the drawn ones

// NOTE: A control without a text of its own (an edit field, a progress bar) is named after its
// label, the way screen readers of the templates' platform name it: the nearest control with a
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

// A group box is a grouping of the controls drawn inside it, named by its title.
class GroupAccessible final : public QAccessibleWidget {
public:
    explicit GroupAccessible(GroupBoxControl* control) : QAccessibleWidget(control, QAccessible::Grouping) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<const GroupBoxControl*>(widget())->Title();
        return QAccessibleWidget::text(kind);
    }
};

// One factory for the layer's windows and controls.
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
    return nullptr;
}

}  // namespace

void InstallAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(AccessibleFactory);
        return true;
    }();
    (void)installed;
}

void NameAfterLabels(std::span<const DialogItemTemplate> items, std::span<const BuiltControl> built)
{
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

namespace {

qint64 (*g_testClock)() = nullptr;
void (*g_testListener)(QAccessibleEvent*) = nullptr;

qint64 Now()
{
    if (g_testClock)
        return g_testClock();
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

}  // namespace

ChangeNotifier::ChangeNotifier(std::function<void()> send) : m_send(std::move(send))
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { SendWhenDue(); });
}

void ChangeNotifier::Changed()
{
    m_held = true;
    SendWhenDue();
}

void ChangeNotifier::Flush()
{
    m_timer.stop();
    if (m_held)
        Send();
}

bool ChangeNotifier::Listening()
{
    return g_testListener || QAccessible::isActive();
}

void ChangeNotifier::Tell(QAccessibleEvent& event)
{
    if (g_testListener)
        g_testListener(&event);
    else
        QAccessible::updateAccessibility(&event);
}

void ChangeNotifier::SetListenerForTesting(void (*listener)(QAccessibleEvent*))
{
    g_testListener = listener;
}

void ChangeNotifier::SetClockForTesting(qint64 (*now)())
{
    g_testClock = now;
}

void ChangeNotifier::Send()
{
    m_held = false;
    m_sentBefore = true;
    m_lastSent = Now();
    m_send();
}

void ChangeNotifier::SendWhenDue()
{
    if (!m_held)
        return;
    const qint64 waited = Now() - m_lastSent;
    if (!m_sentBefore || waited >= kInterval) {
        m_timer.stop();
        Send();
    } else if (!m_timer.isActive()) {
        m_timer.start(static_cast<int>(kInterval - waited));
    }
}
