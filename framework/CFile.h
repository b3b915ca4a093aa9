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
// lock, flock: shared for reading, so that two programs may read one file, exclusive for writing;
// programs that do not lock ignore it, and a file system without locks does not keep it). So a
// file this program holds open is never truncated by it.
//
// Durable writes: what a written file holds is on its medium before the operation reports
// success, at the cost of one wait for the whole operation. Close(written) starts the file's
// write-back and records it in WRITTEN; WRITTEN.Wait(), once before the success is shown, returns
// when every file recorded there, with its folder entry, is on the medium. Close() alone does both
// for one file. A file that is destroyed without Close is closed without a flush and without a
// report: that is the way out of a failed run, which waits for nothing.
//
// The object closes its file when destroyed and cannot be copied. The rules above are the same
// on every platform; the calls of the system under them are the primitives of NativeFile.h.

#include <cstdint>
#include <optional>
#include <vector>

#include "CFileException.h"
#include "CString.h"
#include "NativeFile.h"
#include "Platform.h"

// The files that one operation wrote, waited for once: see "Durable writes" above.
class CWrittenFiles {
public:
    CWrittenFiles() = default;
    CWrittenFiles(const CWrittenFiles&) = delete;
    CWrittenFiles& operator=(const CWrittenFiles&) = delete;

    // Returns when every file closed into this object is on its medium with its folder entry, then
    // forgets them. Raises the file exception when that fails, naming the last file written on
    // the disk that failed (the system does not tell which of its files it was).
    void Wait();

private:
    friend class CFile;
    void Add(std::uint64_t device, const CString& name);

    struct Disk {
        std::uint64_t device;
        CString lastWritten;
    };
    std::vector<Disk> m_disks;
};

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        modeReplace = 0x4000,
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
    // fills ERROR when given, raises nothing. An object that is open is closed first (without a
    // flush, as destruction closes it).
    //
    // modeCreate | modeWrite | modeReplace: the writes go into a new file beside FILE_NAME, under a
    // name of its own in the same folder, which becomes FILE_NAME in one step only when Close
    // succeeds; until then a file under FILE_NAME stays exactly as it was, and when the object is
    // destroyed without that (or Close fails) the new file is removed again. The new file gets
    // the permission bits as a created file does, also where it replaces a file. FILE_NAME must
    // be a regular file or nothing: a link, folder or device under it is refused, and so is a file
    // that this program could not write there (its permissions, the system's guard of shared
    // folders, a hold of another program); it is held until it is replaced, never written.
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
    // raises with the cause diskFull. Does nothing when COUNT is 0. Every kWriteBackStep bytes the
    // write-back of what was written since starts (see "Durable writes").
    void Write(const void* buffer, UINT count);

    static constexpr std::uint64_t kWriteBackStep = 8u << 20;

    // Closes the file. A file open for writing has its write-back started first and is recorded in
    // WRITTEN, whose Wait tells when it is on the medium; with modeReplace it is flushed, closed and
    // then given its name. Raises when any of this fails (the object is closed all the same, and a
    // new file of modeReplace removed; a failed write-back is reported like a failed write). Does
    // nothing when the object is not open.
    void Close(CWrittenFiles& written);

    // Close(written) and WRITTEN.Wait() for this file alone: on return the file is on its medium.
    void Close();

    bool IsOpen() const { return m_handle != native::kNoFile; }

    // The name given to the last Open, successful or not.
    const CString& GetFilePath() const { return m_fileName; }

    // Which file the object holds open, the same for every name of the file (with modeReplace the
    // new file); none when it is not open.
    std::optional<native::FileIdentity> GetIdentity() const;

    // Which file NAME reaches, its links followed; none when nothing can be found under NAME.
    static std::optional<native::FileIdentity> IdentityOf(LPCTSTR name);

private:
    [[noreturn]] void ThrowNotOpen(CFileException::Action action) const;
    // Closes the handle and forgets it; returns what the close returned.
    native::OsError Release();
    // Lets go of the file that modeReplace was to replace.
    void ReleaseReplaced();
    // The way out without Close: closes everything and removes a new file of modeReplace.
    void Abandon();

    native::FileHandle m_handle = native::kNoFile;
    native::FileIdentity m_identity;
    bool m_writing = false;
    // The bytes written since the open, and how many of them have their write-back started.
    std::uint64_t m_written = 0;
    std::uint64_t m_writeBackStarted = 0;
    CString m_fileName;
    // modeReplace: the new file's own name, and the hold on the file it replaces (none when
    // nothing was there).
    CString m_newName;
    native::FileHandle m_replaced = native::kNoFile;
    native::FileIdentity m_replacedIdentity;
};
