// The file primitives on POSIX, and the one table from errno to the file exception's causes.

#include "files/NativeFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "files/CFileException.h"
#include "files/internal/ErrorCauses.h"

namespace files {

namespace {

// Every descriptor the framework opens: not inherited by programs it might start, never a terminal
// that becomes the controlling one, and an open that never waits for a FIFO's other end.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// The mark of a named temporary, so that a later run removes only files that this program made.
constexpr char kMarkAttribute[] = "user.parvolo.temporary";
constexpr char kMarkValue[] = "1";

// A file system, or a kind of file, that keeps no user attributes.
bool MarksUnsupported(OsError error) { return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS || error == EPERM; }

// Gives the open file HANDLE the mark, or takes it away. Where the file system keeps no mark
// nothing happens: the form of the name is what tells a temporary there. A mark on a file under a
// name of the user's does no harm: only names of a temporary's form are ever swept.
void SetMark(FileHandle handle, bool marked)
{
    const int fd = static_cast<int>(handle);
    if (marked)
        ::fsetxattr(fd, kMarkAttribute, kMarkValue, sizeof kMarkValue - 1, 0);
    else
        ::fremovexattr(fd, kMarkAttribute);
}

OsError Result(int returned) { return returned == -1 ? errno : 0; }

int Descriptor(FileHandle handle) { return static_cast<int>(handle); }

// The descriptor that the *at calls take for FOLDER.
int At(FileHandle folder) { return folder == kNoFile ? AT_FDCWD : Descriptor(folder); }

OsError OpenDescriptorAt(FileHandle folder, const char* name, int flags, mode_t mode, FileHandle& handle)
{
    const int fd = ::openat(At(folder), name, flags | kOpenFlags, mode);
    if (fd < 0)
        return errno;
    handle = fd;
    return 0;
}

OsError OpenDescriptor(const char* name, int flags, mode_t mode, FileHandle& handle)
{
    return OpenDescriptorAt(kNoFile, name, flags, mode, handle);
}

// The read, write and execute bits of the open file LIKE, as a copy gets them (never set-user-ID
// and the like); MODE is left as it is for kNoFile.
OsError ModeOf(FileHandle like, mode_t& mode)
{
    if (like == kNoFile)
        return 0;
    struct stat status {};
    if (::fstat(Descriptor(like), &status) != 0)
        return errno;
    mode = status.st_mode & 0777;
    return 0;
}

std::uint64_t Nanoseconds(const struct timespec& time)
{
    return static_cast<std::uint64_t>(time.tv_sec) * 1000000000u + static_cast<std::uint64_t>(time.tv_nsec);
}

FileKind KindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::regular;
    if (S_ISDIR(mode))
        return FileKind::directory;
    if (S_ISLNK(mode))
        return FileKind::link;
    return FileKind::other;
}

void Fill(const struct stat& status, FileFacts& facts)
{
    facts.kind = KindOf(status.st_mode);
    facts.identity = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    facts.permissions = static_cast<unsigned>(status.st_mode & 07777);
    facts.length = static_cast<std::uint64_t>(status.st_size);
    facts.modified = Nanoseconds(status.st_mtim);
    facts.changed = Nanoseconds(status.st_ctim);
    facts.mine = status.st_uid == ::geteuid();
}

}  // namespace

OsError NativeFiles::OpenFolder(const char* name, FileHandle& folder)
{
    const std::size_t length = FolderLength(name);
    const std::string path = length == 0 ? std::string(".") : std::string(name, length);
    return OpenDescriptor(path.c_str(), O_RDONLY | O_DIRECTORY, 0, folder);
}

