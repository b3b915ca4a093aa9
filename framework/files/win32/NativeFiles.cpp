// The file primitives on Windows. The names they take are checked by FileNames.cpp, and their
// errors are told by Errors.cpp.
//
// Every name is UTF-8 in the framework and goes to the W functions as UTF-16, as a full path in the
// "\\?\" form, so that no path fails for its length where a shorter one would work. Every open of
// a file shares nothing (share mode 0): while the program has a file open no other program can open
// it, and while another program has it open the open fails with ERROR_SHARING_VIOLATION, before
// anything is changed. Names of devices (CON, NUL, COM1, pipes, ...) are refused before anything
// is opened, and what is opened is checked again: only files on a disk are kept open. A name is
// opened with FILE_FLAG_OPEN_REPARSE_POINT wherever a link must not be followed, so that a
// symbolic link or a junction is the object opened, never its target, and is then refused.
//
// Win32 has no calls relative to an open folder. A folder that OpenFolder opened is open
// without FILE_SHARE_DELETE, so that nobody can rename or move it while a run works in it (Windows
// refuses that anyway for a folder with open files in it; Wine would allow it, and then lose track
// of the files' names), and every call that takes it joins its path with the name. A name found
// missing there is checked once more: when the path no longer leads to the folder open (Wine lets
// a folder above it be renamed), the name is not missing but leads elsewhere.
//
// A temporary is marked for deletion as soon as it is made (FileDispositionInfo), so that it is
// removed with its handle however the process ends, and nobody can open it, not even between its
// close and its rename: the rename is made through its own handle, while it is open, and only then
// is it closed. What the new file takes over from the one it replaces (hidden and system
// attributes, the mark of the web) is given to it there, just before the rename, since a file
// marked for deletion cannot be opened, not even for one of its streams.

#include "files/NativeFiles.h"

#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/win32/Unicode.h"
#include "files/InUse.h"
#include "files/internal/OpenFiles.h"
#include "files/win32/FileNames.h"

namespace files {

namespace {

HANDLE Win32Handle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

FileHandle LayerHandle(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

OsError LastError()
{
    const DWORD error = ::GetLastError();
    // A failed call always has a reason; never report a failure as 0, which means success.
    return error != 0 ? static_cast<OsError>(error) : static_cast<OsError>(ERROR_GEN_FAILURE);
}

OsError Result(BOOL succeeded) { return succeeded ? 0 : LastError(); }

bool OnWine();
OsError PathOfHandle(HANDLE handle, std::wstring& path);

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The attributes that a new file takes over from the file it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// The stream in which Windows keeps where a downloaded file came from (the mark of the web).
constexpr wchar_t kZoneStream[] = L":Zone.Identifier";

// A mark of the web is a few lines of text; anything longer is not one.
constexpr DWORD kLongestZoneStream = 64 * 1024;

// A folder that OpenFolder opened: its path in the "\\?\" form, ending in '\', and which folder
// it is.
struct OpenFolderRecord {
    std::wstring path;
    FileIdentity identity;
    // Under Wine: the folder's path as the host resolved it (see HostSpelling), ending in '\\'.
    std::wstring resolved;
};

// A temporary that CreateTemporary made and Commit has not committed yet: its path, and what
// Commit gives it just before its rename.
struct TemporaryRecord {
    std::wstring path;
    DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
    bool hasZone = false;
    std::string zone;
};

// The open folders and temporaries of this process, by handle. Entries go with their handle's
// Close.
class Records {
public:
    static Records& Instance()
    {
        static Records records;
        return records;
    }

    void AddFolder(HANDLE handle, OpenFolderRecord record)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_folders[handle] = std::move(record);
    }
    bool FindFolder(HANDLE handle, OpenFolderRecord& record)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_folders.find(handle);
        if (found == m_folders.end())
            return false;
        record = found->second;
        return true;
    }

