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
// New files are made aside and published whole: a file opened for writing is a new file in the
// folder of its name, with no name where the system allows it (Linux O_TMPFILE) and under a hidden
// temporary name elsewhere, and it takes its name only when it is complete. Until then whatever
// was under the name stays exactly as it was; the new file never widens it: it replaces only the
// very file found there when it was opened (or takes a name that was free then and still is), and
// it gets no wider access than that file and the file its bytes come from. A file that is
// abandoned (destroyed without Close, a failed Close, a process that is killed) leaves nothing
// under its name: an unnamed file is gone with its handle, a temporary is removed at once or, when
// the process was killed, by the next run in its folder once no process has it locked (flock).
//
// Durable writes: what a written file holds is on its medium before the operation reports
// success, at the cost of one wait for everything the operation wrote and a short one for the
// name that makes the result visible. Finish(written) or Close(written) starts the file's
// write-back and records it in WRITTEN; WRITTEN.Wait() returns when every file recorded there,
// with its folder entry, is on the medium (syncfs of the folder's file system on Linux). Close()
// alone does both for one file. A file that is destroyed without Close is closed without a flush
// and without a report: that is the way out of a failed run, which waits for nothing.
//
// The object closes its file when destroyed and cannot be copied. The rules above are the same
// on every platform; the calls of the system under them are the primitives of NativeFiles.h.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/CString.h"
#include "base/Platform.h"
#include "files/CFileException.h"
#include "files/NativeFiles.h"

// The folder in which one operation reads and makes its files, opened once at its start: every
// name of the run is then found, created, renamed and removed in that very folder, even when it is
// renamed or another folder is put under its path meanwhile.
class CFolder {
public:
    CFolder() = default;
    ~CFolder();
    CFolder(const CFolder&) = delete;
    CFolder& operator=(const CFolder&) = delete;

    // Opens the folder that holds the file NAME (the current folder for a bare name). On failure
    // returns FALSE and fills ERROR (naming the folder), raises nothing.
    BOOL Open(LPCTSTR name, CFileException* error = nullptr);

    // Removes the temporaries of the user's own that earlier runs left here when they were killed
    // and that no live run has locked: only names of a temporary's exact form, never followed, and
    // with the temporaries' mark where the file system keeps one (and always where it makes
    // unnamed files). A file that was moved aside to be replaced goes back under its name where
    // that is empty, and otherwise stays. Never raises: what cannot be removed stays.
    void RemoveAbandonedTemporaries() const;

    bool IsOpen() const { return m_handle != files::kNoFile; }

    // What the name NAME (a path in this folder, as given to Open) is now, its link not followed;
    // none when nothing is there. Raises the file exception when it cannot be told.
    std::optional<files::FileFacts> Look(LPCTSTR name) const;

    // Removes NAME (a path in this folder) when it is still the file IDENTITY: the way out of a run
    // that published it and then failed. Never raises; returns whether it was removed.
    bool RemoveIfStill(LPCTSTR name, const files::FileIdentity& identity) const;

private:
    friend class CFile;
    // NAME without the folder part.
    const char* InFolder(LPCTSTR name) const;

    files::FileHandle m_handle = files::kNoFile;
};

// While an object of this class lives, the requests to stop the program (SIGTERM, SIGHUP, SIGINT)
// do not end it at once: the next read or write of a CFile raises CStopException, so that the
// operation ends as a failure does, removing what it made, and the program then ends with that
// signal. An operation makes one first, before its files, so that it goes last, and calls Check
// once its files are complete; a request that comes after that ends the program when the object
// goes.
class CStoppableRun {
public:
    CStoppableRun();
    ~CStoppableRun();
    CStoppableRun(const CStoppableRun&) = delete;
    CStoppableRun& operator=(const CStoppableRun&) = delete;

    // Raises CStopException when a stop was requested.
    static void Check();

    // From here on the run goes to its end: reads and writes no longer raise for a stop request,
    // which the Check at the end still takes. For a run that has begun to change what stood before
    // it and that a stop would leave with neither that nor its whole result.
    void Commit();

private:
    bool m_committed = false;
};

// The files that one operation wrote, waited for once: see "Durable writes" above.
class CWrittenFiles {
public:
    CWrittenFiles() = default;
    CWrittenFiles(const CWrittenFiles&) = delete;
    CWrittenFiles& operator=(const CWrittenFiles&) = delete;

    // Returns when every file recorded in this object is on its medium with its folder entry, then
    // forgets them. Raises the file exception when that fails, naming the last file written on
    // the disk that failed (the system does not tell which of its files it was).
    void Wait();

private:
    friend class CFile;
    void Add(std::uint64_t device, const CString& name, files::FileHandle folder);

