// The file primitives on POSIX, and the one table from errno to the file exception's causes.

#include "NativeFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "CFileException.h"
#include "ErrorCauses.h"

namespace native {

namespace {

// Every descriptor the layer opens: not inherited by programs it might start, never a terminal
// that becomes the controlling one, and an open that never waits for a FIFO's other end.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

OsError Result(int returned) { return returned == -1 ? errno : 0; }

OsError OpenDescriptor(const char* name, int flags, mode_t mode, FileHandle& handle)
{
    const int fd = ::open(name, flags | kOpenFlags, mode);
    if (fd < 0)
        return errno;
    handle = fd;
    return 0;
}

int Descriptor(FileHandle handle) { return static_cast<int>(handle); }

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
}

}  // namespace

OsError NativeFiles::Look(const char* name, bool followLinks, FileFacts& facts)
{
    struct stat status {};
    if ((followLinks ? ::stat(name, &status) : ::lstat(name, &status)) != 0)
        return errno;
    Fill(status, facts);
    return 0;
}

OsError NativeFiles::OpenForReading(const char* name, bool followLinks, FileHandle& handle)
{
    return OpenDescriptor(name, O_RDONLY | (followLinks ? 0 : O_NOFOLLOW), 0, handle);
}

OsError NativeFiles::CreateNew(const char* name, FileHandle permissionsOf, FileHandle& handle)
{
    mode_t mode = 0666;
    if (permissionsOf != kNoFile) {
        struct stat status {};
        if (::fstat(Descriptor(permissionsOf), &status) != 0)
            return errno;
        // The read, write and execute bits, as a copy gets them; never set-user-ID and the like.
        mode = status.st_mode & 0777;
    }
    // O_EXCL with O_CREAT never follows a symbolic link, not even a dangling one.
    return OpenDescriptor(name, O_WRONLY | O_CREAT | O_EXCL, mode, handle);
}

OsError NativeFiles::OpenForWriting(const char* name, FileHandle& handle)
{
    // NOTE: O_CREAT is what makes the kernel apply fs.protected_regular to a file that exists; a
    // plain O_WRONLY open of another user's file in a sticky folder would pass.
    return OpenDescriptor(name, O_WRONLY | O_CREAT | O_NOFOLLOW, 0600, handle);
}

OsError NativeFiles::Describe(FileHandle handle, FileFacts& facts)
{
    struct stat status {};
    if (::fstat(Descriptor(handle), &status) != 0)
        return errno;
    Fill(status, facts);
    return 0;
}

OsError NativeFiles::Hold(FileHandle handle, bool exclusive)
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

OsError NativeFiles::SetLength(FileHandle handle, std::uint64_t length)
{
    return Result(::ftruncate(Descriptor(handle), static_cast<off_t>(length)));
}

OsError NativeFiles::Flush(FileHandle handle) { return Result(::fdatasync(Descriptor(handle))); }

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

OsError NativeFiles::WaitForMedium(const char* name)
{
    const std::string_view path(name);
    const std::size_t folderLength = FolderLength(name);
    const std::string folder = folderLength == 0 ? std::string(".") : std::string(path.substr(0, folderLength));
    FileHandle handle = kNoFile;
    if (const OsError error = OpenDescriptor(folder.c_str(), O_RDONLY | O_DIRECTORY, 0, handle))
        return error;
    const OsError synced = Result(::syncfs(Descriptor(handle)));
    const OsError closed = Result(::close(Descriptor(handle)));
    return synced != 0 ? synced : closed;
}

OsError NativeFiles::Close(FileHandle handle) { return Result(::close(Descriptor(handle))); }

OsError NativeFiles::Rename(const char* from, const char* to) { return Result(::rename(from, to)); }

OsError NativeFiles::Remove(const char* name) { return Result(::unlink(name)); }

bool IsInterrupted(OsError error) { return error == EINTR; }

bool IsAlreadyThere(OsError error) { return error == EEXIST; }

bool IsNoLocks(OsError error)
{
    // EBADF: NFS, whose emulation of flock by byte-range locks refuses an exclusive hold on a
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

OsError ErrorFor(Refusal reason)
{
    switch (reason) {
    case Refusal::diskFull: return ENOSPC;
    case Refusal::inUse: return EWOULDBLOCK;
    case Refusal::isLink: return ELOOP;
    case Refusal::isDirectory: return EISDIR;
    case Refusal::notAFile: return ENXIO;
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
    {ENXIO, CFileException::fileNotFound},
    {ENODEV, CFileException::fileNotFound},
    {ENOTDIR, CFileException::badPath},
    {ENAMETOOLONG, CFileException::badPath},
    {ELOOP, CFileException::badPath},
    {EINVAL, CFileException::badPath},
    {EILSEQ, CFileException::badPath},
    {EMFILE, CFileException::tooManyOpenFiles},
    {ENFILE, CFileException::tooManyOpenFiles},
    {EACCES, CFileException::accessDenied},
    {EPERM, CFileException::accessDenied},
    {EROFS, CFileException::accessDenied},
    {EISDIR, CFileException::accessDenied},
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

void PrepareProcess() { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace native