    void AddTemporary(HANDLE handle, TemporaryRecord record)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_temporaries[handle] = std::move(record);
    }
    bool FindTemporary(HANDLE handle, TemporaryRecord& record)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_temporaries.find(handle);
        if (found == m_temporaries.end())
            return false;
        record = found->second;
        return true;
    }
    void UpdateTemporary(HANDLE handle, const TemporaryRecord& record)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_temporaries.find(handle);
        if (found != m_temporaries.end())
            found->second = record;
    }
    // The open temporary whose path is PATH, or nullptr.
    HANDLE TemporaryAt(const std::wstring& path)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [handle, record] : m_temporaries) {
            if (record.path == path)
                return handle;
        }
        return nullptr;
    }

    void Forget(HANDLE handle)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_folders.erase(handle);
        m_temporaries.erase(handle);
    }

private:
    std::mutex m_mutex;
    std::map<HANDLE, OpenFolderRecord> m_folders;
    std::map<HANDLE, TemporaryRecord> m_temporaries;
};

OsError Open(const std::wstring& name, DWORD access, DWORD share, DWORD disposition, DWORD flags, HANDLE& handle)
{
    const HANDLE opened = ::CreateFileW(name.c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return LastError();
    handle = opened;
    return 0;
}

FileKind KindOf(DWORD attributes, bool reparseIsLink)
{
    if (reparseIsLink && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return FileKind::link;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return FileKind::directory;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0)
        return FileKind::other;
    return FileKind::regular;
}

std::uint64_t Stamp(const FILETIME& time)
{
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// What the open HANDLE is. REPARSE_IS_LINK: a reparse point is described as a link (the handle
// was opened with FILE_FLAG_OPEN_REPARSE_POINT, so it is the link itself). ATTRIBUTES, when given,
// receives the file's attributes (0 for anything but a disk file).
OsError DescribeHandle(HANDLE handle, bool reparseIsLink, FileFacts& facts, DWORD* attributes = nullptr)
{
    ::SetLastError(0);
    const DWORD type = ::GetFileType(handle);
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != 0)
        return LastError();
    BY_HANDLE_FILE_INFORMATION information {};
    if (type == FILE_TYPE_DISK && !::GetFileInformationByHandle(handle, &information))
        return LastError();
    facts = FileFacts {};
    if (attributes)
        *attributes = type == FILE_TYPE_DISK ? information.dwFileAttributes : 0;
    if (type != FILE_TYPE_DISK)
        return 0;  // a console, a pipe, a device: other, without an identity
    facts.kind = KindOf(information.dwFileAttributes, reparseIsLink);
    facts.identity = {information.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
    facts.length = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    facts.modified = Stamp(information.ftLastWriteTime);
    // The change time moves with every change of the file's state too (attributes, a rename);
    // where the file system keeps none, the last write stands for it.
    FILE_BASIC_INFO basic {};
    facts.changed = ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
                        ? static_cast<std::uint64_t>(basic.ChangeTime.QuadPart)
                        : facts.modified;
    return 0;
}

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

// What the name of an open file in a folder is on the host's file system under Wine.
enum class HostName {
    same,       // the entry of that very spelling, no link
    link,       // a symbolic link of the host, which Wine followed
    otherCase,  // an entry that differs from the name only in case, which Wine took for it
};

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

OsError MarkForDeletion(HANDLE handle, bool deleted)
{
    FILE_DISPOSITION_INFO disposition {};
    disposition.DeleteFile = deleted ? TRUE : FALSE;
    return Result(::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition));
}

// Gives the file open as HANDLE (with DELETE access) the full path TO in the same folder, through
// the handle, never replacing anything: fails with ERROR_ALREADY_EXISTS when something has that
// name. A rename that another program's open holds up is tried again for a while.
OsError RenameThrough(HANDLE handle, const std::wstring& to)
{
    const std::size_t bytes = to.size() * sizeof(wchar_t);
    std::string buffer(sizeof(FILE_RENAME_INFO) + bytes, '\0');
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;  // Wine takes no folder handle here: a full path
    rename->FileNameLength = static_cast<DWORD>(bytes);
    std::memcpy(rename->FileName, to.data(), bytes);
    return RetryWhileInUse(
        [&] {
            return Result(
                ::SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())));
        },
        [](OsError error) { return IsInUse(error); });
}

