// The file primitives on Windows, and the one table from GetLastError() to the file exception's
// causes.
//
// Every name is UTF-8 in the layer and goes to the W functions as UTF-16. Every open shares
// nothing (share mode 0): while the program holds a file no other program can open it, and while
// another program holds it the open fails with ERROR_SHARING_VIOLATION, before anything is changed.
// Names of devices (CON, NUL, COM1, pipes, ...) are refused before anything is opened, and what is
// opened is checked again: only files on a disk are kept open. A name is opened with
// FILE_FLAG_OPEN_REPARSE_POINT wherever a link must not be followed, so that a symbolic link or a
// junction is the object opened, never its target, and is then refused.

#include "NativeFile.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

#include "CFileException.h"
#include "ErrorCauses.h"
#include "win32/Unicode.h"

namespace native {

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

// NAME as UTF-16 for the W functions, unit for unit as Utf8FromWide wrote it (a lone surrogate
// too). Anything else is refused rather than converted with replacement characters, which could
// reach another file than the one named.
OsError WideName(const char* name, std::wstring& wide)
{
    const std::string_view text(name);
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        return ERROR_FILENAME_EXCED_RANGE;
    if (!ExactWideFromUtf8(text, wide))
        return ERROR_INVALID_NAME;
    return 0;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// Compares without regard to the case of ASCII letters (the names compared with are ASCII).
bool EqualsNoCase(std::wstring_view a, std::wstring_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return AsciiUpper(x) == AsciiUpper(y);
           });
}

// The share of the UNC name whose part after the leading \\ (or after \\?\UNC\) is REST, when it
// names one that is no disk: the named pipes (\\server\pipe\x), the mailslots and the share of
// both (IPC$), on this machine or another. Empty, "." and ".." components before the share are
// passed over, and without VERBATIM trailing blanks and dots of the share too: the system drops
// them before it looks the share up.
bool IsNonDiskShare(std::wstring_view rest, bool verbatim)
{
    std::size_t at = 0;
    while (at < rest.size() && !IsSeparator(rest[at]))
        ++at;  // the server
    for (;;) {
        while (at < rest.size() && IsSeparator(rest[at]))
            ++at;
        std::size_t end = at;
        while (end < rest.size() && !IsSeparator(rest[end]))
            ++end;
        std::wstring_view share = rest.substr(at, end - at);
        if (share == L"." || share == L"..") {
            at = end;
            continue;
        }
        while (!verbatim && !share.empty() && (share.back() == L' ' || share.back() == L'.'))
            share.remove_suffix(1);
        for (const wchar_t* other : {L"PIPE", L"MAILSLOT", L"IPC$"})
            if (EqualsNoCase(share, other))
                return true;
        return false;
    }
}

