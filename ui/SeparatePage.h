#pragma once
// CSeparatePage: the "Separate" page. The user picks or types the file to cut, chooses the piece
// size and starts the separate operation. The page keeps no data: its state is its controls.

#include "gui/CPropertyPage.h"
#include "Pieces.h"

class CSeparatePage : public CPropertyPage {
public:
    CSeparatePage();
    ~CSeparatePage() override = default;

    // Every activation selects "1.44M" and puts "None Selected" in the path field; the custom
    // size field keeps its text.
    BOOL OnSetActive() override;

    // The custom size rule (CustomSizeFromText) applied to the custom size field's text now.
    PieceSize GetCustomSize();

protected:
    // Lets the user choose the file in the open-file dialog; a cancel empties the path field.
    void OnBrowse();
    // The separate operation, run to its end inside the click.
    void OnStart();
    // Closes the main window, which ends the program.
    void OnExit();
    // "Custom (bytes)" was clicked: the custom size field gets the focus, its text selected.
    void OnCustomSize();
    // The custom size field got the focus: "Custom (bytes)" becomes the size choice.
    void OnCustomBytesFocus();

    // Files dropped on the page from a file manager: the first one's path goes into the path field.
    void OnDropFiles(HDROP drop);

    DECLARE_MESSAGE_MAP()
};