// What a failed rename onto a name means to the framework: a name that something else took.
OsError CommitError(OsError error) { return IsAlreadyThere(error) ? ErrorFor(Refusal::nameTaken) : error; }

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

// Whether the volume of the open file HANDLE keeps named streams (NTFS does; FAT and Wine do not:
// there "name:stream" would be a file of that name beside it).
bool KeepsStreams(HANDLE handle)
{
    DWORD flags = 0;
    return ::GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)
           && (flags & FILE_NAMED_STREAMS) != 0;
}

// The mark of the web of the open file HANDLE, when it has one.
OsError ReadZoneStream(HANDLE handle, bool& has, std::string& zone)
{
    has = false;
    std::wstring path;
    if (const OsError error = PathOfHandle(handle, path))
        return error;
    HANDLE stream = nullptr;
    const OsError opened = Open(path + kZoneStream, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0, stream);
    if (IsMissing(opened))
        return 0;
    if (opened != 0)
        return opened;
    LARGE_INTEGER size {};
    OsError error = Result(::GetFileSizeEx(stream, &size));
    if (error == 0 && size.QuadPart > 0 && size.QuadPart <= kLongestZoneStream) {
        zone.assign(static_cast<std::size_t>(size.QuadPart), '\0');
        DWORD got = 0;
        error = Result(::ReadFile(stream, zone.data(), static_cast<DWORD>(zone.size()), &got, nullptr));
        zone.resize(got);
        has = error == 0;
    }
    ::CloseHandle(stream);
    return error;
}

OsError WriteZoneStream(const std::wstring& path, const std::string& zone)
{
    HANDLE stream = nullptr;
    if (const OsError error = Open(path + kZoneStream, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, stream))
        return error;
    DWORD put = 0;
    OsError error = Result(::WriteFile(stream, zone.data(), static_cast<DWORD>(zone.size()), &put, nullptr));
    if (error == 0 && put != zone.size())
        error = ErrorFor(Refusal::diskFull);
    const OsError closed = Result(::CloseHandle(stream));
    return error != 0 ? error : closed;
}

// What the temporary FILE takes over just before its rename (see TakeAccess): its attributes and
// its mark of the web.
OsError GiveFinalTouches(HANDLE file, const TemporaryRecord& record)
{
    FILE_BASIC_INFO basic {};
    if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic))
        return LastError();
    // Times of 0 are left as they are.
    basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = basic.LastWriteTime.QuadPart = 0;
    basic.ChangeTime.QuadPart = 0;
    basic.FileAttributes = record.attributes != 0 ? record.attributes : FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)) {
        // A file system that keeps no attributes (FAT through FUSE under Wine) refuses to set any,
        // Wine without an error code: nothing is lost then as long as the file shows what it is
        // to keep. Otherwise the failure is the run's.
        const OsError error = LastError();
        FILE_BASIC_INFO now {};
        if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &now, sizeof now)
            || (now.FileAttributes & kKeptAttributes) != (record.attributes & kKeptAttributes))
            return error;
    }
    if (record.hasZone)
        return WriteZoneStream(record.path, record.zone);
    return 0;
}

// Whether the program runs on Wine, which keeps a file's permissions as its Unix mode bits: there
// a security descriptor is only read from them and written into them.
bool OnWine()
{
    static const bool wine = ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

// Gives FILE the DACL of REPLACED, inherited entries and all: what the folder passes on to its
// files is taken from the folder again, the entries of the file's own are copied.
OsError CopyDacl(HANDLE file, HANDLE replaced)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD got = ::GetSecurityInfo(replaced, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                        nullptr, &descriptor);
    if (got != ERROR_SUCCESS)
        return static_cast<OsError>(got);
    // A volume that keeps no permissions (FAT) gives no DACL: there is nothing to keep, and a
    // DACL of none would be one that lets everybody in.
    if (dacl == nullptr) {
        ::LocalFree(descriptor);
        return 0;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION
                                      | ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                             : UNPROTECTED_DACL_SECURITY_INFORMATION);
    const DWORD set = ::SetSecurityInfo(file, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
    ::LocalFree(descriptor);
    return static_cast<OsError>(set);
}

// A read or write of at most what one call of the system takes.
DWORD CallSize(std::size_t count) { return static_cast<DWORD>(std::min<std::size_t>(count, 0x7FFFF000u)); }

}  // namespace

