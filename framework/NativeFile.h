#pragma once
// NativeFiles: the few operating-system file primitives that CFile is built on. CFile, the same
// on every platform, holds the rules (names, sharing, the read and write loops, what a short
// write means, the reports); each platform implements these primitives once, in os/posix/ or
// os/win32/.
//
// Every primitive returns an OsError: 0 when it succeeded, otherwise the platform's own error
// number (errno on POSIX, GetLastError() on Windows), which CFileException maps to its cause and
// its text. A primitive that fails leaves its out-parameters unspecified and, unless its contract
// says otherwise, changes nothing on disk. Primitives never raise, never show anything and never
// block waiting for another program (no FIFO waits, no lock waits).
//
// The program always runs on the real primitives. A test derives from NativeFiles, overrides the
// calls it wants to fail (calling the base class for the real work), and puts its object in force
// for the length of a NativeFiles::Override scope: the fault-injection seam.
//
// Names are the layer's CString texts: UTF-8 on Windows (the primitives convert them at the
// boundary), bytes as given on POSIX.

#include <compare>
#include <cstddef>
#include <cstdint>

#include "CString.h"

namespace native {

// An open file of the platform: a descriptor on POSIX, the value of a HANDLE on Windows. Wide
// enough for both; kNoFile is neither a valid descriptor nor a valid HANDLE (it equals
// INVALID_HANDLE_VALUE).
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// errno on POSIX, GetLastError() on Windows; 0 means no error.
using OsError = int;

// Which file a name or a handle reaches, the same through every name of the file (hard links
// included). POSIX: st_dev and st_ino. Windows: the volume serial number and the file index.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

enum class FileKind {
    regular,    // an ordinary file on a disk: the only kind that CFile keeps open
    directory,
    link,       // a symbolic link (or, on Windows, any reparse point) when it is not followed
    other,      // a device, FIFO, socket, or anything else
};

// What a name or an open file is.
struct FileFacts {
    FileKind kind = FileKind::other;
    FileIdentity identity;
    // The permission bits (POSIX st_mode & 07777). 0 on platforms without them.
    unsigned permissions = 0;
};

class NativeFiles {
public:
    virtual ~NativeFiles() = default;

    // Tells what NAME is without opening it for reading or writing and without any other side
    // effect. FOLLOW_LINKS false: a symbolic link is described itself (kind link), not its target.
    // FOLLOW_LINKS true: the target is described. POSIX: lstat or stat. Windows: the attributes of
    // the name tell the kind (a reparse point is a link, a device is other); the identity may be
    // left zero for anything but a regular file reached through FOLLOW_LINKS true, where CFile
    // compares it with the files it holds (an open with no access rights is no side effect there).
    virtual OsError Look(const char* name, bool followLinks, FileFacts& facts);

    // Opens the existing file NAME for reading, at position 0, without waiting for anything (a
    // FIFO without a writer does not block). FOLLOW_LINKS false: fails when NAME itself is a
    // symbolic link. Shares nothing where the platform can refuse others at open time (Windows: a
    // share mode of 0, failing with the sharing error while another program holds the file); on
    // POSIX the hold is taken afterwards by Hold. On success sets HANDLE, which the caller must
    // Close.
    virtual OsError OpenForReading(const char* name, bool followLinks, FileHandle& handle);

    // Creates the file NAME, which must not exist yet, and opens it for writing at position 0,
    // sharing nothing as OpenForReading does. Fails with an error for which IsAlreadyThere holds
    // when anything of that name exists, a symbolic link included (never followed, even when it
    // dangles). The new file gets the permission bits of the open file PERMISSIONS_OF less the
    // process's umask, or 0666 less the umask when PERMISSIONS_OF is kNoFile (POSIX; on Windows
    // the folder's defaults apply). On success sets HANDLE.
    virtual OsError CreateNew(const char* name, FileHandle permissionsOf, FileHandle& handle);

    // Opens the existing file NAME for writing at position 0, sharing nothing as OpenForReading
    // does, without following a symbolic link (fails when NAME is one) and without waiting.
    // Truncates nothing. The open is one the system checks as a write into a file that exists
    // (POSIX: O_CREAT without O_EXCL, so that fs.protected_regular refuses another user's file in
    // a sticky, world-writable folder); should NAME vanish in between, the file it then creates is
    // private to the user (0600 less the umask). On success sets HANDLE.
    virtual OsError OpenForWriting(const char* name, FileHandle& handle);

    // What the open file HANDLE is: POSIX fstat; Windows GetFileType and
    // GetFileInformationByHandle.
    virtual OsError Describe(FileHandle handle, FileFacts& facts);

    // Takes the hold that shuts other programs out of the open file HANDLE without waiting for
    // it: fails with an error for which IsInUse holds when another open of the file holds it.
    // EXCLUSIVE, for a file open for writing, shuts out every other hold; a shared one, for a file
    // open for reading, only an exclusive one, so that two readers may read one file at once.
    // POSIX: an advisory lock (flock), which programs that do not lock ignore; it fails with an
    // error for which IsNoLocks holds where the file system keeps no locks or cannot keep this one
    // (NFS emulates flock with byte-range locks, which refuse an exclusive hold on a file open for
    // reading). Windows: nothing to do (the share mode at open is the hold); returns 0.
    virtual OsError Hold(FileHandle handle, bool exclusive);

    // The length of the open file HANDLE in bytes; the position is left where it was.
    virtual OsError GetLength(FileHandle handle, std::uint64_t& length);