OsError NativeFiles::Stat(FileHandle folder, const char* name, bool followLinks, FileFacts& facts)
{
    struct stat status {};
    if (::fstatat(At(folder), name, &status, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    Fill(status, facts);
    return 0;
}

OsError NativeFiles::OpenForReading(FileHandle folder, const char* name, bool followLinks, FileHandle& handle)
{
    return OpenDescriptorAt(folder, name, O_RDONLY | (followLinks ? 0 : O_NOFOLLOW), 0, handle);
}

OsError NativeFiles::CreateUnnamed(FileHandle folder, FileHandle permissionsOf, FileHandle& handle)
{
    // A file made with O_TMPFILE gets a name only through /proc/self/fd (linkat with AT_EMPTY_PATH
    // needs a privilege that users lack): without /proc it could never be committed.
    static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
    if (!procMounted)
        return EOPNOTSUPP;
    mode_t mode = 0666;
    if (const OsError error = ModeOf(permissionsOf, mode))
        return error;
    const OsError error = OpenDescriptorAt(folder, ".", O_WRONLY | O_TMPFILE, mode, handle);
    return IsUnsupported(error) ? EOPNOTSUPP : error;
}

OsError NativeFiles::CreateTemporary(FileHandle folder, const char* name, FileHandle permissionsOf,
                                     FileHandle& handle)
{
    mode_t mode = 0666;
    if (const OsError error = ModeOf(permissionsOf, mode))
        return error;
    // O_EXCL with O_CREAT never follows a symbolic link, not even a dangling one.
    if (const OsError error = OpenDescriptorAt(folder, name, O_WRONLY | O_CREAT | O_EXCL, mode, handle))
        return error;
    SetMark(handle, true);
    return 0;
}

OsError NativeFiles::OpenForWriting(FileHandle folder, const char* name, FileHandle& handle)
{
    // NOTE: O_CREAT is what makes the kernel apply fs.protected_regular to a file that exists; a
    // plain O_WRONLY open of another user's file in a sticky folder would pass.
    return OpenDescriptorAt(folder, name, O_WRONLY | O_CREAT | O_NOFOLLOW, 0600, handle);
}

OsError NativeFiles::Describe(FileHandle handle, FileFacts& facts)
{
    struct stat status {};
    if (::fstat(Descriptor(handle), &status) != 0)
        return errno;
    Fill(status, facts);
    return 0;
}

OsError NativeFiles::Lock(FileHandle handle, bool exclusive)
{
    return Result(::flock(Descriptor(handle), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB));
}

OsError NativeFiles::GetLength(FileHandle handle, std::uint64_t& length)
{
    struct stat status {};
    if (::fstat(Descriptor(handle), &status) != 0)
        return errno;
    length = static_cast<std::uint64_t>(status.st_size);
    return 0;
}

OsError NativeFiles::Rewind(FileHandle handle)
{
    return Result(::lseek(Descriptor(handle), 0, SEEK_SET) == -1 ? -1 : 0);
}

namespace {

// A lease that breaks is given up at once: the other program's open waits for that (up to
// fs.lease-break-time, 45 s by default, when nobody does), and the lease is gone, which is what
// WasOpenedForWriting looks for.
extern "C" void GiveUpLease(int /*signal*/, siginfo_t* info, void* /*context*/)
{
    const int saved = errno;
    ::fcntl(info->si_fd, F_SETLEASE, F_UNLCK);
    errno = saved;
}

bool HandleLeaseBreaks()
{
    struct sigaction action {};
    action.sa_sigaction = GiveUpLease;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    return ::sigaction(SIGIO, &action, nullptr) == 0;
}

}  // namespace

OsError NativeFiles::WatchForWriters(FileHandle handle)
{
    // NOTE: The signal is taken before the first lease: by default SIGIO would end the program.
    static const bool handled = HandleLeaseBreaks();
    if (!handled)
        return EOPNOTSUPP;
    // F_SETSIG names the descriptor in the signal, so that the handler knows which lease broke.
    if (::fcntl(Descriptor(handle), F_SETSIG, SIGIO) != 0)
        return errno;
    return Result(::fcntl(Descriptor(handle), F_SETLEASE, F_RDLCK));
}

OsError NativeFiles::WasOpenedForWriting(FileHandle handle, bool& opened)
{
    // A lease that is breaking, or was given up, is no read lease any more.
    const int lease = ::fcntl(Descriptor(handle), F_GETLEASE);
    if (lease == -1)
        return errno;
    opened = lease != F_RDLCK;
    return 0;
}

OsError NativeFiles::ReadSome(FileHandle handle, void* buffer, std::size_t count, std::size_t& done)
{
    const ssize_t got = ::read(Descriptor(handle), buffer, count);
    if (got < 0)
        return errno;
    done = static_cast<std::size_t>(got);
    return 0;
}

OsError NativeFiles::WriteSome(FileHandle handle, const void* buffer, std::size_t count, std::size_t& done)
{
    const ssize_t put = ::write(Descriptor(handle), buffer, count);
    if (put < 0)
        return errno;
    done = static_cast<std::size_t>(put);
    return 0;
}

OsError NativeFiles::StartWriteBack(FileHandle handle, std::uint64_t offset, std::uint64_t length)
{
    const OsError error = Result(::sync_file_range(Descriptor(handle), static_cast<off_t>(offset),
                                                   static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE));
    // A file system that cannot start it leaves all of it to the wait.
    if (error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == ESPIPE)
        return 0;
    return error;
}

OsError NativeFiles::FinishWriting(FileHandle handle)
{
    // Offset and length 0: the whole file, to its end.
    return NativeFiles::StartWriteBack(handle, 0, 0);
}

OsError NativeFiles::WaitForDisk(FileHandle folder, const char* name)
{
    if (folder != kNoFile)
        return Result(::syncfs(Descriptor(folder)));
    FileHandle opened = kNoFile;
    if (const OsError error = OpenFolder(name, opened))
        return error;
    const OsError synced = Result(::syncfs(Descriptor(opened)));
    const OsError closed = Result(::close(Descriptor(opened)));
    return synced != 0 ? synced : closed;
}

OsError NativeFiles::Close(FileHandle handle) { return Result(::close(Descriptor(handle))); }

namespace {

// renameat2 where the file system offers the flag; EINVAL (or ENOSYS) where it does not.
OsError RenameAt(FileHandle folder, const char* from, const char* to, unsigned flags)
{
    return Result(::renameat2(At(folder), from, At(folder), to, flags));
}

bool FlagUnsupported(OsError error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Whether NAME in FOLDER is the file that HANDLE has open, without following a link.
OsError IsSameFile(FileHandle folder, const char* name, FileHandle handle, bool& same)
{
    struct stat named {};
    struct stat opened {};
    if (::fstatat(At(folder), name, &named, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (::fstat(Descriptor(handle), &opened) != 0)
        return errno;
    same = named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
    return 0;
}

// 0 when NAME in FOLDER is still the file that LOCKED has open; nameTaken when it is another file
// or nothing, or the error of the lstat.
OsError StillLocked(FileHandle folder, const char* name, FileHandle locked)
{
    bool same = false;
    if (const OsError error = IsSameFile(folder, name, locked, same))
        return IsMissing(error) ? ErrorFor(Refusal::nameTaken) : error;
    return same ? 0 : ErrorFor(Refusal::nameTaken);
}

// After a step that put what stood under a name at TEMPORARY: unlinks TEMPORARY when it is the file
// that LOCKED has open, else takes the step back with UNDO and refuses.
template <typename Undo>
OsError UnlinkIfLocked(FileHandle folder, const char* temporary, FileHandle locked, Undo undo)
{
    if (const OsError refused = StillLocked(folder, temporary, locked)) {
        undo();
        return refused;
    }
    return Result(::unlinkat(At(folder), temporary, 0));
}

// Gives the unnamed FILE the name NAME, which must be free: linkat fails with EEXIST otherwise.
OsError LinkIn(FileHandle folder, FileHandle file, const char* name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(Descriptor(file));
    return Result(::linkat(AT_FDCWD, self.c_str(), At(folder), name, AT_SYMLINK_FOLLOW));
}

// Puts the named file TEMPORARY under NAME, which must be free.
OsError RenameNoReplace(FileHandle folder, const char* temporary, const char* name)
{
    const OsError renamed = RenameAt(folder, temporary, name, RENAME_NOREPLACE);
    if (!FlagUnsupported(renamed))
        return renamed;
    // NOTE: Without RENAME_NOREPLACE (some file systems lack it), a hard link takes only a free
    // name; where hard links are missing too (FAT), an lstat just before the rename is the best
    // left.
    const OsError linked = Result(::linkat(At(folder), temporary, At(folder), name, 0));
    if (linked == 0)
        return Result(::unlinkat(At(folder), temporary, 0));
    if (linked == EEXIST)
        return linked;
    struct stat status {};
    if (::fstatat(At(folder), name, &status, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return RenameAt(folder, temporary, name, 0);
}

// Puts the named file TEMPORARY under NAME in place of the file that REPLACED holds, and
// only of that one.
OsError Exchange(FileHandle folder, const char* temporary, const char* name, FileHandle replaced)
{
    const OsError exchanged = RenameAt(folder, temporary, name, RENAME_EXCHANGE);
    if (FlagUnsupported(exchanged)) {
        // An lstat just before the rename is the best left.
        if (const OsError refused = StillLocked(folder, name, replaced))
            return refused;
        return RenameAt(folder, temporary, name, 0);
    }
    if (exchanged != 0)
        return IsMissing(exchanged) ? ErrorFor(Refusal::nameTaken) : exchanged;
    // TEMPORARY now names what was under NAME: the old file, unless another program put its own
    // there meanwhile, which is put back.
    return UnlinkIfLocked(folder, temporary, replaced, [&] { RenameAt(folder, temporary, name, RENAME_EXCHANGE); });
}

}  // namespace

OsError NativeFiles::Commit(FileHandle folder, FileHandle file, const char* temporary, const char* name,
                            FileHandle replaced, CString& /*keptAs*/)
{
    // A file made with O_TMPFILE has no link yet.
    struct stat status {};
    if (::fstat(Descriptor(file), &status) != 0)
        return errno;
    const bool named = status.st_nlink != 0;
    // Whatever stands under the temporary's name while the process could be killed carries the
    // mark, so that a later run removes it: the new file before the exchange (an unnamed one needs
    // a name for it), the replaced one after. The new file's mark is removed once it has its name.
    if (!named) {
        if (replaced == kNoFile) {
            const OsError linked = LinkIn(folder, file, name);
            return IsAlreadyThere(linked) ? ErrorFor(Refusal::nameTaken) : linked;
        }
        SetMark(file, true);
        if (const OsError error = LinkIn(folder, file, temporary)) {
            SetMark(file, false);
            return error;
        }
    }
    if (replaced != kNoFile)
        SetMark(replaced, true);
    const OsError committed =
        replaced == kNoFile ? RenameNoReplace(folder, temporary, name) : Exchange(folder, temporary, name, replaced);
    if (committed != 0 && !named)
        ::unlinkat(At(folder), temporary, 0);
    if (committed == 0 || !named)
        SetMark(file, false);
    if (committed != 0 && replaced != kNoFile)
        SetMark(replaced, false);
    return IsAlreadyThere(committed) ? ErrorFor(Refusal::nameTaken) : committed;
}

namespace {

OsError RemoveLockedMarked(FileHandle folder, const char* name, FileHandle locked, const char* temporary)
{
    const OsError moved = RenameAt(folder, name, temporary, RENAME_NOREPLACE);
    if (FlagUnsupported(moved)) {
        if (const OsError refused = StillLocked(folder, name, locked))
            return refused;
        return Result(::unlinkat(At(folder), name, 0));
    }
    if (moved != 0)
        return IsMissing(moved) ? ErrorFor(Refusal::nameTaken) : moved;
    return UnlinkIfLocked(folder, temporary, locked, [&] { RenameAt(folder, temporary, name, RENAME_NOREPLACE); });
}

}  // namespace

OsError NativeFiles::RemoveLocked(FileHandle folder, const char* name, FileHandle locked, const char* temporary)
{
    // Marked before it is moved to a backup name, so that a run killed in between leaves a
    // temporary that a later run removes; it keeps no mark where it stays.
    SetMark(locked, true);
    const OsError removed = RemoveLockedMarked(folder, name, locked, temporary);
    if (removed != 0)
        SetMark(locked, false);
    return removed;
}

OsError NativeFiles::Remove(FileHandle folder, const char* name) { return Result(::unlinkat(At(folder), name, 0)); }

OsError NativeFiles::RenameToFree(FileHandle folder, const char* from, const char* to)
{
    const OsError renamed = RenameNoReplace(folder, from, to);
    return IsAlreadyThere(renamed) ? ErrorFor(Refusal::nameTaken) : renamed;
}

OsError NativeFiles::ReadMark(FileHandle handle, Mark& mark)
{
    char value[sizeof kMarkValue] = {};
    const ssize_t got = ::fgetxattr(Descriptor(handle), kMarkAttribute, value, sizeof value);
    if (got >= 0) {
        mark = std::string_view(value, static_cast<std::size_t>(got)) == kMarkValue ? Mark::marked : Mark::unmarked;
        return 0;
    }
    if (errno == ENODATA || errno == ERANGE) {
        mark = Mark::unmarked;
        return 0;
    }
    if (MarksUnsupported(errno)) {
        mark = Mark::unsupported;
        return 0;
    }
    return errno;
}

OsError NativeFiles::ListNames(FileHandle folder, const char* prefix, std::vector<CString>& names)
{
    // The listing reads through a descriptor of its own: closedir closes it.
    const int listing = ::openat(At(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return errno;
    DIR* const entries = ::fdopendir(listing);
    if (!entries) {
        const OsError error = errno;
        ::close(listing);
        return error;
    }
    const std::string_view wanted(prefix);
    OsError error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(entries);
        if (!entry) {
            error = errno;
            break;
        }
        if (std::string_view(entry->d_name).substr(0, wanted.size()) == wanted)
            names.emplace_back(entry->d_name);
    }
    ::closedir(entries);
    return error;
}

namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";

// The value of the extended attribute NAME of FD; none when it cannot be read.
std::optional<std::vector<char>> AttributeOf(int fd, const char* name)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0)
            return std::nullopt;
        std::vector<char> value(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE)  // grown in between: asked again
            return std::nullopt;
    }
    return std::nullopt;
}

// The names of the extended attributes of FD, empty when it has none or they cannot be told.
std::vector<std::string> AttributeNames(int fd)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size <= 0)
            return {};
        std::vector<char> list(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got < 0) {
            if (errno == ERANGE)
                continue;
            return {};
        }
        std::vector<std::string> names;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            names.emplace_back(list.data() + at);
            at += names.back().size() + 1;
        }
        return names;
    }
    return {};
}

// Gives FILE the extended attributes of REPLACED, as cp --preserve=all would: its POSIX ACL, the
// user's own attributes, and the system's (security.*, trusted.*) where the process may set them.
// What the file system does not keep, or the process may not set, is left out, never a failure.
// Returns false when REPLACED has an ACL that FILE did not get.
bool CopyAttributes(int file, int replaced)
{
    bool aclKept = true;
    for (const std::string& name : AttributeNames(replaced)) {
        const std::string_view view(name);
        const bool acl = view == kAccessAcl;
        // NOTE: File capabilities are to executables what the set-user-ID bit is, which a new file
        // does not get either: new bytes get no privilege of the old ones.
        const bool wanted = acl || ((view.substr(0, 5) == "user." || view.substr(0, 9) == "security." ||
                                     view.substr(0, 8) == "trusted.") &&
                                    view != "security.capability");
        if (!wanted)
            continue;
        const std::optional<std::vector<char>> value = AttributeOf(replaced, name.c_str());
        const bool set = value && ::fsetxattr(file, name.c_str(), value->data(), value->size(), 0) == 0;
        if (acl && !set)
            aclKept = false;
    }
    return aclKept;
}

}  // namespace