OsError NativeFiles::OpenFolder(const char* name, FileHandle& folder)
{
    // A device is no file in a folder: refused as it is by every other primitive, before anything
    // is opened.
    std::wstring wide;
    if (const OsError error = WideName(name, wide))
        return error;
    if (IsDeviceName(wide))
        return ErrorFor(Refusal::notAFile);
    const std::size_t length = FolderLength(name);
    if (const OsError error = WideName(length == 0 ? "." : std::string(name, length).c_str(), wide))
        return error;
    if (const OsError error = CheckNames(wide, OnWine()))
        return error;
    std::wstring path;
    if (const OsError error = SystemPath(wide, path))
        return error;
    if (path.back() != L'\\' && path.back() != L'/')
        path += L'\\';
    // NOTE: Without FILE_SHARE_DELETE: the folder cannot be renamed or moved while it is open (see
    // the top of this file). Files in it are still made, renamed and removed freely, and other
    // programs may open it as long as they do not ask to delete or rename it.
    HANDLE opened = nullptr;
    if (const OsError error = Open(path, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                   opened))
        return error;
    FileFacts facts;
    OsError error = DescribeHandle(opened, false, facts);
    if (error == 0 && facts.kind != FileKind::directory)
        error = ERROR_DIRECTORY;
    if (error != 0) {
        ::CloseHandle(opened);
        return error;
    }
    std::wstring resolved;
    if (OnWine() && PathOfHandle(opened, resolved) == 0 && resolved.back() != L'\\')
        resolved += L'\\';
    Records::Instance().AddFolder(opened, {path, facts.identity, resolved});
    folder = LayerHandle(opened);
    return 0;
}

OsError NativeFiles::Stat(FileHandle folder, const char* name, bool followLinks, FileFacts& facts)
{
    std::wstring path;
    const OsError named = PathOf(folder, name, path);
    facts = FileFacts {};
    if (IsRefusal(named, Refusal::notAFile))
        return 0;  // other, and not opened: opening a device may do something
    if (named != 0)
        return named;

    // A temporary of this process's own cannot be opened while it is marked for deletion: it is
    // described through its handle.
    if (const HANDLE temporary = Records::Instance().TemporaryAt(path))
        return DescribeHandle(temporary, false, facts);

    WIN32_FILE_ATTRIBUTE_DATA data {};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return InFolder(folder, LastError());
    const bool reparse = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;

    // The identity needs a handle: one that may only read the attributes, which shares everything
    // and reads nothing, so it neither disturbs nor waits for another program that has the file
    // open. BACKUP_SEMANTICS lets it open a folder too.
    HANDLE probe = nullptr;
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const OsError opened = Open(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, flags, probe);
    if (opened == 0) {
        OsError described = DescribeHandle(probe, !followLinks, facts);
        if (described == 0 && facts.kind != FileKind::link) {
            const HostName host = HostSpelling(folder, path, probe);
            if (host == HostName::otherCase)
                described = ErrorFor(Refusal::otherCase);
            else if (host == HostName::link && !followLinks)
                facts.kind = FileKind::link;
        }
        ::CloseHandle(probe);
        return described;
    }
    // A link that is followed reaches nothing: like stat of a dangling link.
    if (followLinks && reparse)
        return opened;
    // Otherwise the attributes alone tell the kind; the identity stays unknown (0).
    facts.kind = KindOf(data.dwFileAttributes, !followLinks);
    facts.length = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    facts.modified = facts.changed = Stamp(data.ftLastWriteTime);
    return 0;
}

