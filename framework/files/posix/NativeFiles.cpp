// The file primitives on POSIX: opening, reading, writing and waiting for the disk. Replacing
// and removing a file by its lock is Replace.cpp's, the access a new file takes Access.cpp's, the
// table from errno to the file exception's causes Errors.cpp's.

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
#include <string_view>
#include <vector>

#include "files/posix/Descriptors.h"

namespace files {

using namespace posix;

namespace {

// Every descriptor the framework opens: not inherited by programs it might start, never a terminal
// that becomes the controlling one, and an open that never waits for a FIFO's other end.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// The mark of a named temporary, so that a later run removes only files that this program made.
constexpr char kMarkAttribute[] = "user.parvolo.temporary";
constexpr char kMarkValue[] = "1";

// A file system, or a kind of file, that keeps no user attributes.
bool MarksUnsupported(OsError error) { return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS || error == EPERM; }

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

void posix::SetMark(FileHandle handle, bool marked)
{
    const int fd = static_cast<int>(handle);
    if (marked)
        ::fsetxattr(fd, kMarkAttribute, kMarkValue, sizeof kMarkValue - 1, 0);
    else
        ::fremovexattr(fd, kMarkAttribute);
}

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
// fs.lease-break-time, 45 s by default, when nobody does), and the lease is broken, which is what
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
