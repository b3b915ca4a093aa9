#pragma once
// CFile: one file of the file system, opened without sharing.
//
// Open never raises: it returns FALSE and leaves the object closed. Every other failure raises
// CFileException naming the cause and the file.
//
// Only regular files open. A name is examined with lstat before it is opened, so a directory, FIFO,
// device or socket fails like a missing file without being opened (no tape rewinds, no FIFO writer
// is woken), and an open never blocks. A name opened to be removed, or replaced by a new file, is
// never followed when it is a symbolic link. Reading follows links.
//
// "Without sharing": while a CFile has a file open, every other CFile open of the same file fails.
// Within this process that holds on every file system, whatever name reaches the file (a record of
// the files open); across processes it rests on the platform's lock (on POSIX an advisory
// lock, flock: shared for reading, so that two programs may read one file, exclusive for writing;
// programs that do not lock ignore it, and a file system without locks does not keep it). So a
// file this program has open is never truncated by it.
//
// A new file is not a CFile: CAtomicFile (CAtomicFile.h) makes it as a temporary file and commits
// it. What it writes is written through a CFile that it owns, under the same rules.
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
    // with the temporaries' mark where the file system keeps one (and always where it makes unnamed
    // files). A file that was moved to a backup name to be replaced is put back under its name
    // where that is empty, removed where the name holds, unchanged, the file that replaced it
    // (IsBackupFor), and otherwise stays. Never raises: what cannot be removed stays.
    void RemoveAbandonedTemporaries() const;

    bool IsOpen() const { return m_handle != files::kNoFile; }

    // What the name NAME (a path in this folder, as given to Open) is now, its link not followed;
    // none when nothing is there. Raises the file exception when it cannot be told.
    std::optional<files::FileFacts> Stat(LPCTSTR name) const;

    // Removes NAME (a path in this folder) when it is still the file IDENTITY: the way out of a run
    // that committed it and then failed. Never raises; returns whether it was removed.
    bool RemoveIfStill(LPCTSTR name, const files::FileIdentity& identity) const;

private:
    friend class CFile;
    friend class CAtomicFile;
    friend class CKeptFiles;
    // NAME without the folder part.
    const char* InFolder(LPCTSTR name) const;

    files::FileHandle m_handle = files::kNoFile;
};

// One change of several names in a folder that can be taken back until it is whole. The files that
// it replaces or removes (CAtomicFile::Commit, CFile::Remove with this object) are moved aside
// under fresh temporary names, with the temporaries' mark, instead of being removed, and the new
// files it commits are recorded. PutBack takes the change back exactly, the last step first; Drop
// removes the files kept once the change is whole and on the disk. A process that is killed on the
// way leaves the files kept as temporaries, which a later run removes, never as files that a later
// run would put back beside a part of the change.
//
// NOTE: The files kept are not locked: a run of another file in the same folder that starts
// meanwhile may take them for abandoned temporaries, which only a PutBack would miss.
class CKeptFiles {
public:
    explicit CKeptFiles(const CFolder& folder) : m_folder(folder) {}
    // Takes back what was neither dropped nor put back, without raising.
    ~CKeptFiles();
    CKeptFiles(const CKeptFiles&) = delete;
    CKeptFiles& operator=(const CKeptFiles&) = delete;

    // The change is whole and on the disk: removes the files kept, and forgets the change. Never
    // raises: a kept file that cannot be removed stays, a temporary that a later run removes.
    void Drop();

    // Takes the change back, the last step first: each new file leaves its name while the name
    // still leads to it, and the file kept from that name gets it back. Stops at the first step
    // that cannot be taken back, so that what went before stays as it is (never a part of the
    // older files beside a part of the new ones), gives the files still kept names of no
    // temporary's form (the temporary name without its suffix), so that no later run removes
    // them, and raises the file exception notPutBack naming that name and where its former file
    // stays; nothing is removed but the new files.
    void PutBack();

private:
    friend class CFile;
    friend class CAtomicFile;
    struct Step {
        CString name;                             // the path, as given to the run
        std::optional<files::FileIdentity> made;  // the new file under the name, if any
        CString kept;                             // the name in the folder of the file kept, if any
    };
    // Moves the file that LOCKED has open from NAME (a path in the folder) aside, and records it;
    // raises as the removal of NAME would.
    void MoveAside(const CString& name, files::FileHandle locked, const files::FileIdentity& identity);
    // The new file IDENTITY has the name NAME now: after a MoveAside of NAME, or where it was free.
    void AddMade(const CString& name, const files::FileIdentity& identity);

    const CFolder& m_folder;
    std::vector<Step> m_steps;
};

// While an object of this class lives, the requests to stop the program (SIGTERM, SIGHUP, SIGINT)
// do not end it at once: the next read or write of a CFile raises CStopException, so that the
// operation ends as a failure does, removing what it made, and the program then ends with that
// signal. An operation makes one first, before its files, so that it is destroyed last, and calls
// Check once its files are complete; a request that comes after that ends the program when the
// object is destroyed.
class CStoppableRun {
public:
    CStoppableRun();
    ~CStoppableRun();
    CStoppableRun(const CStoppableRun&) = delete;
    CStoppableRun& operator=(const CStoppableRun&) = delete;

