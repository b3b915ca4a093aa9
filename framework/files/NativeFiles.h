#pragma once
// NativeFiles: the few operating-system file primitives that CFile is built on. CFile, the same
// on every platform, holds the rules (names, sharing, the read and write loops, what a short
// write means, the reports); each platform implements these primitives once, in posix/ or
// win32/.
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
// Names are the framework's CString texts: UTF-8 on Windows (the primitives convert them at the
// boundary), bytes as given on POSIX. A primitive that takes a FOLDER and a NAME finds NAME in
// the folder that FOLDER has open (OpenFolder), so that a folder renamed or swapped while an
// operation runs cannot redirect it (POSIX: the *at calls); with FOLDER kNoFile, NAME is a path
// as the user gave it, relative to the current folder.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/CString.h"

namespace files {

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
    // The length, and stamps that change whenever the file's content or state is changed (POSIX
    // st_mtim and st_ctim in nanoseconds; Windows the last write and change times). Only compared
    // with themselves.
    std::uint64_t length = 0;
    std::uint64_t modified = 0;
    std::uint64_t changed = 0;
    // Whether the file belongs to the user the process runs as (POSIX st_uid; Windows: always).
    bool mine = true;
};

class NativeFiles {
public:
    virtual ~NativeFiles() = default;

    // Opens the folder that holds NAME (its path up to FolderLength; the current folder for a bare
    // name), following links, for use as the FOLDER of the calls below and for WaitForDisk. It
    // is opened for nothing but that. POSIX: it never blocks its removal or renaming by others.
    // Windows: it cannot be renamed while it is open (Windows refuses that anyway while files in
    // it are open), and each call checks, where a name comes back missing, that the folder's path
    // still leads to it (folderMoved otherwise). On success sets FOLDER, which the caller must
    // Close.
    virtual OsError OpenFolder(const char* name, FileHandle& folder);

    // Tells what NAME is without opening it for reading or writing and without any other side
    // effect. FOLLOW_LINKS false: a symbolic link is described itself (kind link), not its target.
    // FOLLOW_LINKS true: the target is described. POSIX: fstatat, with AT_SYMLINK_NOFOLLOW or not.
    // Windows: the attributes of the name tell the kind (a reparse point is a link, a device is
    // other); the identity may be left zero for anything but a regular file reached through
    // FOLLOW_LINKS true, where CFile compares it with the files it holds (an open with no access
    // rights is no side effect there).
    virtual OsError Stat(FileHandle folder, const char* name, bool followLinks, FileFacts& facts);

    // Opens the existing file NAME for reading, at position 0, without waiting for anything (a FIFO
    // without a writer does not block). FOLLOW_LINKS false: fails when NAME itself is a symbolic
    // link. Shares nothing where the platform can refuse others at open time (Windows: a share mode
    // of 0, failing with the sharing error while another program has the file open); on POSIX the
    // lock (flock) is taken afterwards by Lock. On success sets HANDLE, which the caller must
    // Close.
    virtual OsError OpenForReading(FileHandle folder, const char* name, bool followLinks, FileHandle& handle);

    // Creates a new file without a name in FOLDER, for writing at position 0: nobody can open it,
    // and it is removed with its last handle, also when the process is killed, until Commit gives
    // it a name. POSIX: O_TMPFILE, where the file system offers it and /proc lets it be linked in
    // later; fails with an error for which IsUnsupported holds elsewhere, and on Windows always.
    // The new file gets the permission bits of the open file PERMISSIONS_OF less the umask, or 0666
    // less the umask when PERMISSIONS_OF is kNoFile. On success sets HANDLE.
    virtual OsError CreateUnnamed(FileHandle folder, FileHandle permissionsOf, FileHandle& handle);