OsError NativeFiles::OpenForReading(FileHandle folder, const char* name, bool followLinks, FileHandle& handle)
{
    std::wstring path;
    if (const OsError error = PathOf(folder, name, path))
        return error;
    HANDLE opened = nullptr;
    if (const OsError error = OpenFile(path, GENERIC_READ, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, followLinks, opened))
        return InFolder(folder, error);
    const HostName host = HostSpelling(folder, path, opened);
    if (host == HostName::otherCase || (host == HostName::link && !followLinks)) {
        ::CloseHandle(opened);
        return ErrorFor(host == HostName::link ? Refusal::isLink : Refusal::otherCase);
    }
    handle = LayerHandle(opened);
    return 0;
}

OsError NativeFiles::CreateUnnamed(FileHandle /*folder*/, FileHandle /*permissionsOf*/, FileHandle& /*handle*/)
{
    return ERROR_NOT_SUPPORTED;  // Windows makes no file without a name
}

OsError NativeFiles::CreateTemporary(FileHandle folder, const char* name, FileHandle /*permissionsOf*/,
                                     FileHandle& handle)
{
    std::wstring path;
    if (const OsError error = PathOf(folder, name, path))
        return error;
    // CREATE_NEW fails with ERROR_FILE_EXISTS when anything has the name; with
    // FILE_FLAG_OPEN_REPARSE_POINT a symbolic link counts as there, dangling or not, and is never
    // followed to create its target. The new file gets the folder's inherited permissions. Hidden
    // and not indexed while it is a temporary, so that neither Explorer nor an indexer lists it;
    // Commit gives it its own attributes.
    HANDLE opened = nullptr;
    if (const OsError error = OpenFile(path,
                                       GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES
                                           | READ_CONTROL | WRITE_DAC,
                                       CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, false,
                                       opened))
        return InFolder(folder, error);
    if (const OsError error = MarkForDeletion(opened, true)) {
        ::CloseHandle(opened);
        ::DeleteFileW(path.c_str());
        return error;
    }
    TemporaryRecord record;
    record.path = path;
    Records::Instance().AddTemporary(opened, std::move(record));
    handle = LayerHandle(opened);
    return 0;
}

OsError NativeFiles::OpenForWriting(FileHandle folder, const char* name, FileHandle& handle)
{
    std::wstring path;
    if (const OsError error = PathOf(folder, name, path))
        return error;
    // A read-only file fails here with ERROR_ACCESS_DENIED; nothing is truncated by the open.
    // DELETE is what the rename of a replace and a removal need: a file that the user may write but
    // not delete is refused here, before anything is made. READ_CONTROL lets its DACL be copied.
    HANDLE opened = nullptr;
    if (const OsError error = OpenFile(path, GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | READ_CONTROL,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, false, opened))
        return InFolder(folder, error);
    // A short (8.3) name that Windows made up for another file is not that file's name: writing
    // "REPORT~1.DOC" would replace "Report for the board.doc".
    if (IsShortAlias(path)) {
        ::CloseHandle(opened);
        return ErrorFor(Refusal::shortName);
    }
    // Under Wine a link of the host is written through, and a name spelled in another case, or
    // one with a twin in another case, may reach the other file when it is replaced.
    const HostName host = HostSpelling(folder, path, opened);
    if (host != HostName::same || (OnWine() && HasCaseTwin(path))) {
        ::CloseHandle(opened);
        return ErrorFor(host == HostName::link ? Refusal::isLink : Refusal::otherCase);
    }
    handle = LayerHandle(opened);
    return 0;
}

OsError NativeFiles::Describe(FileHandle handle, FileFacts& facts)
{
    // A handle that the framework keeps open was checked when it was opened to be no link; describe
    // what it reaches.
    return DescribeHandle(Win32Handle(handle), false, facts);
}

OsError NativeFiles::Lock(FileHandle /*handle*/, bool /*exclusive*/)
{
    return 0;  // the share mode 0 of the open shuts every other open out
}

