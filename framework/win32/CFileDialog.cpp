// The system's open-file and save-file dialogs, with Unicode names.

#include "CFileDialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Unicode.h"
#include "WindowDispatch.h"

namespace {

// Room for the longest path the system takes.
constexpr std::size_t kPathRoom = 32768;

// "Text (*.txt)|*.txt|All (*.*)|*.*||": the system wants the bars as nulls, ending in two.
std::wstring SystemFilter(const CString& filter)
{
    std::wstring wide = WideFromUtf8(filter.str());
    for (wchar_t& c : wide)
        if (c == L'|')
            c = L'\0';
    // Ends the list even when the filter lacks its closing bars: "A|*.a" becomes A, null, *.a,
    // null, null.
    wide.append(2, L'\0');
    return wide;
}

}  // namespace

int CFileDialog::DoModal()
{
    CWnd* owner = WindowDispatch::OwnerOrMainWindow(m_parent);
    std::vector<wchar_t> file(kPathRoom, L'\0');
    const std::wstring initial = WideFromUtf8(m_fileName.str());
    // copy() writes no terminator: the zeroed buffer supplies it, and the cap of 32767 characters
    // keeps the last element null.
    initial.copy(file.data(), std::min(initial.size(), file.size() - 1));
    // The converted strings stay in locals because ofn holds only pointers into them, which must
    // remain valid until the dialog returns.
    const std::wstring title = m_ofn.lpstrTitle ? WideFromUtf8(m_ofn.lpstrTitle) : std::wstring();
    const std::wstring defExt = WideFromUtf8(m_defExt.str());
    const std::wstring filter = m_filter.IsEmpty() ? std::wstring() : SystemFilter(m_filter);

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner ? owner->m_hWnd : nullptr;
    ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrTitle = m_ofn.lpstrTitle ? title.c_str() : nullptr;
    ofn.lpstrDefExt = defExt.empty() ? nullptr : defExt.c_str();
    ofn.Flags = m_ofn.Flags | OFN_EXPLORER;

    const BOOL chosen = m_openFileDialog ? ::GetOpenFileNameW(&ofn) : ::GetSaveFileNameW(&ofn);
    // The dialog writes the chosen path over the initial name in the same buffer. Cancelling and a
    // failed call both return zero, so either one empties m_pathName and gives IDCANCEL.
    m_pathName = chosen ? CString(Utf8FromWide(file.data())) : CString();
    return chosen ? IDOK : IDCANCEL;
}
