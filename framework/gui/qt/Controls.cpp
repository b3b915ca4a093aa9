/*
 * Turns the items of a dialog template into Qt widgets and gives the framework one way to read and
 * change them. A table row per kind of control holds its create and text functions; BuildControls
 * picks the row and stores it in the control's record, and the later calls go through that record.
 * Changes of text and progress also serve waiting accessibility calls and exposures, since they
 * may come from an operation that runs without the event loop.
 */
#include "gui/qt/Controls.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <memory>
#include <strings.h>
#include <vector>

#include "gui/qt/Accessibility.h"
#include "gui/qt/AtSpiCalls.h"
#include "gui/qt/DialogKeys.h"
#include "gui/qt/EditControl.h"
#include "gui/qt/GroupBoxControl.h"
#include "gui/qt/ProgressControl.h"
#include "gui/qt/PushControl.h"
#include "gui/qt/RadioControl.h"
#include "gui/qt/StaticControl.h"
#include "gui/qt/WindowRecord.h"
#include "gui/qt/X11Exposures.h"
#include "gui/WindowSystem.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The control classes of templates

template <class Button>
QWidget* CreateButton(const DialogItemTemplate& item, QWidget& parent)
{
    auto* button = new Button(QString::fromUtf8(item.text), &parent);
    // The record is looked up at the click, not captured: BuildControls links it only after the
    // button is made, and a click without a record is dropped.
    QObject::connect(button, &QAbstractButton::clicked, button, [button] {
        if (button->record)
            button->record->Notify(BN_CLICKED);
    });
    return button;
}

QWidget* CreatePushButton(const DialogItemTemplate& item, QWidget& parent)
{
    auto* button = static_cast<QPushButton*>(CreateButton<PushControl>(item, parent));
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QWidget* CreateGroupBox(const DialogItemTemplate& item, QWidget& parent)
{
    // NOTE: A group box is only a frame beside its buttons, not their parent: the radio buttons of
    // a dialog stay siblings and exclude each other.
    return new GroupBoxControl(QString::fromUtf8(item.text), &parent);
}

QWidget* CreateEdit(const DialogItemTemplate& item, QWidget& parent)
{
    auto* edit = new EditControl(QString::fromUtf8(item.text), &parent);
    edit->setFrame(item.style & WS_BORDER);
    return edit;
}

QWidget* CreateStatic(const DialogItemTemplate& item, QWidget& parent)
{
    return new StaticControl(QString::fromUtf8(item.text), &parent);
}

QWidget* CreateProgress(const DialogItemTemplate& item, QWidget& parent)
{
    return new ProgressControl(item.style & WS_BORDER, &parent);
}

QString ButtonText(const QWidget& w) { return static_cast<const QAbstractButton&>(w).text(); }
void SetButtonText(QWidget& w, const QString& text) { static_cast<QAbstractButton&>(w).setText(text); }
QString GroupText(const QWidget& w) { return static_cast<const GroupBoxControl&>(w).Title(); }
void SetGroupText(QWidget& w, const QString& text) { static_cast<GroupBoxControl&>(w).SetTitle(text); }
QString EditText(const QWidget& w) { return static_cast<const QLineEdit&>(w).text(); }
void SetEditText(QWidget& w, const QString& text) { static_cast<QLineEdit&>(w).setText(text); }
QString StaticText(const QWidget& w) { return static_cast<const StaticControl&>(w).Text(); }
void SetStaticText(QWidget& w, const QString& text) { static_cast<StaticControl&>(w).SetText(text); }
QString NoText(const QWidget&) { return {}; }
void SetNoText(QWidget&, const QString&) {}

constexpr DWORD kAnyStyle = ~DWORD{0};

}  // namespace

// One kind of control. The text functions cast the widget without a check, so they may only be
// given a widget that the create function of the same row made.
struct ControlClass {
    const char* windowClass;
    DWORD buttonType;  // style & BS_TYPEMASK for buttons; kAnyStyle for the other classes
    bool focusable;
    QWidget* (*create)(const DialogItemTemplate& item, QWidget& parent);
    QString (*text)(const QWidget& widget);
    void (*setText)(QWidget& widget, const QString& text);
};

namespace {

constexpr ControlClass kControlClasses[] = {
    {kButtonClass, BS_PUSHBUTTON, true, CreatePushButton, ButtonText, SetButtonText},
    {kButtonClass, BS_AUTORADIOBUTTON, true, CreateButton<RadioControl>, ButtonText, SetButtonText},
    {kButtonClass, BS_GROUPBOX, false, CreateGroupBox, GroupText, SetGroupText},
    {kEditClass, kAnyStyle, true, CreateEdit, EditText, SetEditText},
    {kStaticClass, kAnyStyle, false, CreateStatic, StaticText, SetStaticText},
    {kProgressClass, kAnyStyle, false, CreateProgress, NoText, SetNoText},
};

// The first row that fits wins. A button of type BS_GROUPBOX passes the first two rows by its type
// and takes the third; an edit matches by class name alone. A button type without a row gives
// null.
const ControlClass* ClassOf(const DialogItemTemplate& item)
{
    for (const ControlClass& row : kControlClasses) {
        // Window class names are not case sensitive.
        if (strcasecmp(row.windowClass, item.windowClass) != 0)
            continue;
        if (row.buttonType == kAnyStyle || row.buttonType == (item.style & BS_TYPEMASK))
            return &row;
    }
    return nullptr;
}

}  // namespace