OsError NativeFiles::GetLength(FileHandle handle, std::uint64_t& length)
{
    LARGE_INTEGER size {};
    if (!::GetFileSizeEx(Win32Handle(handle), &size))
        return LastError();
    length = static_cast<std::uint64_t>(size.QuadPart);
    return 0;
}

OsError NativeFiles::Rewind(FileHandle handle)
{
    LARGE_INTEGER start {};
    return Result(::SetFilePointerEx(Win32Handle(handle), start, nullptr, FILE_BEGIN));
}

// NOTE: A file open without sharing cannot be opened for writing by another program: there is
// nothing to watch for.
OsError NativeFiles::WatchForWriters(FileHandle /*handle*/) { return ERROR_NOT_SUPPORTED; }

OsError NativeFiles::WasOpenedForWriting(FileHandle /*handle*/, bool& opened)
{
    opened = false;
    return 0;
}

OsError NativeFiles::ReadSome(FileHandle handle, void* buffer, std::size_t count, std::size_t& done)
{
    DWORD got = 0;
    if (!::ReadFile(Win32Handle(handle), buffer, CallSize(count), &got, nullptr))
        return LastError();
    done = got;
    return 0;
}

OsError NativeFiles::WriteSome(FileHandle handle, const void* buffer, std::size_t count, std::size_t& done)
{
    DWORD put = 0;
    if (!::WriteFile(Win32Handle(handle), buffer, CallSize(count), &put, nullptr))
        return LastError();
    done = put;
    return 0;
}

// NOTE: Windows offers no write-back to start now and wait for later, file by file or for a
// volume, that a program without administrator rights may use: FlushFileBuffers of a volume
// needs them. So each file is flushed as it is closed.
OsError NativeFiles::StartWriteBack(FileHandle /*handle*/, std::uint64_t /*offset*/, std::uint64_t /*length*/)
{
    return 0;
}

OsError NativeFiles::FinishWriting(FileHandle handle) { return Result(::FlushFileBuffers(Win32Handle(handle))); }

OsError NativeFiles::WaitForDisk(FileHandle folder, const char* name)
{
    // Every file was flushed by FinishWriting, and again through its handle after its rename.
    // The folder's entries are flushed through a handle of the folder opened for writing, where
    // the file system takes that (Wine: fsync of the folder); MOVEFILE_WRITE_THROUGH would not
    // make a rename on one volume durable.
    std::wstring path;
    OpenFolderRecord record;
    if (folder != kNoFile && Records::Instance().FindFolder(Win32Handle(folder), record)) {
        path = record.path;
    } else {
        const std::size_t length = FolderLength(name);
        std::wstring wide;
        if (WideName(length == 0 ? "." : std::string(name, length).c_str(), wide) != 0 || SystemPath(wide, path) != 0)
            return 0;
    }
    HANDLE writable = nullptr;
    if (Open(path, GENERIC_WRITE, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, writable) != 0)
        return 0;  // a folder that cannot be opened so cannot be flushed so
    const OsError flushed = Result(::FlushFileBuffers(writable));
    ::CloseHandle(writable);
    if (flushed == ERROR_ACCESS_DENIED || flushed == ERROR_INVALID_FUNCTION || flushed == ERROR_INVALID_PARAMETER
        || flushed == ERROR_NOT_SUPPORTED)
        return 0;
    return flushed;
}

OsError NativeFiles::Close(FileHandle handle)
{
    Records::Instance().Forget(Win32Handle(handle));
    return Result(::CloseHandle(Win32Handle(handle)));
}

