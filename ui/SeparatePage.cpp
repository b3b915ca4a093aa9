/*
 * Turns the page's controls into input for SeparateFile. OnStart wraps the page in a
 * SeparatePageHost, through which the operation can read the path, size choice and custom size and
 * show messages and progress. The custom radio button and its field are tied both ways: clicking
 * the button focuses the field, and focusing the field checks the button.
 */
#include "SeparatePage.h"

#include "PageHost.h"
#include "PathField.h"
#include "Pieces.h"
#include "resource.h"
#include "Separate.h"

namespace {

constexpr char kBrowseTitle[] = "Select A File To Separate";
constexpr char kPathName[] = "File To Separate";

// The radio buttons of the size choices. Their identifiers run from the first to the last, with
// no other radio button between them.
struct SizeButton {
    int id;
    SizeChoice choice;
};

// Looked up by identifier, so row order is free. A new size needs a row here and an identifier
// within the first-to-last range; without the row its button would read as SizeChoice::none.
constexpr SizeButton kSizeButtons[] = {
    {IDC_SIZE_720K, SizeChoice::floppy720K},
    {IDC_SIZE_1200K, SizeChoice::floppy1200K},
    {IDC_SIZE_1440K, SizeChoice::floppy1440K},
    {IDC_SIZE_ZIP, SizeChoice::zip100M},
    {IDC_SIZE_CUSTOM, SizeChoice::custom},
};

constexpr int kFirstSizeButton = IDC_SIZE_720K;
constexpr int kLastSizeButton = IDC_SIZE_CUSTOM;

// The choice of the size button ID; SizeChoice::none for 0 (no button selected).
SizeChoice ChoiceOfButton(int id)
{
    for (const SizeButton& button : kSizeButtons)
        if (button.id == id)
            return button.choice;
    return SizeChoice::none;
}

class SeparatePageHost final : public PageHost<SeparateHost> {
public:
    explicit SeparatePageHost(CSeparatePage& page) : PageHost(page), m_separatePage(page) {}

    SizeChoice ReadSizeChoice() override
    {
        // With IDC_SIZE_ZIP checked, the call returns that identifier and the table turns it into
        // zip100M.
        return ChoiceOfButton(m_page.GetCheckedRadioButton(kFirstSizeButton, kLastSizeButton));
    }
    PieceSize ReadCustomSize() override { return m_separatePage.GetCustomSize(); }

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
    CheckRadioButton(kFirstSizeButton, kLastSizeButton, IDC_SIZE_1440K);
    SetDlgItemText(IDC_PATH, kNoneSelected);
    NamePathField(*this, kPathName);
    return TRUE;
}

PieceSize CSeparatePage::GetCustomSize()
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
    // WM_NEXTDLGCTL with TRUE takes a window handle and moves the focus through the dialog
    // manager, which also selects the text and keeps the default button right; a bare SetFocus
    // would not.
    if (CWnd* field = GetDlgItem(IDC_CUSTOM_BYTES))
        SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(field->GetSafeHwnd()), TRUE);
}

void CSeparatePage::OnCustomBytesFocus()
{
    // Reached by Tab or mouse as well as from OnCustomSize. CheckRadioButton sends no BN_CLICKED,
    // so the two handlers do not set each other off endlessly.
    CheckRadioButton(kFirstSizeButton, kLastSizeButton, IDC_SIZE_CUSTOM);
}

void CSeparatePage::OnDropFiles(HDROP drop)
{
    DropIntoPathField(*this, drop);
}
