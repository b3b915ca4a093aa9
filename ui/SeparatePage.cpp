#include "SeparatePage.h"

#include "PageHost.h"
#include "PathField.h"
#include "Pieces.h"
#include "Separate.h"
#include "resource.h"

namespace {

constexpr char kBrowseTitle[] = "Select A File To Separate";

class SeparatePageHost final : public PageHost<SeparateHost> {
public:
    explicit SeparatePageHost(CSeparatePage& page) : PageHost(page), m_separatePage(page) {}

    int ReadSizeChoice() override { return m_page.GetCheckedRadioButton(kFirstSizeChoice, kLastSizeChoice); }
    int ReadCustomSize() override { return m_separatePage.GetCustomSize(); }

private:
    CSeparatePage& m_separatePage;
};

}  // namespace

BEGIN_MESSAGE_MAP(CSeparatePage, CPropertyPage)
    ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
    ON_BN_CLICKED(IDC_START, OnStart)
    ON_BN_CLICKED(IDC_EXIT, OnExit)
    ON_WM_DROPFILES()
    ON_BN_CLICKED(IDC_SIZE_CUSTOM, OnCustomSize)
    ON_EN_SETFOCUS(IDC_CUSTOM_BYTES, OnCustomBytesFocus)
END_MESSAGE_MAP()

CSeparatePage::CSeparatePage() : CPropertyPage(IDD_SEPARATE) {}

BOOL CSeparatePage::OnSetActive()
{
    CPropertyPage::OnSetActive();
    CheckRadioButton(kFirstSizeChoice, kLastSizeChoice, IDC_SIZE_1440K);
    SetDlgItemText(IDC_PATH, kNoneSelected);
    return TRUE;
}

int CSeparatePage::GetCustomSize()
{
    CString text;
    GetDlgItemText(IDC_CUSTOM_BYTES, text);
    return CustomSizeFromText(text);
}

void CSeparatePage::OnBrowse()
{
    BrowseIntoPathField(*this, kBrowseTitle);
}

void CSeparatePage::OnStart()
{
    SeparatePageHost host(*this);
    SeparateFile(host);
}

void CSeparatePage::OnExit()
{
    CloseMainWindow(*this);
}

void CSeparatePage::OnCustomSize()
{
    if (CWnd* field = GetDlgItem(IDC_CUSTOM_BYTES))
        SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(field->GetSafeHwnd()), TRUE);
}

void CSeparatePage::OnCustomBytesFocus()
{
    CheckRadioButton(kFirstSizeChoice, kLastSizeChoice, IDC_SIZE_CUSTOM);
}

void CSeparatePage::OnDropFiles(HDROP drop)
{
    DropIntoPathField(*this, drop);
}
