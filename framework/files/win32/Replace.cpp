// Committing a new file under its name, moving a locked file aside and the access a new file
// takes, on Windows: the renames go through the files' own handles, and what the new file takes
// over from the one it replaces (attributes, the mark of the web, the DACL) is given to it just
// before.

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

}  // namespace win32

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
    // with that run. A run ended after the new file took the name, before the old one went (as
    // `wineserver -k` often leaves it), leaves the old file beside the new one: its backup name is
    // drawn from the new file, so that the next run knows it needless.
    std::wstring backup;
    CString backupName;
    if (replaced != kNoFile) {
        FileFacts replacement;
        const bool described = DescribeHandle(made, false, replacement) == 0;
        OsError moved = ERROR_ALREADY_EXISTS;
        for (unsigned attempt = 0; attempt < 100 && IsAlreadyThere(moved); ++attempt) {
            backupName = attempt == 0 && described ? files::BackupNameFor(name, replacement)
                                                   : files::NewBackupName(name);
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
        // NOTE: Removed with its handle. Should the mark fail, or the run end before the handle is
        // closed, the old file stays under its backup name, which a later run removes while the
        // name holds the new file unchanged.
        MarkForDeletion(Win32Handle(replaced), true);
    }
    // The rename is on the disk with the file's own flush on Windows (NTFS logs it); Wine's
    // fsync of the file does not take the folder's entry, which WaitForDisk flushes.
    return Result(::FlushFileBuffers(made));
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

OsError NativeFiles::MoveAside(FileHandle folder, const char* /*name*/, FileHandle locked, const char* kept)
{
    // LOCKED was opened with DELETE access and without FILE_SHARE_DELETE: it is still under its
    // name, and the rename through it moves exactly that file. The name of a temporary is its mark
    // here (see ReadMark).
    std::wstring target;
    if (const OsError error = PathOf(folder, kept, target))
        return error;
    return CommitError(InFolder(folder, RenameThrough(Win32Handle(locked), target)));
}

OsError NativeFiles::MoveBack(FileHandle folder, const char* kept, const char* name)
{
    return RenameToFree(folder, kept, name);
}

OsError NativeFiles::KeepTemporary(FileHandle /*folder*/, FileHandle file, const char* /*temporary*/)
{
    const HANDLE made = Win32Handle(file);
    TemporaryRecord record;
    if (!Records::Instance().FindTemporary(made, record))
        return ERROR_INVALID_HANDLE;  // only a temporary of CreateTemporary is kept
    // What Commit would give it just before its rename, as nothing is left to give it then: the
    // rename that MoveBack makes later takes only a name.
    if (const OsError error = GiveFinalTouches(made, record))
        return error;
    return MarkForDeletion(made, false);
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

}  // namespace files
