#pragma once
// CFile: one file of the file system, opened without sharing.
//
// Open never raises: it returns FALSE and leaves the object closed. Every other failure raises
// CFileException naming the cause and the file. Only regular files open; a directory, FIFO, device
// or socket fails like a missing file, and an open never blocks.
//
// "Without sharing": while a CFile holds a file open, every other CFile open of the same file fails,
// in this process or another. On POSIX this rests on an advisory lock (flock), so programs that do
// not lock are not shut out; on a file system that keeps no locks, files open without one.
//
// The object closes its file when destroyed, and cannot be copied. The rules above are the same on
// every platform; the calls of the system under them are the primitives of NativeFile.h.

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
    };

    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // modeRead: opens an existing file for reading. modeCreate | modeWrite: opens the file for
    // writing, creating it, or truncating it to 0 bytes once it is held; a failed open leaves an
    // existing file unchanged. On failure returns FALSE, fills ERROR when given, raises nothing.
    // An object that is open is closed first.
    BOOL Open(LPCTSTR fileName, UINT openFlags, CFileException* error = nullptr);

    // The length in bytes; the position is left where it was.
    ULONGLONG GetLength() const;

    // Reads up to COUNT bytes at the current position and returns how many were read: fewer than
    // COUNT only at the end of the file, 0 at once when COUNT is 0.
    UINT Read(void* buffer, UINT count);

    // Writes all COUNT bytes at the current position, or raises; a write that makes no progress
    // raises with the cause diskFull. Does nothing when COUNT is 0.
    void Write(const void* buffer, UINT count);

    // Closes the file; raises when closing fails (the object is closed all the same). Does nothing
    // when the object is not open.
    void Close();

    bool IsOpen() const { return m_handle != native::kNoFile; }

    // The name given to the last Open, successful or not.
    const CString& GetFilePath() const { return m_fileName; }

private:
    [[noreturn]] void ThrowNotOpen(CFileException::Action action) const;

    native::FileHandle m_handle = native::kNoFile;
    native::OsError m_openError = 0;  // of the last failed Open, for the reports of later calls
    CString m_fileName;
};
