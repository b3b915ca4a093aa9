#pragma once
// CDialog: a modeless top-level dialog built from a dialog template of the program's resources.

#include "gui/CWnd.h"

class CDialog : public CWnd {
public:
    CDialog() = default;
    ~CDialog() override = default;

    // Creates the window from template TEMPLATE_ID as a window owned by PARENT, or by the
    // application's main window when PARENT is null. With WS_VISIBLE in the template the dialog is
    // on the screen, painted, when Create returns; with DS_CENTER it is centred on the work area of
    // the screen. Returns FALSE when the template does not exist or the window already does.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
};
