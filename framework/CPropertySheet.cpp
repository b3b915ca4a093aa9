// The sheet's pages and settings, the same on every backend; the window is the backend's.

#include "CPropertySheet.h"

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
