#pragma once
// CMainSheet: the main window, "Parvolo Version 4.0", with the Separate and the Unite page.
// Always allocated with new; it deletes itself after its window is destroyed, and nothing else
// deletes it.

#include "gui/CPropertySheet.h"
#include "SeparatePage.h"
#include "UnitePage.h"

class CMainSheet : public CPropertySheet {
public:
    // Creates the window, centred, not yet shown, with the Separate page active.
    CMainSheet();
    // Destroys the Unite page, then the Separate page.
    ~CMainSheet() override;

protected:
    void PostNcDestroy() override;

private:
    CSeparatePage m_separatePage;
    CUnitePage m_unitePage;
};