    struct Disk {
        std::uint64_t device;
        CString lastWritten;
        files::FileHandle folder;  // a folder on the disk that outlives the wait, or kNoFile
    };
    std::vector<Disk> m_disks;
};

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        shareExclusive = 0x0010,
        modeCreate = 0x1000,
        modeNoReplace = 0x2000,
    };

    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // modeRead: opens an existing file for reading, held shared (other readers may read it, nobody
    // may write it); with shareExclusive held against every other open.
    //
    // modeCreate | modeWrite: a new file for writing, made aside as the comment at the top says,
    // which takes the name FILE_NAME at Close. FILE_NAME must be a regular file or nothing: a
    // link, folder or device under it is refused, and so is a file that this program could not
    // write there (its permissions, fs.protected_regular, a hold of another program); it is held
    // until it is replaced, never written. The new file gets the access of the file that
    // PERMISSIONS_OF holds open (the default one when it is null or not open), narrowed to that of
    // the file it replaces.
    //
    // With modeNoReplace the new file takes a name that must be free by then (what stands there at
    // the open is another object's to take away): nothing under it is held or looked at.
    //
    // modeWrite alone: holds an existing regular file as a write would open it, so that Remove can
    // take it away; nothing is written.
    //
    // FOLDER, when given, is the open folder of FILE_NAME, and the name is found there. On failure
    // returns FALSE, fills ERROR when given, raises nothing, and leaves nothing new on disk. An
    // object that is open is closed first (without a flush, as destruction closes it).
    BOOL Open(LPCTSTR fileName, UINT openFlags, CFileException* error = nullptr,
              const CFile* permissionsOf = nullptr, const CFolder* folder = nullptr);

    // The length in bytes; the position is left where it was.
    ULONGLONG GetLength() const;

    // Reads up to COUNT bytes at the current position and returns how many were read: fewer than
    // COUNT only at the end of the file, 0 at once when COUNT is 0.
    UINT Read(void* buffer, UINT count);

    // Writes all COUNT bytes at the current position, or raises; a write that makes no progress
    // raises with the cause diskFull. Does nothing when COUNT is 0. Every kWriteBackStep bytes the
    // write-back of what was written since starts (see "Durable writes").
    void Write(const void* buffer, UINT count);

    static constexpr std::uint64_t kWriteBackStep = 8u << 20;

    // Raises fileChanged, naming the file, when the open file's length, its modification or
    // change time or its identity differ from what they were when it was opened, or, for a file
    // open for reading where the system watches for writers (NativeFiles::WatchForWriters), when
    // anything opened it for writing since.
    void CheckUnchanged() const;

    // Puts the position back at the start of the file, to read it again.
    void SeekToBegin();

    // A new file that is complete: its write-back is started and recorded in WRITTEN, and it stays
    // open and without its name until Close, so that it can be named after WRITTEN.Wait().
    void Finish(CWrittenFiles& written);

    // Closes the file. A new file has its write-back started and recorded in WRITTEN (unless
    // Finish did), then takes its name, then is closed. Raises when any of this fails (the object
    // is closed all the same, and the new file gone; a failed write-back is reported like a failed
    // write). Does nothing when the object is not open.
    void Close(CWrittenFiles& written);

    // Close(written) and WRITTEN.Wait() for this file alone: on return the file is on its medium.
    void Close();

    // Removes the file held with modeWrite alone from its folder, while its name still leads to
    // it, and closes the object. Raises when that fails.
    void Remove();

    bool IsOpen() const { return m_handle != files::kNoFile; }

    // The name given to the last Open, successful or not.
    const CString& GetFilePath() const { return m_fileName; }

    // Which file the object holds open, the same for every name of the file (for a new file, the
    // new one); none when it is not open.
    std::optional<files::FileIdentity> GetIdentity() const;

    // Whether a new file replaces one that was under its name when it was opened.
    bool ReplacesAFile() const { return m_replaced != files::kNoFile; }

    // Which file NAME reaches, its links followed; none when nothing can be found under NAME.
    // FOLDER, when given, is the open folder of NAME.
    static std::optional<files::FileIdentity> IdentityOf(LPCTSTR name, const CFolder* folder = nullptr);

private:
    [[noreturn]] void ThrowNotOpen(CFileException::Action action) const;
    // Closes the handle and forgets it; returns what the close returned.
    files::OsError Release();
    // Lets go of the file that a new file was to replace.
    void ReleaseReplaced();
    // The way out without Close: closes everything and removes a new file's temporary.
    void Abandon();
    // The folder the calls find names in: the run's, else one of the object's own (or kNoFile).
    files::FileHandle Folder() const;

    files::FileHandle m_handle = files::kNoFile;
    files::FileIdentity m_identity;
    files::FileFacts m_openedAs;
    bool m_writing = false;
    bool m_finished = false;
    // Whether the system tells of writers of the file read (see CheckUnchanged).
    bool m_watched = false;
    // Whether the file is held with modeWrite alone, to be removed.
    bool m_heldToReplace = false;
    // The bytes written since the open, and how many of them have their write-back started.
    std::uint64_t m_written = 0;
    std::uint64_t m_writeBackStarted = 0;
    CString m_fileName;
    // The folder: the run's (not owned), else the object's own, opened with a new file.
    const CFolder* m_folder = nullptr;
    files::FileHandle m_ownFolder = files::kNoFile;
    // A new file's name in the folder, and the temporary name beside it (for a named temporary its
    // own, which is removed when it is abandoned; for an unnamed file a free one for the exchange).
    CString m_nameInFolder;
    CString m_temporary;
    bool m_temporaryNamed = false;
    // The hold on the file that a new file replaces (none when nothing was there), or that Remove
    // takes away.
    files::FileHandle m_replaced = files::kNoFile;
    files::FileIdentity m_replacedIdentity;
};