    // Creates the temporary file NAME in FOLDER, which must not exist yet, and opens it for writing
    // at position 0, sharing nothing as OpenForReading does. Fails with an error for which
    // IsAlreadyThere holds when anything of that name exists, a symbolic link included (never
    // followed, even when it dangles). Permission bits as CreateUnnamed gives them (POSIX; on
    // Windows the folder's defaults apply). Windows marks it to be deleted when its handle is
    // closed (FileDispositionInfo), so that a process that is ended leaves nothing; on POSIX it
    // stays when the process is killed, and a later run removes it once nobody has it locked. The
    // caller must open the file with DELETE access on Windows; Commit clears the mark. On success
    // sets HANDLE.
    virtual OsError CreateTemporary(FileHandle folder, const char* name, FileHandle permissionsOf, FileHandle& handle);

    // Opens the existing file NAME for writing at position 0, sharing nothing as OpenForReading
    // does, without following a symbolic link (fails when NAME is one) and without waiting.
    // Truncates nothing. The open is one the system checks as a write into a file that exists
    // (POSIX: O_CREAT without O_EXCL, so that fs.protected_regular refuses another user's file in
    // a sticky, world-writable folder; Windows: DELETE access too, which a replace or a removal
    // needs); should NAME vanish in between, the file it then creates is private to the user
    // (0600 less the umask). On success sets HANDLE.
    virtual OsError OpenForWriting(FileHandle folder, const char* name, FileHandle& handle);

    // What the open file HANDLE is: POSIX fstat; Windows GetFileType and
    // GetFileInformationByHandle.
    virtual OsError Describe(FileHandle handle, FileFacts& facts);

    // Takes the lock that shuts other programs out of the open file HANDLE without waiting for
    // it: fails with an error for which IsInUse holds when another open of the file has it.
    // EXCLUSIVE, for a file open for writing, shuts out every other lock; a shared one, for a file
    // open for reading, only an exclusive one, so that two readers may read one file at once.
    // POSIX: an advisory lock (flock), which programs that do not lock ignore; it fails with an
    // error for which IsNoLocks holds where the file system keeps no locks or cannot keep this one
    // (NFS emulates flock with byte-range locks, which refuse an exclusive lock on a file open for
    // reading). Windows: nothing to do (the share mode 0 of the open shuts others out); returns 0.
    virtual OsError Lock(FileHandle handle, bool exclusive);

    // The length of the open file HANDLE in bytes; the position is left where it was.
    virtual OsError GetLength(FileHandle handle, std::uint64_t& length);

    // Puts the position of the open file HANDLE back at its start, to read it again.
    virtual OsError Rewind(FileHandle handle);

    // Asks the system to tell when another open of the file HANDLE (open for reading) may change
    // it, for WasOpenedForWriting. Linux: a read lease (F_SETLEASE F_RDLCK), which any open for
    // writing or truncate breaks, a shared writable mapping included; it is given up at once when
    // it breaks, so that the other program does not wait. Fails (and the caller goes on without)
    // where it cannot be taken: a file of another user without CAP_LEASE, a file that is open for
    // writing already, a file system without leases. Windows: nothing to do (a file open without
    // sharing cannot be opened for writing by others); fails as unsupported.
    virtual OsError WatchForWriters(FileHandle handle);

    // Whether, since WatchForWriters succeeded on HANDLE, anything opened the file for writing or
    // truncated it: OPENED true then.
    virtual OsError WasOpenedForWriting(FileHandle handle, bool& opened);

    // Reads up to COUNT bytes (COUNT > 0) at the current position into BUFFER and sets DONE to the
    // number read, which may be fewer than COUNT at any time and is 0 only at the end of the file.
    virtual OsError ReadSome(FileHandle handle, void* buffer, std::size_t count, std::size_t& done);

    // Writes up to COUNT bytes (COUNT > 0) from BUFFER at the current position and sets DONE to
    // the number written, which may be fewer than COUNT; 0 means no progress was possible.
    virtual OsError WriteSome(FileHandle handle, const void* buffer, std::size_t count, std::size_t& done);

