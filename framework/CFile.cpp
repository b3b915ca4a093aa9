#include "CFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "FileSystem.h"

namespace {

// Holds a descriptor during Open and closes it unless released.
class PendingDescriptor {
public:
    explicit PendingDescriptor(int fd) : m_fd(fd) {}
    ~PendingDescriptor()
    {
        if (m_fd >= 0) {
            const int saved = errno;
            FileSystem::Current().Close(m_fd);
            errno = saved;
        }
    }
    PendingDescriptor(const PendingDescriptor&) = delete;
    PendingDescriptor& operator=(const PendingDescriptor&) = delete;
    int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Calls CALL again for as long as it fails with EINTR.
template <typename Call>
auto RetryInterrupted(Call call)
{
    for (;;) {
        auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

// Whether a failed lock says that the file system has no locks, rather than that the file is held.
bool LocksUnsupported(int osError)
{
    return osError == ENOLCK || osError == EOPNOTSUPP || osError == ENOSYS || osError == EINVAL;
}

}  // namespace

CFile::~CFile()
{
    if (m_fd >= 0)
        FileSystem::Current().Close(m_fd);
}

BOOL CFile::Open(LPCTSTR fileName, UINT openFlags, CFileException* error)
{
    if (m_fd >= 0) {
        FileSystem::Current().Close(m_fd);
        m_fd = -1;
    }
    m_fileName = fileName;
    m_openError = 0;

    const bool writing = (openFlags & modeWrite) != 0;
    const bool creating = (openFlags & modeCreate) != 0;
    // O_NONBLOCK: opening a FIFO must not wait for its other end. It changes nothing for the
    // regular files that are all this class keeps open.
    const int flags = (writing ? O_WRONLY : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

    FileSystem& fs = FileSystem::Current();
    // A file that this open creates is removed again when the open fails after all, so a failed
    // open leaves nothing behind.
    bool created = false;
    auto fail = [&](int osError) -> BOOL {
        if (created)
            fs.Unlink(fileName);
        m_openError = osError;
        if (error)
            *error = CFileException(CFileException::OsErrorToException(osError), osError, m_fileName);
        return FALSE;
    };

    int fd = -1;
    if (creating) {
        fd = RetryInterrupted([&] { return fs.Open(fileName, flags | O_CREAT | O_EXCL, 0666); });
        created = fd >= 0;
    }
    if (fd < 0 && (!creating || errno == EEXIST))
        fd = RetryInterrupted([&] { return fs.Open(fileName, flags, 0); });
    if (fd < 0)
        return fail(errno);
    PendingDescriptor held(fd);

    struct stat status {};
    if (RetryInterrupted([&] { return fs.Stat(fd, &status); }) != 0)
        return fail(errno);
    if (!S_ISREG(status.st_mode))
        return fail(S_ISDIR(status.st_mode) ? EISDIR : ENXIO);

    // The hold comes first and the truncation after it, so a file that another CFile holds is
    // never emptied. A file system that keeps no locks at all does not stop the open.
    if (RetryInterrupted([&] { return fs.Lock(fd, LOCK_EX | LOCK_NB); }) != 0 && !LocksUnsupported(errno))
        return fail(errno);
    if (creating && writing && !created && RetryInterrupted([&] { return fs.Truncate(fd, 0); }) != 0)
        return fail(errno);

    m_fd = held.Release();
    return TRUE;
}

void CFile::ThrowNotOpen(CFileException::Action action) const
{
    if (m_openError != 0)
        CFileException::ThrowOsError(m_openError, m_fileName, action);
    throw CFileException(CFileException::invalidFile, 0, m_fileName, action);
}

ULONGLONG CFile::GetLength() const
{
    if (m_fd < 0)
        ThrowNotOpen(CFileException::Action::getLength);
    struct stat status {};
    if (RetryInterrupted([&] { return FileSystem::Current().Stat(m_fd, &status); }) != 0)
        CFileException::ThrowOsError(errno, m_fileName, CFileException::Action::getLength);
    return static_cast<ULONGLONG>(status.st_size);
}

UINT CFile::Read(void* buffer, UINT count)
{
    if (count == 0)
        return 0;
    if (m_fd < 0)
        ThrowNotOpen(CFileException::Action::read);
    FileSystem& fs = FileSystem::Current();
    auto* bytes = static_cast<char*>(buffer);
    UINT done = 0;
    while (done < count) {
        const ssize_t got = RetryInterrupted([&] { return fs.Read(m_fd, bytes + done, count - done); });
        if (got < 0) {
            CFileException::ThrowOsError(errno, m_fileName, CFileException::Action::read);
        }
        if (got == 0)
            break;  // end of the file
        done += static_cast<UINT>(got);
    }
    return done;
}

void CFile::Write(const void* buffer, UINT count)
{
    if (count == 0)
        return;
    if (m_fd < 0)
        ThrowNotOpen(CFileException::Action::write);
    FileSystem& fs = FileSystem::Current();
    const auto* bytes = static_cast<const char*>(buffer);
    UINT done = 0;
    while (done < count) {
        const ssize_t put = RetryInterrupted([&] { return fs.Write(m_fd, bytes + done, count - done); });
        if (put < 0) {
            CFileException::ThrowOsError(errno, m_fileName, CFileException::Action::write);
        }
        if (put == 0)
            throw CFileException(CFileException::diskFull, ENOSPC, m_fileName,
                                 CFileException::Action::write);
        done += static_cast<UINT>(put);
    }
}

void CFile::Close()
{
    if (m_fd < 0)
        return;
    const int fd = std::exchange(m_fd, -1);
    // The descriptor is gone after close whatever it returns, EINTR included: never close twice.
    if (FileSystem::Current().Close(fd) != 0 && errno != EINTR)
        CFileException::ThrowOsError(errno, m_fileName, CFileException::Action::close);
}
