#pragma once
// The platform's error numbers that the tests make the file primitives fail with.

#include <vector>

#include "files/NativeFiles.h"

#ifdef _WIN32
// ERROR_DISK_FULL and ERROR_CRC (a hardware error); Windows has no interrupted calls.
inline const std::vector<files::OsError> kSweepErrors = {112, 23};
// ERROR_NOT_SUPPORTED: what a system without a call says.
inline constexpr files::OsError kUnsupportedError = 50;
// ERROR_TOO_MANY_OPEN_FILES.
inline constexpr files::OsError kTooManyOpenFiles = 4;
#else
#include <cerrno>
// A full disk, a hardware error, and an interruption that is to be retried.
inline const std::vector<files::OsError> kSweepErrors = {ENOSPC, EIO, EINTR};
// What a file system without O_TMPFILE says.
inline constexpr files::OsError kUnsupportedError = EOPNOTSUPP;
inline constexpr files::OsError kTooManyOpenFiles = EMFILE;
#endif
