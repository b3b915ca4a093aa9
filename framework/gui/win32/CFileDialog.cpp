// The system's open-file dialog, with Unicode names.

#include "gui/CFileDialog.h"

#include <string>
#include <vector>

#include "base/win32/Unicode.h"
#include "gui/internal/WindowDispatch.h"

namespace {

// Room for the longest path the system takes.
constexpr std::size_t kPathRoom = 32768;

}  // namespace

// Carries only the title and flags of m_ofn into a wide-character structure; the chosen path comes
// back in m_pathName as UTF-8.
int CFileDialog::DoModal()
{
    CWnd* owner = WindowDispatch::OwnerOrMainWindow(m_parent);
    // The zeros also mean that the dialog starts with no file name filled in.
    std::vector<wchar_t> file(kPathRoom, L'\0');
    const std::wstring title = m_ofn.lpstrTitle ? WideFromUtf8(m_ofn.lpstrTitle) : std::wstring();

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner ? owner->m_hWnd : nullptr;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    // Null, unlike an empty string, gives the system's default title.
    ofn.lpstrTitle = m_ofn.lpstrTitle ? title.c_str() : nullptr;
    ofn.Flags = m_ofn.Flags | OFN_EXPLORER;

    const BOOL chosen = ::GetOpenFileNameW(&ofn);
    // Cancelling and a failed call both clear the path.
    m_pathName = chosen ? CString(Utf8FromWide(file.data())) : CString();
    return chosen ? IDOK : IDCANCEL;
}
