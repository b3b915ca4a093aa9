// The sheet's pages and its settings, the same on every window system; the window is the
// window system's.

#include "gui/CPropertySheet.h"

void CPropertySheet::Construct(LPCTSTR caption, CWnd* parent, UINT selectPage)
{
    m_caption = caption ? caption : "";
    m_parent = parent;
    m_selectPage = selectPage;
}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    m_pages.push_back(page);
}