OsError NativeFiles::TakeAccess(FileHandle file, FileHandle bitsFrom, FileHandle replaced)
{
    struct stat made {};
    struct stat from {};
    if (::fstat(Descriptor(file), &made) != 0 || (bitsFrom != kNoFile && ::fstat(Descriptor(bitsFrom), &from) != 0))
        return errno;
    mode_t mode = made.st_mode & 0777;
    gid_t group = bitsFrom != kNoFile ? from.st_gid : made.st_gid;
    uid_t owner = static_cast<uid_t>(-1);
    if (replaced != kNoFile) {
        struct stat old {};
        if (::fstat(Descriptor(replaced), &old) != 0)
            return errno;
        mode &= old.st_mode & 0777;
        // The group bits of the file the bytes come from were meant for its own group.
        if (bitsFrom != kNoFile && from.st_gid != old.st_gid)
            mode &= ~static_cast<mode_t>(070);
        group = old.st_gid;
        if (old.st_uid != made.st_uid)
            owner = old.st_uid;
    }
    // The owner of the replaced file, where the process may give the file away (CAP_CHOWN); it
    // stays the user's otherwise.
    if (owner != static_cast<uid_t>(-1) && ::fchown(Descriptor(file), owner, group) == 0)
        made.st_gid = group;
    else if (owner != static_cast<uid_t>(-1) && errno != EPERM)
        return errno;
    if (made.st_gid != group && ::fchown(Descriptor(file), static_cast<uid_t>(-1), group) != 0) {
        // NOTE: A user who is not in that group may not give the file to it; the group bits then
        // would open the file to the members of another group, so they go.
        if (errno != EPERM)
            return errno;
        mode &= ~static_cast<mode_t>(070);
    }
    if (replaced != kNoFile) {
        // With an ACL the group bits are its mask, the most any named user or group gets, and not
        // what the owning group gets: a file that kept the bits without the ACL would give the
        // owning group what the ACL denied it. So without the ACL the group bits go too.
        if (!CopyAttributes(Descriptor(file), Descriptor(replaced)))
            mode &= ~static_cast<mode_t>(070);
        // An ACL that was set brought bits of its own; the bits narrow it (the group bits are its
        // mask then).
        if (::fstat(Descriptor(file), &made) != 0)
            return errno;
    }
    if (mode == (made.st_mode & 0777))
        return 0;
    return Result(::fchmod(Descriptor(file), mode));
}

