#include "ProgressDlg.h"

#include "resource.h"

CProgressDlg::CProgressDlg()
{
    // Without a parent the main window owns the window. If the window cannot be created, the
    // updates below find no controls and do nothing.
    Create(IDD_PROGRESS);
}

CProgressDlg::~CProgressDlg()
{
    DestroyWindow();
}

void CProgressDlg::SetStatusText(CString text)
{
    SetDlgItemText(IDC_STATUS, text);
}

void CProgressDlg::SetPercent(float percent)
{
    if (CWnd* bar = GetDlgItem(IDC_PROGRESS))
        bar->SendMessage(PBM_SETPOS, static_cast<WPARAM>(static_cast<int>(percent)), 0);
}