OsError NativeFiles::Commit(FileHandle folder, FileHandle file, const char* /*temporary*/, const char* name,
                            FileHandle replaced, CString& keptAs)
{
    const HANDLE made = Win32Handle(file);
    TemporaryRecord record;
    if (!Records::Instance().FindTemporary(made, record))
        return ERROR_INVALID_HANDLE;  // only a temporary of CreateTemporary is committed
    std::wstring target;
    if (const OsError error = PathOf(folder, name, target))
        return error;

    // The file to be replaced is locked with DELETE access and without FILE_SHARE_DELETE, so that
    // it is still under NAME and nobody else can take it away or put another file there; but a file
    // that is open cannot be replaced by a rename (a replacing rename, POSIX semantics or not,
    // needs every handle of the old file to share deletion, which would let another program move it
    // meanwhile). So it is moved to a backup name through its own handle first, which moves exactly
    // that file, under a name that tells where it came from, and taken away once the new file has
    // the name. A run ended in between leaves the name empty and the old file beside it, which the
    // next run in the folder puts back; the new file, a temporary, is removed with its handle or
    // with that run.
    std::wstring backup;
    CString backupName;
    if (replaced != kNoFile) {
        OsError moved = ERROR_ALREADY_EXISTS;
        for (unsigned attempt = 0; attempt < 100 && IsAlreadyThere(moved); ++attempt) {
            backupName = files::NewBackupName(name);
            if (const OsError error = PathOf(folder, backupName, backup))
                return error;
            moved = RenameThrough(Win32Handle(replaced), backup);
        }
        if (moved != 0)
            return InFolder(folder, moved);
    }
    // The failure ERROR of a step after the move, once the old file is back; should it not go
    // back, it stays where it is, and the failure says so and where.
    auto putBack = [&](OsError error) {
        if (replaced == kNoFile || RenameThrough(Win32Handle(replaced), target) == 0)
            return error;
        keptAs = backupName;
        return ErrorFor(Refusal::notPutBack);
    };
    // A file that another program put under the name in that moment is its own: the new file does
    // not take the name (nor would the rename, which replaces nothing), and the old one is put back
    // where it can.
    if (replaced != kNoFile) {
        FileFacts there;
        const OsError found = Stat(folder, name, false, there);
        if (found == 0)
            return putBack(ErrorFor(Refusal::nameTaken));
        if (!IsMissing(found))
            return putBack(found);
    }

    // The mark comes off just before the rename, and is put back on should the rename fail.
    if (const OsError error = MarkForDeletion(made, false))
        return putBack(error);
    OsError committed = GiveFinalTouches(made, record);
    if (committed == 0)
        committed = RenameThrough(made, target);
    if (committed != 0) {
        MarkForDeletion(made, true);
        return putBack(CommitError(InFolder(folder, committed)));
    }
    Records::Instance().Forget(made);
    if (replaced != kNoFile) {
        // NOTE: Removed with its handle. Should the mark fail, or the run end before it, the old
        // file stays under its backup name: a later run leaves it, as the name is taken.
        MarkForDeletion(Win32Handle(replaced), true);
    }
    // The rename is on the disk with the file's own flush on Windows (NTFS logs it); Wine's
    // fsync of the file does not take the folder's entry, which WaitForDisk flushes.
    return Result(::FlushFileBuffers(made));
}

OsError NativeFiles::RemoveLocked(FileHandle folder, const char* name, FileHandle locked, const char* /*temporary*/)
{
    // LOCKED was opened with DELETE access and without FILE_SHARE_DELETE: it is still under NAME,
    // and it is removed when its handle is closed.
    std::wstring path;
    if (const OsError error = PathOf(folder, name, path))
        return error;
    return MarkForDeletion(Win32Handle(locked), true);
}

OsError NativeFiles::Remove(FileHandle folder, const char* name)
{
    std::wstring path;
    if (const OsError error = PathOf(folder, name, path))
        return error;
    // A link to a folder (a directory symbolic link, a junction) is removed as a folder is; the
    // folder it leads to is left alone.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
        && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return InFolder(folder, Result(::RemoveDirectoryW(path.c_str())));
    return InFolder(folder, Result(::DeleteFileW(path.c_str())));
}

