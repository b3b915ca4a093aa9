/*
 * Answers with the number of dropped files, leaving the path alone, or with one file's path and
 * its length.
 */
#include "gui/DropFiles.h"

#include <string>

#include "base/win32/Unicode.h"

UINT DragQueryFile(HDROP drop, UINT index, CString& path)
{
    const UINT count = drop ? ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) : 0;
    if (index == kDragQueryCount)
        return count;
    path = CString();
    if (index >= count)
        return 0;
    // One more for the terminator: 5 characters need room for 6, then shrink to 5.
    std::wstring name(static_cast<std::size_t>(::DragQueryFileW(drop, index, nullptr, 0)) + 1, L'\0');
    name.resize(::DragQueryFileW(drop, index, name.data(), static_cast<UINT>(name.size())));
    path = CString(Utf8FromWide(name));
    return static_cast<UINT>(path.GetLength());
}
