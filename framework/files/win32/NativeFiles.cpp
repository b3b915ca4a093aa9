// The file primitives on Windows. The names they take are checked by FileNames.cpp and made into
// paths by Paths.cpp, a new file is committed by Replace.cpp, and their errors are told by
// Errors.cpp; Handles.h is what they share.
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
#include "files/win32/Handles.h"

namespace files {

using namespace win32;

namespace win32 {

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
OsError DescribeHandle(HANDLE handle, bool reparseIsLink, FileFacts& facts, DWORD* attributes)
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

}  // namespace win32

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

void PrepareProcess()
{
    // Failures of a drive (no disk in it, a file that cannot be opened) come back as failed calls,
    // never as a box of the system. The modes the process was started with are kept.
    const UINT modes = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;
    ::SetErrorMode(::SetErrorMode(modes) | modes);
}

// NOTE: A Windows program that runs without its event loop gets no stop request it could take: End
// task and logoff end it with TerminateProcess, and its temporaries are removed with their handles.
void NoteStopRequests(bool /*on*/) {}

int NativeFiles::TakeStopRequest() { return 0; }

void EndForStop(int signal)
{
    ::TerminateProcess(::GetCurrentProcess(), 128 + static_cast<UINT>(signal));
    ::ExitProcess(128 + static_cast<UINT>(signal));
}

}  // namespace files