// Whether the Win32 name NAME reaches a device or anything else that is no file on a disk: a name
// in the device namespace (\\.\COM1, \\.\pipe\x, \\?\GLOBALROOT\..., \??\pipe\x), a volume
// itself (\\?\C:, \\?\Volume{...}), a pipe or mailslot share of a server (\\localhost\pipe\x), or
// a last component that is a reserved device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9,
// CONIN$, CONOUT$), which Windows takes for the device in every folder and with any extension
// ("C:\data\nul.txt" is NUL). Nothing is opened to find out: opening a pipe connects to it.
bool IsDeviceName(std::wstring_view name)
{
    if (name.size() >= 4 && IsSeparator(name[0]) && IsSeparator(name[1]) && name[2] == L'.' && IsSeparator(name[3]))
        return true;
    const bool verbatim = name.size() >= 4 && IsSeparator(name[0]) && IsSeparator(name[3])
                          && ((IsSeparator(name[1]) && name[2] == L'?') || (name[1] == L'?' && name[2] == L'?'));
    if (verbatim) {
        // \\?\ (and the system's own \??\) name a file only as \\?\C:\..., \\?\UNC\server\share\...
        // or \\?\Volume{...}\...; anything else there is an object of the system, and so is the
        // volume without the separator after it. Names after them are taken as they are: no device
        // names there.
        const std::wstring_view rest = name.substr(4);
        const wchar_t letter = AsciiUpper(rest.empty() ? L'\0' : rest[0]);
        const bool drive =
            rest.size() >= 3 && rest[1] == L':' && letter >= L'A' && letter <= L'Z' && IsSeparator(rest[2]);
        const bool unc = rest.size() >= 4 && EqualsNoCase(rest.substr(0, 3), L"UNC") && IsSeparator(rest[3]);
        const std::size_t brace = rest.find(L'}');
        const bool volume = rest.size() >= 7 && EqualsNoCase(rest.substr(0, 7), L"Volume{") && brace != rest.npos
                            && brace + 1 < rest.size() && IsSeparator(rest[brace + 1]);
        if (unc)
            return IsNonDiskShare(rest.substr(4), true);
        return !(drive || volume);
    }
    if (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1]) && IsNonDiskShare(name.substr(2), false))
        return true;

    // The last component, without a drive ("C:nul"), without what follows its first dot or colon,
    // and without the blanks before those: what Windows compares with the device names.
    std::size_t start = name.size();
    while (start > 0 && !IsSeparator(name[start - 1]) && !(start == 2 && name[1] == L':'))
        --start;
    std::wstring_view stem = name.substr(start);
    stem = stem.substr(0, std::min(stem.find(L'.'), stem.find(L':')));
    while (!stem.empty() && stem.back() == L' ')
        stem.remove_suffix(1);

    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
        if (EqualsNoCase(stem, device))
            return true;
    }
    if (stem.size() == 4 && (EqualsNoCase(stem.substr(0, 3), L"COM") || EqualsNoCase(stem.substr(0, 3), L"LPT"))) {
        // The digits 1 to 9, and the superscripts 1, 2 and 3 that Windows takes for them.
        const wchar_t digit = stem[3];
        return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
    }
    return false;
}

// Converts NAME and refuses a device name: what every primitive that opens a name does first.
OsError FileName(const char* name, std::wstring& wide)
{
    if (const OsError error = WideName(name, wide))
        return error;
    if (IsDeviceName(wide))
        return ErrorFor(Refusal::notAFile);
    return 0;
}