    // Starts writing the LENGTH bytes at OFFSET that were written into HANDLE to the disk, and
    // returns without waiting for it: so that a large file is on its way while it is still being
    // written. POSIX: sync_file_range with SYNC_FILE_RANGE_WRITE. Windows offers a program nothing
    // of the kind: returns 0. A failure is a file error like a failed write; a file system that
    // cannot start it leaves all of it to the wait (returns 0).
    virtual OsError StartWriteBack(FileHandle handle, std::uint64_t offset, std::uint64_t length);

    // What a complete file needs before the wait for the disk: POSIX starts the write-back of
    // all that is left (sync_file_range over the whole file); Windows, which has no later wait for
    // one file, flushes the file here (FlushFileBuffers). A failure is a file error like a failed
    // write.
    virtual OsError FinishWriting(FileHandle handle);

    // Returns only when everything written on the file system that holds FOLDER (or, for kNoFile,
    // the folder of NAME), the folders' entries included, is on the disk: the wait after
    // FinishWriting of every file written there. POSIX: syncfs, which reports the write-back
    // errors of the file system since the last wait. Windows: flushes FOLDER's entries where it
    // can, else returns 0 (every file was flushed by FinishWriting).
    virtual OsError WaitForDisk(FileHandle folder, const char* name);

    // Closes HANDLE, which is invalid afterwards whatever the result (it is never closed twice).
    virtual OsError Close(FileHandle handle);

    // Gives the new file FILE, made by CreateUnnamed or by CreateTemporary under the name
    // TEMPORARY, the name NAME in FOLDER, in one step, while FILE stays open: a reader of NAME
    // finds either what was there or the whole new file, never a mixture (POSIX: never nothing
    // either; Windows renames no file over one that is open, so the replaced file is moved to a
    // backup name first, under a name of BackupNameFor's form that tells a later run where it came
    // from and which file replaced it, and for that moment the name leads nowhere). REPLACED kNoFile: nothing may be under
    // NAME; when something is (a file another program made meanwhile, a link), fails with
    // ErrorFor(Refusal::nameTaken) and changes nothing (POSIX renameat2 RENAME_NOREPLACE or linkat;
    // Windows a rename through FILE without replacing). Otherwise REPLACED holds the file that was
    // found under NAME, and only that file is replaced: when NAME leads elsewhere by now, fails
    // with nameTaken and changes nothing (POSIX renameat2 RENAME_EXCHANGE and a check of what came
    // back; Windows: REPLACED was opened with DELETE access and without FILE_SHARE_DELETE, so
    // nobody could move it). For an unnamed FILE, TEMPORARY is a free name that the step may use in
    // between. Neither name is followed when it is a symbolic link. Should a replaced file that was
    // moved to a backup name fail to be put back under NAME after a failed step, fails with
    // ErrorFor(Refusal::notPutBack) and sets KEPT_AS to the name in FOLDER under which it stays
    // (nothing is removed).
    virtual OsError Commit(FileHandle folder, FileHandle file, const char* temporary, const char* name,
                           FileHandle replaced, CString& keptAs);

    // Removes the name NAME from FOLDER: a temporary of the framework's own, or a symbolic link.
    virtual OsError Remove(FileHandle folder, const char* name);

    // Gives the file FROM in FOLDER the name TO, which must be free: fails with
    // ErrorFor(Refusal::nameTaken) and changes nothing when anything is under TO. Neither name is
    // followed when it is a symbolic link. The way a file moved to a backup name is put back to its
    // name.
    virtual OsError RenameToFree(FileHandle folder, const char* from, const char* to);

