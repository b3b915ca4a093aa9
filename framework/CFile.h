#pragma once
// CFile: one file of the file system, opened without sharing.
//
// Open never raises: it returns FALSE and leaves the object closed. Every other failure raises
// CFileException naming the cause and the file.
//
// Only regular files open. A name is looked at before it is opened, so a directory, FIFO, device
// or socket fails like a missing file without being opened (no tape rewinds, no FIFO writer is
// woken), and an open never blocks. A name opened for writing is never followed when it is a
// symbolic link: it fails like a file that cannot be created. Reading follows links.
//
// "Without sharing": while a CFile holds a file open, every other CFile open of the same file fails.
// Within this process that holds on every file system, whatever name reaches the file (a record of
// the files held open); across processes it rests on the platform's hold (on POSIX an advisory
// lock, flock, which programs that do not lock ignore, and which a file system without locks
// does not keep). So a file this program holds open is never truncated by it.
//
// A file opened for writing is flushed to its medium when it is closed: a successful Close means
// the data is there. The object closes its file when destroyed (without the flush and without a
// report: that is the way out of a failed run), and cannot be copied. The rules above are the same
// on every platform; the calls of the system under them are the primitives of NativeFile.h.

#include <optional>

#include "CFileException.h"
#include "CString.h"
#include "NativeFile.h"
#include "Platform.h"

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
    };

    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // modeRead: opens an existing file for reading. modeCreate | modeWrite: opens the file for
    // writing, creating it, or truncating it to 0 bytes once it is held; with modeNoTruncate an
    // existing file keeps its bytes. A failed open leaves an existing file unchanged and removes a
    // file it created. A file that this open creates gets the permission bits of the file that
    // PERMISSIONS_OF holds open, less the umask (as a copy gets them), or the default ones when
    // PERMISSIONS_OF is null or not open; an existing file keeps its own. On failure returns FALSE,
    // fills ERROR when given, raises nothing. An object that is open is closed first.
    BOOL Open(LPCTSTR fileName, UINT openFlags, CFileException* error = nullptr,
              const CFile* permissionsOf = nullptr);

    // The length in bytes; the position is left where it was.
    ULONGLONG GetLength() const;

    // Makes the file LENGTH bytes long; the position is left where it was.
    void SetLength(ULONGLONG length);

    // Reads up to COUNT bytes at the current position and returns how many were read: fewer than
    // COUNT only at the end of the file, 0 at once when COUNT is 0.
    UINT Read(void* buffer, UINT count);

    // Writes all COUNT bytes at the current position, or raises; a write that makes no progress
    // raises with the cause diskFull. Does nothing when COUNT is 0.
    void Write(const void* buffer, UINT count);

    // Closes the file, after flushing it to its medium when it was open for writing; raises when
    // the flush or the close fails (the object is closed all the same; a failed flush is reported
    // like a failed write). Does nothing when the object is not open.
    void Close();

    bool IsOpen() const { return m_handle != native::kNoFile; }

    // The name given to the last Open, successful or not.
    const CString& GetFilePath() const { return m_fileName; }

    // Which file the object holds open, the same for every name of the file; none when it is not
    // open.
    std::optional<native::FileIdentity> GetIdentity() const;

    // Which file NAME reaches, its links followed; none when nothing can be found under NAME.
    static std::optional<native::FileIdentity> IdentityOf(LPCTSTR name);

private:
    [[noreturn]] void ThrowNotOpen(CFileException::Action action) const;
    // Closes the handle and forgets it; returns what the close returned.
    native::OsError Release();

    native::FileHandle m_handle = native::kNoFile;
    native::FileIdentity m_identity;
    bool m_writing = false;
    native::OsError m_openError = 0;  // of the last failed Open, for the reports of later calls
    CString m_fileName;
};
