/*
 * Hands the path field to UniteFiles through a plain PageHost, as this page has no size controls
 * to read. Browsing and dropping only replace the field's text; nothing runs until OnStart.
 */
#include "UnitePage.h"

#include "PageHost.h"
#include "PathField.h"
#include "resource.h"
#include "Unite.h"

namespace {

constexpr char kBrowseTitle[] = "Select Any Piece Of A File To Unite";
constexpr char kPathName[] = "Piece Of A File To Unite";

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
    NamePathField(*this, kPathName);
    return TRUE;
}

void CUnitePage::OnBrowse()
{
    BrowseIntoPathField(*this, kBrowseTitle);
}

void CUnitePage::OnStart()
{
    PageHost<OperationHost> host(*this);
    UniteFiles(host);
}

void CUnitePage::OnExit()
{
    // Must stay the last statement: this page is a member of the sheet, which deletes itself when
    // its window goes.
    CloseMainWindow(*this);
}

void CUnitePage::OnDropFiles(HDROP drop)
{
    DropIntoPathField(*this, drop);
}
