#pragma once
// CUnitePage: the "Unite" page. The user picks or types any one piece of a set and starts the
// unite operation. The page keeps no data: its state is its path field.

#include "gui/CPropertyPage.h"

class CUnitePage : public CPropertyPage {
public:
    CUnitePage();
    ~CUnitePage() override = default;

    // Every activation puts "None Selected" in the path field.
    BOOL OnSetActive() override;

protected:
    // Lets the user choose a piece in the open-file dialog; a cancel empties the path field.
    void OnBrowse();
    // The unite operation, run to its end inside the click.
    void OnStart();
    // Closes the main window, which ends the program.
    void OnExit();

    // Files dropped on the page from a file manager: the first one's path goes into the path field.
    void OnDropFiles(HDROP drop);

    DECLARE_MESSAGE_MAP()
};
