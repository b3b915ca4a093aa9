#pragma once
// Building windows from dialog templates: dialog units, fonts, and the controls of a template.

#include <QFont>
#include <QRect>
#include <QString>

#include "DialogTemplate.h"

class QWidget;
struct WindowRecord;

// The template of ID among the program's resources; null when there is none.
const DialogTemplate* FindDialogTemplate(UINT id);

// The font a template names (or the dialog font when it names none), with the name mapped to a
// face of this system whose metrics match: the layouts were made for those metrics.
QFont DialogFont(const DialogTemplate& dialog);

// Pixels of dialog units: x * baseX / 4 and y * baseY / 8, rounded, where baseX is the average
// width of the font's Latin letters and baseY its height.
struct DialogUnits {
    int baseX;
    int baseY;

    static DialogUnits Of(const QFont& font);
    int ToX(int x) const;
    int ToY(int y) const;
    QRect ToRect(int x, int y, int cx, int cy) const { return {ToX(x), ToY(y), ToX(cx), ToY(cy)}; }
};

// Creates DIALOG's controls in RECORD's widget, in template order, each with a window object
// kept in RECORD.controls, in the template's keyboard order (DialogKeys.h).
void BuildControls(const DialogTemplate& dialog, WindowRecord& record);

// The text of a control, and its replacement. A static control repaints at once.
QString ControlText(const WindowRecord& control);
void SetControlText(WindowRecord& control, const QString& text);

// Radio buttons: whether CONTROL is one, and its state. Clearing works for the selected button of
// an exclusive group too.
bool IsRadioButton(const WindowRecord& control);
bool IsChecked(const WindowRecord& control);
void SetChecked(WindowRecord& control, bool checked);

// PBM_SETPOS: moves a progress bar to POSITION (clamped to 0..100) and repaints what changed, at
// once. Returns the previous position; 0 for a control that is no progress bar.
int SetProgressPosition(WindowRecord& control, int position);

// For measurements: when PLAIN, a progress bar shows its changes with a plain repaint of the
// changed blocks, in place of its shorter way to the screen.
void UsePlainRepaints(bool plain);

// Focuses CONTROL the way dialog navigation does: an edit field gets its whole text selected.
void FocusControl(QWidget& control);
