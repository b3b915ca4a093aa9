#include "gui/qt/Accessibility.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QWindow>

#include "gui/qt/AccessibleEdit.h"
#include "gui/qt/AccessibleGroups.h"
#include "gui/qt/AccessibleLabels.h"
#include "gui/qt/AtSpiCalls.h"
#include "gui/qt/GroupBoxControl.h"
#include "gui/qt/ProgressControl.h"
#include "gui/qt/StaticControl.h"
#include "gui/qt/TopLevel.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Message boxes (the framework's own windows are below; their groups are in AccessibleGroups.cpp)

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
// Controls (those named after their labels: AccessibleLabels.cpp)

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
        return NewGroupAccessible(group);
    // NOTE: A radio button's interface is made as early as its base class's constructor sets its
    // text, before it is a RadioControl; so every radio button has this one.
    if (auto* radio = qobject_cast<QRadioButton*>(object))
        return NewRadioAccessible(radio);
    if (auto* edit = qobject_cast<QLineEdit*>(object))
        return NewEditAccessible(edit);
    if (object && object->metaObject() == &QWidget::staticMetaObject)
        return NewPageAccessible(static_cast<QWidget*>(object));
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