bool IsInterrupted(OsError error) { return error == EINTR; }

bool IsAlreadyThere(OsError error) { return error == EEXIST; }

bool IsUnsupported(OsError error)
{
    // EISDIR: a kernel older than O_TMPFILE takes the flag for O_DIRECTORY.
    return error == EOPNOTSUPP || error == ENOTSUP || error == EISDIR || error == ENOSYS || error == EINVAL;
}

bool IsNoLocks(OsError error)
{
    // EBADF: NFS, whose emulation of flock by byte-range locks refuses an exclusive lock on a
    // descriptor open for reading (and the like on other file systems that emulate it).
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL || error == EBADF;
}

bool IsMissing(OsError error) { return error == ENOENT; }

bool IsInUse(OsError error) { return error == EWOULDBLOCK || error == EAGAIN; }

std::size_t FolderLength(const char* name)
{
    const std::string_view path(name);
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

OsError PlatformErrorFor(Refusal reason)
{
    switch (reason) {
    case Refusal::diskFull: return ENOSPC;
    case Refusal::inUse: return EWOULDBLOCK;
    default: break;
    }
    return EINVAL;
}

namespace {

struct ErrnoCause {
    int osError;
    int cause;
};

constexpr ErrnoCause kErrnoCauses[] = {
    {ENOENT, CFileException::fileNotFound},
    {ENXIO, CFileException::notARegularFile},
    {ENODEV, CFileException::notARegularFile},
    {ENOTDIR, CFileException::badPath},
    {ENAMETOOLONG, CFileException::nameTooLong},
    {ELOOP, CFileException::symbolicLink},
    {EINVAL, CFileException::badPath},
    {EILSEQ, CFileException::badPath},
    {EMFILE, CFileException::tooManyOpenFiles},
    {ENFILE, CFileException::tooManyOpenFiles},
    {EACCES, CFileException::accessDenied},
    {EPERM, CFileException::accessDenied},
    {EROFS, CFileException::accessDenied},
    {EISDIR, CFileException::isFolder},
    {ETXTBSY, CFileException::sharingViolation},
    {EBADF, CFileException::invalidFile},
    {ESPIPE, CFileException::badSeek},
    {EIO, CFileException::hardIO},
    {EWOULDBLOCK, CFileException::sharingViolation},
    {ENOLCK, CFileException::lockViolation},
    {ENOSPC, CFileException::diskFull},
    {EDQUOT, CFileException::diskFull},
    {EFBIG, CFileException::diskFull},
};

}  // namespace

int CauseOf(OsError error)
{
    return CauseIn(kErrnoCauses, error);
}

CString ErrorText(OsError error) { return CString(std::strerror(error)); }

void PrepareProcess()
{
    ::signal(SIGXFSZ, SIG_IGN);
    // A caller may keep every file it writes open until the last one is written: as many open
    // files as the system lets the process have (past that, its opens fail as too many).
    struct rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

}  // namespace files