    // Reads up to COUNT bytes (COUNT > 0) at the current position into BUFFER and sets DONE to the
    // number read, which may be fewer than COUNT at any time and is 0 only at the end of the file.
    virtual OsError ReadSome(FileHandle handle, void* buffer, std::size_t count, std::size_t& done);

    // Writes up to COUNT bytes (COUNT > 0) from BUFFER at the current position and sets DONE to
    // the number written, which may be fewer than COUNT; 0 means no progress was possible.
    virtual OsError WriteSome(FileHandle handle, const void* buffer, std::size_t count, std::size_t& done);

    // Makes the open file HANDLE LENGTH bytes long; the position is left where it was.
    virtual OsError SetLength(FileHandle handle, std::uint64_t length);

    // Returns only when what was written into HANDLE is on the medium (POSIX fdatasync, Windows
    // FlushFileBuffers); a failure means data may be lost and is a file error like a failed write.
    virtual OsError Flush(FileHandle handle);

    // Starts writing the LENGTH bytes at OFFSET that were written into HANDLE to the medium, and
    // returns without waiting for it: so that a large file is on its way while it is still being
    // written. POSIX: sync_file_range with SYNC_FILE_RANGE_WRITE. Windows offers a program nothing
    // of the kind: returns 0. A failure is a file error like a failed write; a file system that
    // cannot start it leaves all of it to the wait (returns 0).
    virtual OsError StartWriteBack(FileHandle handle, std::uint64_t offset, std::uint64_t length);

    // What the close of a written file needs before the one wait: POSIX starts the write-back of
    // all that is left (sync_file_range over the whole file); Windows, which has no later wait for
    // one file, flushes the file here (FlushFileBuffers). A failure is a file error like a failed
    // write.
    virtual OsError FinishWriting(FileHandle handle);

    // Returns only when everything written on the file system that holds the folder of NAME, the
    // folder's entries included, is on the medium: the one wait after FinishWriting of every file
    // written there. POSIX: syncfs of the folder, which reports the write-back errors of the file
    // system since the last wait. Windows: returns 0 (every file was flushed by FinishWriting,
    // and every rename is written through).
    virtual OsError WaitForMedium(const char* name);

    // Closes HANDLE, which is gone afterwards whatever the result (it is never closed twice).
    virtual OsError Close(FileHandle handle);

    // Gives the file FROM the name TO in one step, replacing a file of that name: a reader of TO
    // finds either the old file or the new one, never a mixture or nothing. Neither name is
    // followed when it is a symbolic link. POSIX rename; Windows MoveFileExW with
    // MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH, on a file that is closed.
    virtual OsError Rename(const char* from, const char* to);

    // Removes the file NAME; used only on files that the layer itself created.
    virtual OsError Remove(const char* name);

    // The primitives in force: the real ones unless an Override is alive.
    static NativeFiles& Current();

    // Puts PRIMITIVES in force until the scope ends. Scopes nest.
    class Override {
    public:
        explicit Override(NativeFiles& primitives);
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        NativeFiles* m_previous;
    };
};

// What the portable layer needs to know about the platform's error numbers.

// The call was interrupted before it did anything and may simply be made again (POSIX EINTR;
// never on Windows).
bool IsInterrupted(OsError error);
// A file of that name exists already (EEXIST; ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS).
bool IsAlreadyThere(OsError error);
// The file system keeps no locks, or not this one, so the hold cannot be taken (ENOLCK, EBADF and
// the like; never on Windows).
bool IsNoLocks(OsError error);
// Nothing exists under the name, or a folder on its way does not (ENOENT; ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND). Not a name that exists and cannot be opened.
bool IsMissing(OsError error);
// Another open of the file holds it (EWOULDBLOCK; ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION):
// it may be free again in a moment.
bool IsInUse(OsError error);

// How many bytes at the start of the path NAME name its folder, with the separator that ends it:
// 0 for a bare name in the current folder. POSIX: up to the last '/'. Windows: up to the last
// '\\' or '/', or past a drive's colon ("C:name").
std::size_t FolderLength(const char* name);

// Reasons for which the layer itself refuses a file, as the platform's error numbers, so that
// the reports read like those of the platform.
enum class Refusal {
    diskFull,     // a write made no progress: ENOSPC, ERROR_DISK_FULL
    inUse,        // the file is held open already: EWOULDBLOCK, ERROR_SHARING_VIOLATION
    isLink,       // a name to be written is a symbolic link: ELOOP, ERROR_CANT_ACCESS_FILE
    isDirectory,  // EISDIR, ERROR_ACCESS_DENIED
    notAFile,     // a device, FIFO or socket, or a file that changed while it was opened: ENXIO,
                  // ERROR_BAD_FILE_TYPE
};
OsError ErrorFor(Refusal reason);

// The CFileException cause for ERROR: the platform's one table. 0 gives CFileException::none.
int CauseOf(OsError error);

// The platform's own text for ERROR, without a final full stop or line break (strerror;
// FormatMessage, in UTF-8).
CString ErrorText(OsError error);

// Called once at the start of the program, before any file is opened: makes failures of the file
// system reach the layer as failed calls, never as a signal or a box of the system. POSIX: ignores
// SIGXFSZ, so that a write beyond the file size limit fails with EFBIG (a full disk to the user)
// instead of killing the program. Windows: SetErrorMode(SEM_FAILCRITICALERRORS |
// SEM_NOOPENFILEERRORBOX).
void PrepareProcess();

}  // namespace native
