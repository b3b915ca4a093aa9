#pragma once
// CParvoloApp: the application. The program's one object of it is theApp (TheApp.cpp).

#include "gui/CWinApp.h"

class CParvoloApp : public CWinApp {
public:
    CParvoloApp() = default;
    ~CParvoloApp() override = default;

    // Creates the main window, shows it with the show command of the start and paints it.
    // Reads no command line and no settings. Returns TRUE, so the event loop runs.
    BOOL InitInstance() override;
};
