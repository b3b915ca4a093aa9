#pragma once
// CProgressDlg: the "Working..." window of a running operation: a status line and a bar for the
// current piece. It offers nothing to press and cannot be closed by the user; it is on the screen,
// centred on the work area and owned by the main window, from construction to destruction.
//
// An operation runs without the event loop, so both updates are on the screen when they return.

#include "gui/CDialog.h"
#include "OperationHost.h"

class CProgressDlg : public CDialog, public ProgressView {
public:
    // Creates and shows the window, painted, before returning.
    CProgressDlg();
    // Removes the window.
    ~CProgressDlg() override;

    // Replaces the status line's text.
    void SetStatusText(CString text) override;

    // Moves the bar to PERCENT truncated toward zero (12.7 shows 12); the bar is redrawn only
    // when that whole number changes.
    void SetPercent(float percent) override;
};