    // Moves the file that LOCKED has open (a file found under NAME and then locked) from NAME in
    // FOLDER to the free name KEPT, a temporary's, with the mark that CreateTemporary gives a
    // temporary, while NAME still leads to it: when NAME leads elsewhere by now, fails with
    // nameTaken and changes nothing. Nothing is removed: a change of several names keeps so what it
    // replaces or removes until it is whole, and can be taken back (CKeptFiles). POSIX: renameat2
    // RENAME_NOREPLACE and a check of what moved; Windows: a rename through LOCKED, which was
    // opened with DELETE access and without FILE_SHARE_DELETE.
    virtual OsError MoveAside(FileHandle folder, const char* name, FileHandle locked, const char* kept);

    // Gives the temporary KEPT in FOLDER (moved aside by MoveAside, or kept by KeepTemporary) the
    // name NAME, which must be free (nameTaken otherwise, and nothing changes), and takes its mark
    // away.
    virtual OsError MoveBack(FileHandle folder, const char* kept, const char* name);

    // Keeps the new file FILE, made by CreateUnnamed or by CreateTemporary under the name
    // TEMPORARY, as a temporary under that name once its handle is closed, so that MoveBack can
    // give it its name later: for a caller that may not keep every new file open until the end.
    // POSIX: an unnamed file is linked in under TEMPORARY (which must be free), with the mark.
    // Windows: the file takes its final attributes (see TakeAccess) and loses its delete-on-close
    // mark. Either way a process that is killed afterwards leaves a temporary of the framework's
    // form, which a later run removes.
    virtual OsError KeepTemporary(FileHandle folder, FileHandle file, const char* temporary);

    // Whether the open file HANDLE carries the mark that CreateTemporary gives a temporary where
    // the file system keeps one (POSIX: the extended attribute user.parvolo.temporary; Commit
    // takes it away again before the file gets its name). UNSUPPORTED: the file system keeps no
    // such marks, so the form of the name is all there is to tell.
    enum class Mark { marked, unmarked, unsupported };
    virtual OsError ReadMark(FileHandle handle, Mark& mark);

    // The names in FOLDER that begin with PREFIX, in no particular order.
    virtual OsError ListNames(FileHandle folder, const char* prefix, std::vector<CString>& names);

    // Gives the new file FILE no wider access than the file its bytes come from (BITS_FROM, the
    // file copied or the first of those joined) and, when it replaces one, the file REPLACED
    // (kNoFile: none) had. POSIX: the permission bits both allow, the group of the replaced file
    // (else of BITS_FROM) where the user may set it, and no group bits where the new file's group
    // is another. Windows: the replaced file's DACL and its hidden and system attributes, and the
    // mark of the web (the Zone.Identifier stream) of BITS_FROM.
    virtual OsError TakeAccess(FileHandle file, FileHandle bitsFrom, FileHandle replaced);