    // Raises CStopException when a stop was requested.
    static void Check();

    // From here on the run continues to its end: reads and writes no longer raise for a stop
    // request, which the Check at the end still takes. For a run that has begun to change what
    // stood before it and that a stop would leave with neither that nor its whole result.
    void Commit();

private:
    bool m_committed = false;
};

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        // Locks an existing regular file as a write would open it, so that Remove can take it
        // away; nothing is written.
        modeLockToRemove = 0x0001,
        shareExclusive = 0x0010,
    };

    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // modeRead: opens an existing file for reading, locked shared (other readers may read it,
    // nobody may write it); with shareExclusive locked against every other open.
    //
    // modeLockToRemove: see the flag. A new file is CAtomicFile's.
    //
    // FOLDER, when given, is the open folder of FILE_NAME, and the name is found there. On failure
    // returns FALSE, fills ERROR when given, raises nothing. An object that is open is closed
    // first (without a flush, as destruction closes it).
    BOOL Open(LPCTSTR fileName, UINT openFlags, CFileException* error = nullptr, const CFolder* folder = nullptr);

    // The length in bytes; the position is left where it was.
    ULONGLONG GetLength() const;

    // Reads up to COUNT bytes at the current position and returns how many were read: fewer than
    // COUNT only at the end of the file, 0 at once when COUNT is 0.
    UINT Read(void* buffer, UINT count);

    // Writes all COUNT bytes at the current position, or raises; a write that makes no progress
    // raises with the cause diskFull. Does nothing when COUNT is 0. Every kWriteBackStep bytes the
    // write-back of what was written since starts (see "Durable writes" in CAtomicFile.h). Only a
    // file that CAtomicFile made is open for writing.
    void Write(const void* buffer, UINT count);

    static constexpr std::uint64_t kWriteBackStep = 8u << 20;

    // Raises fileChanged, naming the file, when the open file's length, its modification or
    // change time or its identity differ from what they were when it was opened, or, for a file
    // open for reading where the system watches for writers (NativeFiles::WatchForWriters), when
    // anything opened it for writing since.
    void CheckUnchanged() const;

    // Puts the position back at the start of the file, to read it again.
    void SeekToBegin();

    // Closes the file; raises when the close fails (the object is closed all the same). Does
    // nothing when the object is not open.
    void Close();

    // Removes the file opened with modeLockToRemove from its folder, while its name still leads
    // to it, as a step of CHANGE: it is kept there until the change is dropped or put back. Closes
    // the object. Raises when that fails.
    void Remove(CKeptFiles& change);

    bool IsOpen() const { return m_handle != files::kNoFile; }

    // The name given to the last Open, successful or not.
    const CString& GetFilePath() const { return m_fileName; }

    // Which file the object has open, the same for every name of the file; none when it is not
    // open.
    std::optional<files::FileIdentity> GetIdentity() const;

    // Which file NAME reaches, its links followed; none when nothing can be found under NAME.
    // FOLDER, when given, is the open folder of NAME.
    static std::optional<files::FileIdentity> IdentityOf(LPCTSTR name, const CFolder* folder = nullptr);

private:
    friend class CAtomicFile;
    [[noreturn]] void ThrowNotOpen(CFileException::Action action) const;
    // Fills ERROR (when given) for a failed open of NAME and closes the object.
    BOOL FailOpen(CFileException* error, files::OsError osError, const CString& name,
                  CFileException::Action action = CFileException::Action::open);
    // Where Open finds FILE_NAME: sets m_folder to the run's folder when it is open and returns
    // the name in it, else the path itself.
    const char* NameInRunFolder(LPCTSTR fileName, const CFolder* folder);
    // Takes the open HANDLE, which FACTS describes, as the object's file.
    void Adopt(files::FileHandle handle, const files::FileFacts& facts, bool writing, bool lockedToRemove);
    // Closes the handle and forgets it; returns what the close returned.
    files::OsError Release();
    // The way out without Close: closes the file without a flush.
    void Abandon();
    // The folder the calls find names in: the run's, or kNoFile for a path.
    files::FileHandle Folder() const;

    files::FileHandle m_handle = files::kNoFile;
    files::FileIdentity m_identity;
    files::FileFacts m_openedAs;
    bool m_writing = false;
    // Whether the system tells of writers of the file read (see CheckUnchanged).
    bool m_watched = false;
    // Whether the file is locked with modeLockToRemove, to be removed.
    bool m_lockedToRemove = false;
    // The bytes written since the open, and how many of them have their write-back started.
    std::uint64_t m_written = 0;
    std::uint64_t m_writeBackStarted = 0;
    CString m_fileName;
    // The run's folder (not owned), or none.
    const CFolder* m_folder = nullptr;
    // The name in the folder of a file locked to be removed.
    CString m_nameInFolder;
};
