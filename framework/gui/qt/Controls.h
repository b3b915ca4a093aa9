#pragma once
// Building windows from dialog templates: the controls of a template (the control classes of the
// templates' window classes), and the operations of the framework on them.

#include <QString>

#include "gui/DialogTemplate.h"
#include "gui/qt/DialogLayout.h"

class QWidget;
struct WindowRecord;

// Creates DIALOG's controls in RECORD's widget, in template order, each with a window object
// kept in RECORD.controls, in the template's keyboard order (DialogKeys.h).
void BuildControls(const DialogTemplate& dialog, WindowRecord& record);

// The text of a control, and its replacement. A static control repaints at once. While a run lasts,
// the replacement also answers the pending calls of assistive technology (AtSpiCalls.h).
QString ControlText(const WindowRecord& control);
void SetControlText(WindowRecord& control, const QString& text);

// The window class of a template's CONTROL (kButtonClass, kEditClass, ...); "" for another window.
const char* WindowClassOf(const WindowRecord& control);

// Radio buttons: whether CONTROL is one, and its state. Clearing works for the selected button of
// an exclusive group too.
bool IsRadioButton(const WindowRecord& control);
bool IsChecked(const WindowRecord& control);
void SetChecked(WindowRecord& control, bool checked);

// PBM_SETPOS: moves a progress bar to POSITION (clamped to 0..100) and repaints what changed, at
// once, then answers as SetControlText does. Returns the previous position; 0 for a control that is
// no progress bar.
int SetProgressPosition(WindowRecord& control, int position);

// Focuses CONTROL the way dialog navigation does: an edit field gets its whole text selected.
void FocusControl(QWidget& control);
