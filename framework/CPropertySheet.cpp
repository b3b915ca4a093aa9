// The sheet's pages, its settings and the styles of its window, the same on every backend; the
// window is the backend's.

#include "CPropertySheet.h"

#include "Templates.h"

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

DWORD SheetWindowStyle(DWORD asked, DWORD templateStyle)
{
    return (asked & 0xFFFF0000) | (templateStyle & 0x0000FFFF & ~static_cast<DWORD>(DS_MODALFRAME));
}
