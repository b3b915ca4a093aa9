#pragma once
// CPropertySheet: a modeless top-level window with one tab per page.
//
// The sheet has none of the standard OK, Cancel, Apply or Help buttons: the window ends just below
// the pages. It is centred on the work area of the screen when created and has a fixed size.
// Ctrl+Tab and Ctrl+Page Down show the next page, Ctrl+Shift+Tab and Ctrl+Page Up the previous
// one. WM_CLOSE, the close box and the window manager's close request destroy the window without
// a question.

#include <vector>

#include "gui/CPropertyPage.h"
#include "gui/CWnd.h"

class CPropertySheet : public CWnd {
public:
    CPropertySheet() = default;
    ~CPropertySheet() override = default;

    // Sets the caption, the parent (none for a top-level window) and the page shown first.
    void Construct(LPCTSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);

    // Adds PAGE as the last tab. The sheet does not own the page.
    void AddPage(CPropertyPage* page);

    // Creates the window modeless. STYLE's upper 16 bits (window styles such as WS_CAPTION,
    // WS_SYSMENU, WS_VISIBLE) and EX_STYLE decide the frame. The page chosen by Construct is
    // created and activated (OnSetActive) before Create returns. Returns FALSE when the window
    // already exists.
    BOOL Create(CWnd* parent, DWORD style, DWORD exStyle);

private:
    // Makes page INDEX the active page, creating its window the first time.
    void ActivatePage(int index);

    CString m_caption;
    CWnd* m_parent = nullptr;
    UINT m_selectPage = 0;
    std::vector<CPropertyPage*> m_pages;
};
