// What the errors of the file primitives on Windows mean: the one table from GetLastError() to
// the file exception's causes, the errors the framework refuses with, and the system's texts.

#include "files/NativeFiles.h"

#include <windows.h>

#include <string>

#include "base/win32/Unicode.h"
#include "files/CFileException.h"
#include "files/internal/ErrorCauses.h"

namespace files {

// Sorts the error codes of Windows into the answers the portable code asks for: yes-or-no tests, a
// code for a refusal, an exception cause and a text to show. Each function works only on the code
// it is given and none calls GetLastError(), so the caller has to save the code before another
// call can change it. A test that returns false for every code stands for a condition that is told
// apart only on POSIX. The tests and the cause table are separate lists, so a code added to one is
// not thereby in the other.
bool IsInterrupted(OsError /*error*/) { return false; }

// CreateFileW with CREATE_NEW reports a taken name as ERROR_FILE_EXISTS, while moves and hard
// links report ERROR_ALREADY_EXISTS.
bool IsAlreadyThere(OsError error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

// A failed lock is thus never put down to a file system without locks; a lock held elsewhere is
// for IsInUse to recognize.
bool IsNoLocks(OsError /*error*/) { return false; }

// Windows tells a missing file from a missing folder on the way to it, where POSIX has ENOENT for
// both. CauseOf keeps them apart, as fileNotFound and badPath.
bool IsMissing(OsError error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool IsTooLarge(OsError error) { return error == ERROR_FILE_TOO_LARGE; }

bool IsWriteRefused(OsError /*error*/) { return false; }

// Covers a refused open as well as a locked byte range; CauseOf still gives the two different
// causes.
bool IsInUse(OsError error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// ERROR_INVALID_PARAMETER is left out, so the code that PlatformErrorFor falls back to does not
// pass for a missing feature.
bool IsUnsupported(OsError error) { return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION; }

// The codes chosen lead back through the rest of the file: inUse gives ERROR_SHARING_VIOLATION,
// for which IsInUse is true and CauseOf finds sharingViolation.
OsError PlatformErrorFor(Refusal reason)
{
    switch (reason) {
    case Refusal::diskFull: return ERROR_DISK_FULL;
    case Refusal::inUse: return ERROR_SHARING_VIOLATION;
    default: break;
    }
    // Reached by refusals without a case above, such as nameTaken; this code has no row in
    // kErrorCauses.
    return ERROR_INVALID_PARAMETER;
}

namespace {

// Not named by every version of the system headers.
constexpr DWORD kDiskQuotaExceeded = 1295;

struct ErrorCause {
    DWORD osError;
    int cause;
};

// No code appears twice, so the order of the rows does not affect the cause found.
constexpr ErrorCause kErrorCauses[] = {
    {ERROR_FILE_NOT_FOUND, CFileException::fileNotFound},
    {ERROR_PATH_NOT_FOUND, CFileException::badPath},
    {ERROR_INVALID_NAME, CFileException::badPath},
    {ERROR_BAD_PATHNAME, CFileException::badPath},
    {ERROR_FILENAME_EXCED_RANGE, CFileException::nameTooLong},
    {ERROR_INVALID_DRIVE, CFileException::badPath},
    {ERROR_BAD_NETPATH, CFileException::badPath},
    {ERROR_BAD_NET_NAME, CFileException::badPath},
    {ERROR_DIRECTORY, CFileException::badPath},
    {ERROR_CANT_ACCESS_FILE, CFileException::badPath},       // a link where none may be
    {ERROR_CANT_RESOLVE_FILENAME, CFileException::badPath},  // too many links
    {ERROR_TOO_MANY_OPEN_FILES, CFileException::tooManyOpenFiles},
    {ERROR_SHARING_BUFFER_EXCEEDED, CFileException::tooManyOpenFiles},
    {ERROR_ACCESS_DENIED, CFileException::accessDenied},
    {ERROR_INVALID_ACCESS, CFileException::accessDenied},
    {ERROR_WRITE_PROTECT, CFileException::accessDenied},
    {ERROR_NETWORK_ACCESS_DENIED, CFileException::accessDenied},
    {ERROR_PRIVILEGE_NOT_HELD, CFileException::accessDenied},
    {ERROR_FILE_READ_ONLY, CFileException::accessDenied},
    {ERROR_DELETE_PENDING, CFileException::accessDenied},
    {ERROR_INVALID_HANDLE, CFileException::invalidFile},
    {ERROR_CURRENT_DIRECTORY, CFileException::removeCurrentDir},
    {ERROR_CANNOT_MAKE, CFileException::directoryFull},
    {ERROR_NEGATIVE_SEEK, CFileException::badSeek},
    {ERROR_SEEK_ON_DEVICE, CFileException::badSeek},
    {ERROR_NOT_READY, CFileException::hardIO},
    {ERROR_CRC, CFileException::hardIO},
    {ERROR_SEEK, CFileException::hardIO},
    {ERROR_SECTOR_NOT_FOUND, CFileException::hardIO},
    {ERROR_WRITE_FAULT, CFileException::hardIO},
    {ERROR_READ_FAULT, CFileException::hardIO},
    {ERROR_GEN_FAILURE, CFileException::hardIO},
    {ERROR_NOT_DOS_DISK, CFileException::hardIO},
    {ERROR_WRONG_DISK, CFileException::hardIO},
    {ERROR_IO_DEVICE, CFileException::hardIO},
    {ERROR_MEDIA_CHANGED, CFileException::hardIO},
    {ERROR_NO_MEDIA_IN_DRIVE, CFileException::hardIO},
    {ERROR_UNRECOGNIZED_MEDIA, CFileException::hardIO},
    {ERROR_DEV_NOT_EXIST, CFileException::hardIO},
    {ERROR_NETNAME_DELETED, CFileException::hardIO},
    {ERROR_UNEXP_NET_ERR, CFileException::hardIO},
    {ERROR_SHARING_VIOLATION, CFileException::sharingViolation},
    {ERROR_USER_MAPPED_FILE, CFileException::sharingViolation},
    {ERROR_LOCK_VIOLATION, CFileException::lockViolation},
    {ERROR_LOCK_FAILED, CFileException::lockViolation},
    {ERROR_DRIVE_LOCKED, CFileException::lockViolation},
    {ERROR_DISK_FULL, CFileException::diskFull},
    {ERROR_HANDLE_DISK_FULL, CFileException::diskFull},
    {kDiskQuotaExceeded, CFileException::diskFull},
    {ERROR_FILE_TOO_LARGE, CFileException::diskFull},
    {ERROR_HANDLE_EOF, CFileException::endOfFile},
};

}  // namespace

int CauseOf(OsError error)
{
    return CauseIn(kErrorCauses, error);
}

// The result is never empty: "Access is denied." with its line break comes back as "Access is
// denied", and a code without a text as its number.
CString ErrorText(OsError error)
{
    wchar_t* text = nullptr;
    // IGNORE_INSERTS is needed because some system texts hold placeholders such as %1 and no
    // arguments are passed for them. With ALLOCATE_BUFFER the function stores a pointer to its own
    // buffer, hence the cast of the address of text.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // Copied before the buffer is freed; when the call fails, text is still null and the message
    // starts empty.
    std::wstring message(text ? text : L"", text ? length : 0);
    if (text)
        ::LocalFree(text);
    // The system's texts are sentences with a full stop and a line break; the report puts the
    // text inside its own sentence.
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '
                                || message.back() == L'.'))
        message.pop_back();
    // Also taken when trimming leaves nothing; code 1295 without a text would read "Error 1295".
    if (message.empty())
        return CString((std::string("Error ") + std::to_string(static_cast<unsigned long>(error))).c_str());
    return CString(Utf8FromWide(message));
}

}  // namespace files
