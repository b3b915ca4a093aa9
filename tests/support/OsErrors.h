#pragma once
// The platform's error numbers that the tests make the file primitives fail with.

#include <string_view>
#include <vector>

#include "files/NativeFiles.h"

#ifdef _WIN32
// ERROR_DISK_FULL and ERROR_CRC (a hardware error); Windows has no interrupted calls.
inline const std::vector<files::OsError> kSweepErrors = {112, 23};
// ERROR_NOT_SUPPORTED: what a system without a call says.
inline constexpr files::OsError kUnsupportedError = 50;
// ERROR_TOO_MANY_OPEN_FILES.
inline constexpr files::OsError kTooManyOpenFiles = 4;
// ERROR_SHARING_VIOLATION: another program has the file open without sharing.
inline constexpr files::OsError kHeldError = 32;
#else
#include <cerrno>
// A full disk, a hardware error, and an interruption that is to be retried.
inline const std::vector<files::OsError> kSweepErrors = {ENOSPC, EIO, EINTR};
// What a file system without O_TMPFILE says.
inline constexpr files::OsError kUnsupportedError = EOPNOTSUPP;
inline constexpr files::OsError kTooManyOpenFiles = EMFILE;
// Another program has the file locked (flock).
inline constexpr files::OsError kHeldError = EWOULDBLOCK;
#endif

// Refuses the open for writing of the file named NAME (a file to be replaced or removed) as locked
// by another program, the first FAILURES times.
class RefuseWriting : public files::NativeFiles {
public:
    RefuseWriting(const char* name, int failures) : m_name(name), m_failures(failures) {}
    int refused = 0;
    files::OsError OpenForWriting(files::FileHandle folder, const char* name, files::FileHandle& handle) override
    {
        const std::string_view path(name);
        if (path.substr(files::FolderLength(name)) == m_name && refused < m_failures) {
            ++refused;
            return kHeldError;
        }
        return NativeFiles::OpenForWriting(folder, name, handle);
    }

private:
    std::string_view m_name;
    int m_failures;
};
