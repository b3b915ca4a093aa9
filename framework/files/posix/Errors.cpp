// What the POSIX errors mean to the framework: the tests on an OsError, and the one table from
// errno to the file exception's causes.

#include <cerrno>
#include <cstring>

#include "files/CFileException.h"
#include "files/NativeFiles.h"
#include "files/internal/ErrorCauses.h"

namespace files {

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

bool IsTooLarge(OsError error) { return error == EFBIG; }

// write(2) gives EPERM only for a sealed file, and the files written here are never sealed.
bool IsWriteRefused(OsError error) { return error == EPERM; }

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
    // A disk served by a FUSE process that ended (a stick pulled out), as Windows reports a
    // device that is gone.
    {ENOTCONN, CFileException::hardIO},
    {ECONNABORTED, CFileException::hardIO},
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

}  // namespace files