// Expects the parent's font to be set already, as all positions are scaled by it. Items are
// handled in template order, which also becomes the focus order, and an item of unknown class is
// left out without failing the rest.
void BuildControls(const DialogTemplate& dialog, WindowRecord& record)
{
    InstallAccessibility();
    QWidget& parent = *record.widget;
    const DialogUnits units = DialogUnits::Of(parent.font());
    QWidget* previousFocusable = nullptr;
    std::vector<BuiltControl> built;
    for (const DialogItemTemplate& item : dialog.items) {
        const ControlClass* controlClass = ClassOf(item);
        if (!controlClass)
            continue;
        QWidget* widget = controlClass->create(item, parent);
        built.emplace_back(&item, widget);
        widget->setGeometry(units.ToRect(item.x, item.y, item.cx, item.cy));
        // A focusable control without WS_TABSTOP can still be clicked into, but Tab passes it by.
        if (!controlClass->focusable)
            widget->setFocusPolicy(Qt::NoFocus);
        else
            widget->setFocusPolicy((item.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        widget->setEnabled(!(item.style & WS_DISABLED));
        // Set for both cases: a control hidden here stays hidden when its parent is shown, and a
        // visible one appears with it.
        widget->setVisible(item.style & WS_VISIBLE);
        // Qt's focus chain in template order too, for the moves Qt makes by itself.
        if (controlClass->focusable) {
            // Each focusable control is chained to the one before it. For an edit, a label and a
            // button, the one call made is (edit, button).
            if (previousFocusable)
                QWidget::setTabOrder(previousFocusable, widget);
            previousFocusable = widget;
        }

        auto control = std::make_unique<CWnd>();
        auto* controlRecord = new WindowRecord(*control, *widget, &record, item.style);
        controlRecord->controlId = item.id;
        controlRecord->controlClass = controlClass;
        control->m_hWnd = controlRecord;
        if (auto* link = dynamic_cast<RecordLink*>(widget))
            link->record = controlRecord;
        if (auto* radio = dynamic_cast<RadioControl*>(widget))
            radio->ApplyTabStop();
        if (controlClass->focusable)
            InstallDialogKeys(*widget);
        // Moving the pointer leaves the CWnd at its address, so the reference given to its record
        // above stays good.
        record.controls.push_back(std::move(control));
    }

    // Done after the loop, when the widgets of all the items exist.
    NameAfterLabels(dialog.items, built);
}

// Gives an empty text once the widget is gone. The record must have its controlClass, as those
// from BuildControls do.
QString ControlText(const WindowRecord& control)
{
    return control.widget ? control.controlClass->text(*control.widget) : QString();
}

void SetControlText(WindowRecord& control, const QString& text)
{
    if (control.widget)
        control.controlClass->setText(*control.widget, text);
    // Both calls are made even if the widget is gone, so a run that keeps updating still answers
    // what waits.
    AnswerPendingAtSpiCalls();
    RepaintPendingExposures();
}

bool IsRadioButton(const WindowRecord& control)
{
    return qobject_cast<QRadioButton*>(control.widget.data()) != nullptr;
}

bool IsChecked(const WindowRecord& control)
{
    const auto* radio = qobject_cast<QRadioButton*>(control.widget.data());
    return radio && radio->isChecked();
}

// Setting a button leaves it to Qt to clear the others of its group. Clearing one selects no
// other, so the group may end with none selected.
void SetChecked(WindowRecord& control, bool checked)
{
    auto* radio = qobject_cast<QRadioButton*>(control.widget.data());
    if (!radio || radio->isChecked() == checked)
        return;
    if (checked) {
        radio->setChecked(true);
        return;
    }
    // NOTE: An exclusive group refuses to clear its selected button; the framework can clear it.
    const bool exclusive = radio->autoExclusive();
    // With the group exclusive, setChecked(false) on the selected button would leave it selected.
    // Exclusion is therefore off for that one call and then put back as it was.
    radio->setAutoExclusive(false);
    radio->setChecked(checked);
    radio->setAutoExclusive(exclusive);
}

// Returns the position before the change, or 0 if the control is no progress bar or its widget is
// gone.
int SetProgressPosition(WindowRecord& control, int position)
{
    // A progress control's widget is the ProgressControl its class made (a look-up of the class
    // in place of a dynamic_cast, at every update of the bar).
    auto* bar = control.controlClass && control.controlClass->create == CreateProgress
                    ? static_cast<ProgressControl*>(control.widget.data())
                    : nullptr;
    const int previous = bar ? bar->SetPosition(position) : 0;
    AnswerPendingAtSpiCalls();
    RepaintPendingExposures();
    return previous;
}

// A record without a control class gives an empty string, not null, so the result can be compared
// directly.
const char* WindowClassOf(const WindowRecord& control)
{
    return control.controlClass ? control.controlClass->windowClass : "";
}

void FocusControl(QWidget& control)
{
    control.setFocus(Qt::TabFocusReason);
    // Selected explicitly, so the whole text is also marked when the edit already had the focus
    // and setFocus changes nothing.
    if (auto* edit = qobject_cast<QLineEdit*>(&control))
        edit->selectAll();
}
