/*
 * Keeps no state and works on whichever page is passed in, so both pages can share it; a page that
 * uses the path functions holds that field under IDC_PATH.
 */
#include "PathField.h"

#include "gui/CFileDialog.h"
#include "resource.h"

void BrowseIntoPathField(CWnd& page, LPCTSTR title)
{
    CFileDialog dialog(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    dialog.m_ofn.lpstrTitle = title;
    dialog.DoModal();
    page.SetDlgItemText(IDC_PATH, dialog.GetPathName());
}

void NamePathField(CWnd& page, LPCTSTR name)
{
    if (CWnd* field = page.GetDlgItem(IDC_PATH))
        field->SetAccessibleName(name);
}

void DropIntoPathField(CWnd& page, HDROP drop)
{
    // A result of 0 leaves the field's text as it was.
    CString path;
    if (DragQueryFile(drop, 0, path) > 0)
        page.SetDlgItemText(IDC_PATH, path);
}

void CloseMainWindow(CWnd& page)
{
    if (CWnd* sheet = page.GetParent())
        sheet->SendMessage(WM_CLOSE, 0, 0);
}