OsError Open(const std::wstring& name, DWORD access, DWORD share, DWORD disposition, DWORD flags, FileHandle& handle)
{
    const HANDLE opened = ::CreateFileW(name.c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return LastError();
    handle = LayerHandle(opened);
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
    return 0;
}

// Opens NAME for the given ACCESS without sharing, refuses it unless it is a regular file on a
// disk, and refuses a symbolic link or junction (which FILE_FLAG_OPEN_REPARSE_POINT opened itself)
// unless FOLLOW_LINKS.
OsError OpenFile(const char* name, DWORD access, DWORD disposition, DWORD flags, bool followLinks, FileHandle& handle)
{
    std::wstring wide;
    if (const OsError error = FileName(name, wide))
        return error;
    if (!followLinks)
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    FileHandle opened = kNoFile;
    if (const OsError error = Open(wide, access, 0, disposition, flags, opened))
        return error;
    FileFacts facts;
    DWORD attributes = 0;
    OsError refused = DescribeHandle(Win32Handle(opened), !followLinks, facts, &attributes);
    if (refused == 0 && facts.kind == FileKind::link)
        refused = ErrorFor(Refusal::isLink);
    else if (refused == 0 && facts.kind != FileKind::regular)
        refused = ErrorFor(facts.kind == FileKind::directory ? Refusal::isDirectory : Refusal::notAFile);
    // Windows refuses to open a read-only file for writing; where the system lets it through (Wine
    // run by a Unix superuser, who may write any file), the layer refuses it the same way.
    else if (refused == 0 && (access & GENERIC_WRITE) != 0 && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        refused = ERROR_ACCESS_DENIED;
    if (refused != 0) {
        ::CloseHandle(Win32Handle(opened));
        // A failed primitive changes nothing on disk: what it created goes again.
        if (disposition == CREATE_NEW)
            ::DeleteFileW(wide.c_str());
        return refused;
    }
    handle = opened;
    return 0;
}

// A read or write of at most what one call of the system takes.
DWORD CallSize(std::size_t count) { return static_cast<DWORD>(std::min<std::size_t>(count, 0x7FFFF000u)); }

}  // namespace

OsError NativeFiles::Look(const char* name, bool followLinks, FileFacts& facts)
{
    std::wstring wide;
    if (const OsError error = WideName(name, wide))
        return error;
    facts = FileFacts {};
    if (IsDeviceName(wide))
        return 0;  // other, and not opened: opening a device may do something

    WIN32_FILE_ATTRIBUTE_DATA data {};
    if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data))
        return LastError();
    const bool reparse = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;

    // The identity needs a handle: one that may only read the attributes, which shares everything
    // and reads nothing, so it neither disturbs nor waits for another program that holds the file.
    // BACKUP_SEMANTICS lets it open a folder too.
    FileHandle probe = kNoFile;
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const OsError opened = Open(wide, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                OPEN_EXISTING, flags, probe);
    if (opened == 0) {
        const OsError described = DescribeHandle(Win32Handle(probe), !followLinks, facts);
        ::CloseHandle(Win32Handle(probe));
        return described;
    }
    // A link that is followed reaches nothing: like stat of a dangling link.
    if (followLinks && reparse)
        return opened;
    // Otherwise the attributes alone tell the kind; the identity stays unknown (0).
    facts.kind = KindOf(data.dwFileAttributes, !followLinks);
    return 0;
}

OsError NativeFiles::OpenForReading(const char* name, bool followLinks, FileHandle& handle)
{
    return OpenFile(name, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                    followLinks, handle);
}

OsError NativeFiles::CreateNew(const char* name, FileHandle /*permissionsOf*/, FileHandle& handle)
{
    // CREATE_NEW fails with ERROR_FILE_EXISTS when anything has the name; with
    // FILE_FLAG_OPEN_REPARSE_POINT a symbolic link counts as there, dangling or not, and is never
    // followed to create its target. The new file gets the folder's inherited permissions.
    return OpenFile(name, GENERIC_WRITE | FILE_READ_ATTRIBUTES, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, false, handle);
}

OsError NativeFiles::OpenForWriting(const char* name, FileHandle& handle)
{
    // A read-only file fails here with ERROR_ACCESS_DENIED; nothing is truncated by the open.
    return OpenFile(name, GENERIC_WRITE | FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, false, handle);
}

OsError NativeFiles::Describe(FileHandle handle, FileFacts& facts)
{
    // A handle that the layer keeps open was checked when it was opened to be no link; describe
    // what it reaches.
    return DescribeHandle(Win32Handle(handle), false, facts);
}

OsError NativeFiles::Hold(FileHandle /*handle*/, bool /*exclusive*/)
{
    return 0;  // the share mode 0 of the open is the hold
}

