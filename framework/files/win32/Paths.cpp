// How the Windows primitives reach a name: a name in an open folder becomes a full path in the
// "\\?\" form, checked against the folder it was found in, and is opened without following a link
// where one must not be followed. Under Wine the host's spelling of a name is checked as well.

#include "files/NativeFiles.h"

#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "base/win32/Unicode.h"
#include "files/InUse.h"
#include "files/internal/OpenFiles.h"
#include "files/win32/FileNames.h"
#include "files/win32/Handles.h"

namespace files {

using namespace win32;

namespace win32 {

// Whether a folder's path still leads to the folder FOLDER holds: the check made before every
// call that joins the two.
OsError CheckFolder(const OpenFolderRecord& folder)
{
    HANDLE probe = nullptr;
    const OsError opened =
        Open(folder.path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, probe);
    if (opened != 0)
        return IsMissing(opened) ? ErrorFor(Refusal::folderMoved) : opened;
    FileFacts facts;
    const OsError described = DescribeHandle(probe, false, facts);
    ::CloseHandle(probe);
    if (described != 0)
        return described;
    return facts.identity == folder.identity ? 0 : ErrorFor(Refusal::folderMoved);
}

// The Win32 path of NAME in FOLDER (kNoFile: NAME is a path of its own), in the "\\?\" form.
// Refuses a device name before anything is opened.
OsError PathOf(FileHandle folder, const char* name, std::wstring& path)
{
    std::wstring wide;
    if (const OsError error = WideName(name, wide))
        return error;
    if (IsDeviceName(wide))
        return ErrorFor(Refusal::notAFile);
    if (const OsError error = CheckNames(wide, OnWine()))
        return error;
    if (folder == kNoFile) {
        if (const OsError error = SystemPath(wide, path))
            return error;
        return CheckNames(path, false);
    }
    OpenFolderRecord record;
    if (!Records::Instance().FindFolder(Win32Handle(folder), record))
        return ERROR_INVALID_HANDLE;
    std::wstring component;
    if (const OsError error = ComponentName(wide, component))
        return error;
    path = record.path + component;
    return CheckNames(path, false);
}

// ERROR of a call on a name in FOLDER, as the framework tells it: a name that is missing because
// the folder's path no longer leads to the folder open (moved with a folder above it, which Wine
// allows) is no missing file, which a caller may take for the end of what it reads, but a name that
// leads elsewhere now. The check is made only then: while the folder is open, nothing else can make
// its names lead elsewhere (a folder with open files in it cannot be renamed).
OsError InFolder(FileHandle folder, OsError error)
{
    if (folder == kNoFile || !IsMissing(error))
        return error;
    OpenFolderRecord record;
    if (!Records::Instance().FindFolder(Win32Handle(folder), record))
        return error;
    const OsError moved = CheckFolder(record);
    return moved != 0 ? moved : error;
}

// The last component of PATH.
std::wstring_view LastComponent(const std::wstring& path)
{
    const std::size_t separator = path.find_last_of(L"\\/");
    return std::wstring_view(path).substr(separator == path.npos ? 0 : separator + 1);
}

bool SameNameNoCase(std::wstring_view a, std::wstring_view b)
{
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE)
           == CSTR_EQUAL;
}

// Whether the last component of PATH, which exists, is only the short (8.3) alias of a file with
// another, long name: a name that Windows makes up for the file, not the file's own.
bool IsShortAlias(const std::wstring& path)
{
    WIN32_FIND_DATAW found {};
    const HANDLE search = ::FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    ::FindClose(search);
    std::wstring component;
    if (ComponentName(LastComponent(path), component) != 0)
        return false;
    return !SameNameNoCase(component, found.cFileName) && SameNameNoCase(component, found.cAlternateFileName);
}

// Under Wine, which of HostName the file open as HANDLE is, reached through PATH in the folder
// FOLDER. Wine shows a symbolic link of the host to a file as that file (no reparse point), and
// takes a name that is missing for one that differs from it only in case (the host's file systems
// tell case apart); the path of an open file is the one the host resolved (realpath), and so shows
// both. Elsewhere, or where that path cannot be had, same.
HostName HostSpelling(FileHandle folder, const std::wstring& path, HANDLE handle)
{
    OpenFolderRecord record;
    if (!OnWine() || folder == kNoFile || !Records::Instance().FindFolder(Win32Handle(folder), record)
        || record.resolved.empty())
        return HostName::same;
    std::wstring resolved;
    if (PathOfHandle(handle, resolved) != 0)
        return HostName::same;
    const std::wstring_view asked = LastComponent(path);
    if (resolved == record.resolved + std::wstring(asked))
        return HostName::same;
    const std::size_t separator = resolved.find_last_of(L'\\');
    const std::wstring_view found = std::wstring_view(resolved).substr(separator == resolved.npos ? 0 : separator + 1);
    if (std::wstring_view(resolved).substr(0, resolved.size() - found.size()) == record.resolved
        && SameNameNoCase(found, asked))
        return HostName::otherCase;
    // A short (8.3) name that Wine made up leads to the long name: no link, and refused as such
    // where it would be written.
    return IsShortAlias(path) ? HostName::same : HostName::link;
}

// Whether another entry of the folder of PATH differs from its last component only in case: a
// folder of the host under Wine may hold both "data" and "DATA", and a rename onto one may then
// reach the other. (A case-sensitive folder on Windows could too; it is not asked for there.)
bool HasCaseTwin(const std::wstring& path)
{
    const std::wstring_view name = LastComponent(path);
    if (name.empty())
        return false;
    // The pattern matches the name in every case, and little else.
    std::wstring pattern = path;
    pattern.back() = L'?';
    WIN32_FIND_DATAW found {};
    const HANDLE search =
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    int spellings = 0;
    do {
        if (SameNameNoCase(found.cFileName, name))
            ++spellings;
    } while (spellings < 2 && ::FindNextFileW(search, &found));
    ::FindClose(search);
    return spellings >= 2;
}

// Opens PATH for the given ACCESS without sharing, refuses it unless it is a regular file on a
// disk, and refuses a symbolic link or junction (which FILE_FLAG_OPEN_REPARSE_POINT opened itself)
// unless FOLLOW_LINKS.
OsError OpenFile(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags, bool followLinks,
                 HANDLE& handle)
{
    if (!followLinks)
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE opened = nullptr;
    if (const OsError error = Open(path, access, 0, disposition, flags, opened))
        return error;
    FileFacts facts;
    DWORD attributes = 0;
    OsError refused = DescribeHandle(opened, !followLinks, facts, &attributes);
    if (refused == 0 && facts.kind == FileKind::link)
        refused = ErrorFor(Refusal::isLink);
    else if (refused == 0 && facts.kind != FileKind::regular)
        refused = ErrorFor(facts.kind == FileKind::directory ? Refusal::isDirectory : Refusal::notAFile);
    // Windows refuses to open a read-only file for writing; where the system lets it through (Wine
    // run by a Unix superuser, who may write any file), the framework refuses it the same way.
    else if (refused == 0 && (access & GENERIC_WRITE) != 0 && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        refused = ERROR_ACCESS_DENIED;
    if (refused != 0) {
        // A failed primitive changes nothing on disk: what it created is removed again with its
        // handle.
        if (disposition == CREATE_NEW) {
            FILE_DISPOSITION_INFO remove {};
            remove.DeleteFile = TRUE;
            ::SetFileInformationByHandle(opened, FileDispositionInfo, &remove, sizeof remove);
        }
        ::CloseHandle(opened);
        return refused;
    }
    handle = opened;
    return 0;
}

// The path of the open file HANDLE, in the "\\?\" form.
OsError PathOfHandle(HANDLE handle, std::wstring& path)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return LastError();
        if (length < buffer.size()) {
            buffer.resize(length);
            path = buffer;
            return 0;
        }
        buffer.assign(length, L'\0');
    }
}

// Whether the program runs on Wine, which keeps a file's permissions as its Unix mode bits: there
// a security descriptor is only read from them and written into them.
bool OnWine()
{
    static const bool wine = ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

}  // namespace win32

}  // namespace files