    // The signal of a stop request that came since the last call while they were noted
    // (NoteStopRequests), which is then forgotten; 0 when none came. Windows: always 0.
    virtual int TakeStopRequest();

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

// What the portable part needs to know about the platform's error numbers.

// The call was interrupted before it did anything and may simply be made again (POSIX EINTR;
// never on Windows).
bool IsInterrupted(OsError error);
// A file of that name exists already (EEXIST; ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS).
bool IsAlreadyThere(OsError error);
// The file system or the platform does not offer the call (EOPNOTSUPP, EISDIR and the like of
// an O_TMPFILE that the kernel or the file system lacks; always for CreateUnnamed on Windows).
bool IsUnsupported(OsError error);
// The file system keeps no locks, or not this one, so the lock cannot be taken (ENOLCK, EBADF and
// the like; never on Windows).
bool IsNoLocks(OsError error);
// Nothing exists under the name, or a folder on its way does not (ENOENT; ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND). Not a name that exists and cannot be opened.
bool IsMissing(OsError error);
// The file would grow past the largest file that its file system (or a limit of the process)
// allows, as FAT's 4 GiB less a byte (EFBIG; ERROR_FILE_TOO_LARGE): a full disk, of another kind.
bool IsTooLarge(OsError error);
// A write to a file open for writing refused by its file system, which is how a FUSE file system
// such as fusefat says that the disk is full or the file at its limit (EPERM; never on Windows,
// where the system says which).
bool IsWriteRefused(OsError error);
// Another open of the file has it locked or shut off (EWOULDBLOCK; ERROR_SHARING_VIOLATION,
// ERROR_LOCK_VIOLATION):
// it may be free again in a moment.
bool IsInUse(OsError error);

// How many bytes at the start of the path NAME name its folder, with the separator that ends it:
// 0 for a bare name in the current folder. POSIX: up to the last '/'. Windows: up to the last
// '\\' or '/', or past a drive's colon ("C:name").
std::size_t FolderLength(const char* name);

// Reasons for which the framework itself refuses a file. The first two are the platform's own
// error numbers, so that the reports read like those of the platform and IsInUse holds for inUse;
// the others are the framework's own numbers (negative, which no platform uses), each with a cause
// and a text of its own. (A folder is one of those: Windows would call it access denied.)
enum class Refusal {
    diskFull,      // a write made no progress: ENOSPC, ERROR_DISK_FULL
    inUse,         // the file is open already: EWOULDBLOCK, ERROR_SHARING_VIOLATION
    isDirectory,   // a folder where a file was expected
    isLink,        // a name to be written is a symbolic link (on Windows any reparse point)
    danglingLink,  // a name to be read is a symbolic link that leads to nothing
    notAFile,      // a device, FIFO or socket, or a file that changed while it was opened
    nameTaken,     // the name no longer leads to what was found there: another program's file
    shortName,     // the name is the short (8.3) name that Windows made for another file
    folderMoved,   // the run's folder is no longer where its path leads
    endsInDotOrBlank,  // Windows would read the name without the dots and blanks at its end
    otherCase,     // the name reaches a file spelled in another case, or one beside it differs
                   // from it only in case (Wine, a case-sensitive folder)
    notPutBack,    // a file moved to a backup name to be replaced could not be put back to its name
};
OsError ErrorFor(Refusal reason);

// Whether ERROR is one of the framework's own refusals, and which.
bool IsRefusal(OsError error, Refusal reason);

// The CFileException cause for ERROR: the platform's one table. 0 gives CFileException::none.
int CauseOf(OsError error);

// The CFileException cause of one of the framework's own refusals (IsRefusal), else
// CFileException::none; those have no text of the platform.
int CauseOfRefusal(OsError error);

// The platform's own text for ERROR, without a final full stop or line break (strerror;
// FormatMessage, in UTF-8).
CString ErrorText(OsError error);

// Called once at the start of the program, before any file is opened: makes failures of the file
// system reach the framework as failed calls, never as a signal or a box of the system. POSIX:
// ignores SIGXFSZ, so that a write beyond the file size limit fails with EFBIG (a full disk to the
// user) instead of killing the program, and raises the limit of open files to the most it may (a
// caller may keep every file it writes open until the last one is written). Windows: SetErrorMode(
// SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX).
void PrepareProcess();

// Stop requests. While an operation writes, the requests to stop the program (POSIX SIGTERM, SIGHUP
// at logout, SIGINT) must not end it at once, which would leave its new files behind: the handler
// only notes the request, the files library's next call raises CStopException, the operation ends
// as a failure does, and the framework then ends the process with the same signal. Windows sends a
// program that runs without its event loop no request it could take: TerminateProcess ends it, and
// the temporaries' delete-on-close marks clean up.

// Starts noting stop requests (ON true) or ends it, so that a request ends the program at once
// again, as by default; a request noted and not yet taken (NativeFiles::TakeStopRequest) then ends
// it. Nests: only the outermost pair counts.
void NoteStopRequests(bool on);

// Ends the process as SIGNAL ends it by default, without doing anything else first (no handler,
// no static destructors), so that the exit status tells the signal.
[[noreturn]] void EndForStop(int signal);

}  // namespace files
