/*
 * Passes each file call straight to its POSIX function, unless an Override has put another object
 * in force. Overrides form a chain through m_previous, so they must end in the reverse order of
 * their creation, as nested scopes do.
 */
#include "FileSystem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

FileSystem& RealCalls()
{
    static FileSystem real;
    return real;
}

// Null stands for the real calls, so the outermost Override restores them by putting null back.
FileSystem* g_current = nullptr;

}  // namespace

int FileSystem::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int FileSystem::Stat(int fd, struct stat* status) { return ::fstat(fd, status); }
int FileSystem::Lock(int fd, int operation) { return ::flock(fd, operation); }
int FileSystem::Truncate(int fd, off_t length) { return ::ftruncate(fd, length); }
ssize_t FileSystem::Read(int fd, void* buffer, std::size_t count) { return ::read(fd, buffer, count); }
ssize_t FileSystem::Write(int fd, const void* buffer, std::size_t count)
{
    return ::write(fd, buffer, count);
}
int FileSystem::Close(int fd) { return ::close(fd); }
int FileSystem::Unlink(const char* path) { return ::unlink(path); }

FileSystem& FileSystem::Current() { return g_current ? *g_current : RealCalls(); }

FileSystem::Override::Override(FileSystem& calls) : m_previous(g_current) { g_current = &calls; }

FileSystem::Override::~Override() { g_current = m_previous; }
