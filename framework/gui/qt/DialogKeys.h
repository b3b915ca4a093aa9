#pragma once
// The keyboard of dialogs and property pages, as the window system's dialog manager handles it:
// Tab and Shift+Tab walk the Tab stops in template order (a sheet's tabs first), the arrow keys
// move from a button through the controls of its group and check each automatic radio button
// they reach. (The focused push button is the default button, so Enter presses it: PushControl.h.)

class QWidget;
struct WindowRecord;

// Gives WIDGET, a control of a template or the tab bar of a property sheet, the dialog keys.
void InstallDialogKeys(QWidget& widget);

// The first of DIALOG's Tab stops that can take the focus now; null when there is none.
QWidget* FirstTabStop(const WindowRecord& dialog);
