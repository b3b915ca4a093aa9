#include "UnitePage.h"

#include "CFileDialog.h"
#include "DropFiles.h"
#include "PageHost.h"
#include "Unite.h"
#include "resource.h"

namespace {

constexpr char kNoneSelected[] = "None Selected";
constexpr char kBrowseTitle[] = "Select Any Piece Of A File To Unite";

}  // namespace

BEGIN_MESSAGE_MAP(CUnitePage, CPropertyPage)
    ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
    ON_BN_CLICKED(IDC_START, OnStart)
    ON_BN_CLICKED(IDC_EXIT, OnExit)
    ON_WM_DROPFILES()
END_MESSAGE_MAP()

CUnitePage::CUnitePage() : CPropertyPage(IDD_UNITE) {}

BOOL CUnitePage::OnSetActive()
{
    CPropertyPage::OnSetActive();
    SetDlgItemText(IDC_PATH, kNoneSelected);
    return TRUE;
}

void CUnitePage::OnBrowse()
{
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr);
    dialog.m_ofn.lpstrTitle = kBrowseTitle;
    dialog.DoModal();  // a cancel leaves the path empty, and the field with it
    SetDlgItemText(IDC_PATH, dialog.GetPathName());
}

void CUnitePage::OnStart()
{
    PageHost<OperationHost> host(*this);
    UniteFiles(host);
}

void CUnitePage::OnExit()
{
    // NOTE: When this returns, the main window and this page are gone.
    if (CWnd* sheet = GetParent())
        sheet->SendMessage(WM_CLOSE, 0, 0);
}

void CUnitePage::OnDropFiles(HDROP drop)
{
    CString path;
    if (DragQueryFile(drop, 0, path) > 0)
        SetDlgItemText(IDC_PATH, path);
}