OsError NativeFiles::RenameToFree(FileHandle folder, const char* from, const char* to)
{
    std::wstring source;
    std::wstring target;
    if (const OsError error = PathOf(folder, from, source))
        return error;
    if (const OsError error = PathOf(folder, to, target))
        return error;
    HANDLE opened = nullptr;
    if (const OsError error = OpenFile(source, DELETE | FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                       false, opened))
        return InFolder(folder, error);
    const OsError renamed = RenameThrough(opened, target);
    ::CloseHandle(opened);
    return CommitError(InFolder(folder, renamed));
}

OsError NativeFiles::ReadMark(FileHandle /*handle*/, Mark& mark)
{
    // NOTE: The form of the name is what tells a temporary here: Wine keeps no alternate streams,
    // in which NTFS could keep a mark.
    mark = Mark::unsupported;
    return 0;
}

OsError NativeFiles::ListNames(FileHandle folder, const char* prefix, std::vector<CString>& names)
{
    OpenFolderRecord record;
    if (!Records::Instance().FindFolder(Win32Handle(folder), record))
        return ERROR_INVALID_HANDLE;
    WIN32_FIND_DATAW found {};
    const HANDLE search = ::FindFirstFileExW((record.path + L"*").c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        // No name at all (not even "." in a folder's root) is no error; a folder removed is.
        const OsError error = InFolder(folder, LastError());
        return error == ERROR_FILE_NOT_FOUND ? 0 : error;
    }
    const std::string_view wanted(prefix);
    do {
        const std::string name = Utf8FromWide(found.cFileName);
        if (std::string_view(name).substr(0, wanted.size()) == wanted)
            names.emplace_back(name.c_str());
    } while (::FindNextFileW(search, &found));
    const OsError error = ::GetLastError() == ERROR_NO_MORE_FILES ? 0 : LastError();
    ::FindClose(search);
    return error;
}

OsError NativeFiles::TakeAccess(FileHandle file, FileHandle bitsFrom, FileHandle replaced)
{
    const HANDLE made = Win32Handle(file);
    TemporaryRecord record;
    const bool temporary = Records::Instance().FindTemporary(made, record);
    if (replaced != kNoFile) {
        // NOTE: Wine reads a DACL from the Unix mode bits and writes any DACL back as group
        // writable, executable bits (a DACL of a 0600 file makes 0770): there the copy would widen
        // the file, and the new file keeps Wine's own mode.
        if (!OnWine()) {
            if (const OsError error = CopyDacl(made, Win32Handle(replaced)))
                return error;
        }
        FILE_BASIC_INFO old {};
        if (!::GetFileInformationByHandleEx(Win32Handle(replaced), FileBasicInfo, &old, sizeof old))
            return LastError();
        record.attributes = (record.attributes & ~kKeptAttributes) | (old.FileAttributes & kKeptAttributes);
    }
    // The mark of the web: a program joined from downloaded pieces is as downloaded as they are,
    // and a downloaded file that is replaced stays marked.
    if (bitsFrom != kNoFile && KeepsStreams(made)) {
        if (const OsError error = ReadZoneStream(Win32Handle(bitsFrom), record.hasZone, record.zone))
            return error;
        if (!record.hasZone && replaced != kNoFile) {
            if (const OsError error = ReadZoneStream(Win32Handle(replaced), record.hasZone, record.zone))
                return error;
        }
    }
    if (temporary)
        Records::Instance().UpdateTemporary(made, record);
    return 0;
}

void PrepareProcess()
{
    // Failures of a drive (no disk in it, a file that cannot be opened) come back as failed calls,
    // never as a box of the system. The modes the process was started with are kept.
    const UINT modes = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;
    ::SetErrorMode(::SetErrorMode(modes) | modes);
}

// NOTE: A Windows program that runs without its event loop gets no stop request it could take:
// End task and logoff end it with TerminateProcess, and its temporaries go with their handles.
void NoteStopRequests(bool /*on*/) {}

int NativeFiles::TakeStopRequest() { return 0; }

void EndForStop(int signal)
{
    ::TerminateProcess(::GetCurrentProcess(), 128 + static_cast<UINT>(signal));
    ::ExitProcess(128 + static_cast<UINT>(signal));
}

}  // namespace files