OsError NativeFiles::GetLength(FileHandle handle, std::uint64_t& length)
{
    LARGE_INTEGER size {};
    if (!::GetFileSizeEx(Win32Handle(handle), &size))
        return LastError();
    length = static_cast<std::uint64_t>(size.QuadPart);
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

OsError NativeFiles::SetLength(FileHandle handle, std::uint64_t length)
{
    LARGE_INTEGER position {};
    LARGE_INTEGER none {};
    if (!::SetFilePointerEx(Win32Handle(handle), none, &position, FILE_CURRENT))
        return LastError();
    LARGE_INTEGER end {};
    end.QuadPart = static_cast<LONGLONG>(length);
    OsError error = Result(::SetFilePointerEx(Win32Handle(handle), end, nullptr, FILE_BEGIN));
    if (error == 0)
        error = Result(::SetEndOfFile(Win32Handle(handle)));
    // SetEndOfFile works at the position: put it back where it was.
    const OsError restored = Result(::SetFilePointerEx(Win32Handle(handle), position, nullptr, FILE_BEGIN));
    return error != 0 ? error : restored;
}

OsError NativeFiles::Flush(FileHandle handle) { return Result(::FlushFileBuffers(Win32Handle(handle))); }

// NOTE: Windows offers no write-back to start now and wait for later, file by file or for a
// volume, that a program without administrator rights may use: FlushFileBuffers of a volume
// needs them. So each file is flushed as it is closed.
OsError NativeFiles::StartWriteBack(FileHandle /*handle*/, std::uint64_t /*offset*/, std::uint64_t /*length*/)
{
    return 0;
}

OsError NativeFiles::FinishWriting(FileHandle handle) { return Result(::FlushFileBuffers(Win32Handle(handle))); }

OsError NativeFiles::WaitForMedium(const char* /*name*/)
{
    return 0;  // every file was flushed at its close, every rename written through
}

OsError NativeFiles::Close(FileHandle handle) { return Result(::CloseHandle(Win32Handle(handle))); }

OsError NativeFiles::Rename(const char* from, const char* to)
{
    std::wstring wideFrom;
    std::wstring wideTo;
    if (const OsError error = FileName(from, wideFrom))
        return error;
    if (const OsError error = FileName(to, wideTo))
        return error;
    // A link under TO is replaced itself, never followed: MoveFileEx works on the names.
    return Result(::MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}

OsError NativeFiles::Remove(const char* name)
{
    std::wstring wide;
    if (const OsError error = FileName(name, wide))
        return error;
    return Result(::DeleteFileW(wide.c_str()));
}

bool IsInterrupted(OsError /*error*/) { return false; }

bool IsAlreadyThere(OsError error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

bool IsNoLocks(OsError /*error*/) { return false; }

bool IsMissing(OsError error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool IsInUse(OsError error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

std::size_t FolderLength(const char* name)
{
    const std::string_view path(name);
    const std::size_t separator = path.find_last_of("\\/");
    if (separator != std::string_view::npos)
        return separator + 1;
    // "C:name" is NAME in the current folder of drive C.
    return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

OsError ErrorFor(Refusal reason)
{
    switch (reason) {
    case Refusal::diskFull: return ERROR_DISK_FULL;
    case Refusal::inUse: return ERROR_SHARING_VIOLATION;
    case Refusal::isLink: return ERROR_CANT_ACCESS_FILE;
    case Refusal::isDirectory: return ERROR_ACCESS_DENIED;
    case Refusal::notAFile: return ERROR_BAD_FILE_TYPE;
    }
    return ERROR_INVALID_PARAMETER;
}

namespace {

// Not named by every version of the system headers.
constexpr DWORD kDiskQuotaExceeded = 1295;

struct ErrorCause {
    DWORD osError;
    int cause;
};

constexpr ErrorCause kErrorCauses[] = {
    {ERROR_FILE_NOT_FOUND, CFileException::fileNotFound},
    {ERROR_BAD_FILE_TYPE, CFileException::fileNotFound},  // a device or pipe, refused by the layer
    {ERROR_PATH_NOT_FOUND, CFileException::badPath},
    {ERROR_INVALID_NAME, CFileException::badPath},
    {ERROR_BAD_PATHNAME, CFileException::badPath},
    {ERROR_FILENAME_EXCED_RANGE, CFileException::badPath},
    {ERROR_INVALID_DRIVE, CFileException::badPath},
    {ERROR_BAD_NETPATH, CFileException::badPath},
    {ERROR_BAD_NET_NAME, CFileException::badPath},
    {ERROR_DIRECTORY, CFileException::badPath},
    {ERROR_CANT_ACCESS_FILE, CFileException::badPath},       // a link where none may be
    {ERROR_CANT_RESOLVE_FILENAME, CFileException::badPath},  // too many links
    {ERROR_TOO_MANY_OPEN_FILES, CFileException::tooManyOpenFiles},
    {ERROR_SHARING_BUFFER_EXCEEDED, CFileException::tooManyOpenFiles},
    {ERROR_ACCESS_DENIED, CFileException::accessDenied},
    {ERROR_INVALID_ACCESS, CFileException::accessDenied},
    {ERROR_WRITE_PROTECT, CFileException::accessDenied},
    {ERROR_NETWORK_ACCESS_DENIED, CFileException::accessDenied},
    {ERROR_PRIVILEGE_NOT_HELD, CFileException::accessDenied},
    {ERROR_FILE_READ_ONLY, CFileException::accessDenied},
    {ERROR_DELETE_PENDING, CFileException::accessDenied},
    {ERROR_INVALID_HANDLE, CFileException::invalidFile},
    {ERROR_CURRENT_DIRECTORY, CFileException::removeCurrentDir},
    {ERROR_CANNOT_MAKE, CFileException::directoryFull},
    {ERROR_NEGATIVE_SEEK, CFileException::badSeek},
    {ERROR_SEEK_ON_DEVICE, CFileException::badSeek},
    {ERROR_NOT_READY, CFileException::hardIO},
    {ERROR_CRC, CFileException::hardIO},
    {ERROR_SEEK, CFileException::hardIO},
    {ERROR_SECTOR_NOT_FOUND, CFileException::hardIO},
    {ERROR_WRITE_FAULT, CFileException::hardIO},
    {ERROR_READ_FAULT, CFileException::hardIO},
    {ERROR_GEN_FAILURE, CFileException::hardIO},
    {ERROR_NOT_DOS_DISK, CFileException::hardIO},
    {ERROR_WRONG_DISK, CFileException::hardIO},
    {ERROR_IO_DEVICE, CFileException::hardIO},
    {ERROR_MEDIA_CHANGED, CFileException::hardIO},
    {ERROR_NO_MEDIA_IN_DRIVE, CFileException::hardIO},
    {ERROR_UNRECOGNIZED_MEDIA, CFileException::hardIO},
    {ERROR_DEV_NOT_EXIST, CFileException::hardIO},
    {ERROR_NETNAME_DELETED, CFileException::hardIO},
    {ERROR_UNEXP_NET_ERR, CFileException::hardIO},
    {ERROR_SHARING_VIOLATION, CFileException::sharingViolation},
    {ERROR_USER_MAPPED_FILE, CFileException::sharingViolation},
    {ERROR_LOCK_VIOLATION, CFileException::lockViolation},
    {ERROR_LOCK_FAILED, CFileException::lockViolation},
    {ERROR_DRIVE_LOCKED, CFileException::lockViolation},
    {ERROR_DISK_FULL, CFileException::diskFull},
    {ERROR_HANDLE_DISK_FULL, CFileException::diskFull},
    {kDiskQuotaExceeded, CFileException::diskFull},
    {ERROR_FILE_TOO_LARGE, CFileException::diskFull},
    {ERROR_HANDLE_EOF, CFileException::endOfFile},
};

}  // namespace

int CauseOf(OsError error)
{
    return CauseIn(kErrorCauses, error);
}

CString ErrorText(OsError error)
{
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text ? text : L"", text ? length : 0);
    if (text)
        ::LocalFree(text);
    // The system's texts are sentences with a full stop and a line break; the report puts the
    // text inside its own sentence.
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '
                                || message.back() == L'.'))
        message.pop_back();
    if (message.empty())
        return CString((std::string("Error ") + std::to_string(static_cast<unsigned long>(error))).c_str());
    return CString(Utf8FromWide(message));
}

void PrepareProcess()
{
    // Failures of a drive (no disk in it, a file that cannot be opened) come back as failed calls,
    // never as a box of the system. The modes the process was started with are kept.
    const UINT modes = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;
    ::SetErrorMode(::SetErrorMode(modes) | modes);
}

}  // namespace native
