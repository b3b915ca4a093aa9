// The file primitives on Windows. The names they take are checked by FileNames.cpp, and their
// errors are told by Errors.cpp.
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
#include <string>
#include <string_view>

#include "win32/FileNames.h"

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

void PrepareProcess()
{
    // Failures of a drive (no disk in it, a file that cannot be opened) come back as failed calls,
    // never as a box of the system. The modes the process was started with are kept.
    const UINT modes = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;
    ::SetErrorMode(::SetErrorMode(modes) | modes);
}

}  // namespace native
