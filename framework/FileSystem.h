#pragma once
// FileSystem: the operating-system calls under CFile, one virtual per call, so that tests can make
// any one of them fail. The program always runs on the real calls; a test puts its own object in
// place for the length of a FileSystem::Override scope. Each call returns what the POSIX call
// returns and leaves its error in errno.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

class FileSystem {
public:
    virtual ~FileSystem() = default;

    virtual int Open(const char* path, int flags, mode_t mode);
    virtual int Stat(int fd, struct stat* status);
    virtual int Lock(int fd, int operation);
    virtual int Truncate(int fd, off_t length);
    virtual ssize_t Read(int fd, void* buffer, std::size_t count);
    virtual ssize_t Write(int fd, const void* buffer, std::size_t count);
    virtual int Close(int fd);
    virtual int Unlink(const char* path);

    // The calls in force: the real ones unless an Override is alive.
    static FileSystem& Current();

    // Puts CALLS in force until the scope ends. Scopes nest.
    class Override {
    public:
        explicit Override(FileSystem& calls);
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        FileSystem* m_previous;
    };
};
