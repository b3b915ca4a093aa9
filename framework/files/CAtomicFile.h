#pragma once
// CAtomicFile: a new file, written as a temporary file and committed whole under its name.
//
// Create makes the temporary file in the folder of its name: with no name where the system allows
// it (Linux O_TMPFILE), under a hidden temporary name elsewhere. Commit renames it into place once
// it is complete. Until then whatever was under the name stays exactly as it was; the new file
// never widens it: it replaces only the very file found there at Create (or takes a name that was
// free then and still is), and it gets no wider access than that file and the file its bytes come
// from. A file that is discarded (destroyed without Commit, a failed Commit, a process that is
// killed) leaves nothing under its name: an unnamed file is removed with its handle, a temporary
// file at once or, when the process was killed, by the next run in its folder once no process has
// it locked (flock, see CFolder::RemoveAbandonedTemporaries).
//
// Durable writes: what a committed file holds is on its disk before the operation reports
// success, at the cost of one wait for everything the operation wrote and a short one for the
// name that makes the result visible. Flush(written) or Commit(written) starts the file's
// write-back and records it in WRITTEN; WRITTEN.Wait() returns when every file recorded there,
// with its folder entry, is on the disk (syncfs of the folder's file system on Linux). Commit()
// alone does both for one file. A file that is destroyed without Commit is discarded without a
// flush and without a report: that is the way out of a failed run, which waits for nothing.
//
// The object discards its file when destroyed and cannot be copied.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/CString.h"
#include "base/Platform.h"
#include "files/CFile.h"

// The files that one operation wrote, waited for once: see "Durable writes" above.
class CWrittenFiles {
public:
    CWrittenFiles() = default;
    CWrittenFiles(const CWrittenFiles&) = delete;
    CWrittenFiles& operator=(const CWrittenFiles&) = delete;

    // Returns when every file recorded in this object is on its disk with its folder entry, then
    // forgets them. Raises the file exception when that fails, naming the last file written on
    // the disk that failed (the system does not tell which of its files it was).
    void Wait();

private:
    friend class CAtomicFile;
    void Add(std::uint64_t device, const CString& name, files::FileHandle folder);

    struct Disk {
        std::uint64_t device;
        CString lastWritten;
        files::FileHandle folder;  // a folder on the disk that outlives the wait, or kNoFile
    };
    std::vector<Disk> m_disks;
};

class CAtomicFile {
public:
    enum CreateFlags : UINT {
        modeReplace = 0x0000,
        // The new file takes a name that must be free by Commit (what stands there at Create is
        // another object's to remove): nothing under it is locked or examined.
        modeNoReplace = 0x2000,
    };

    CAtomicFile() = default;
    ~CAtomicFile();
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    // Makes the temporary file that Commit renames to FILE_NAME. FILE_NAME must be a regular file
    // or nothing: a link, folder or device under it is refused, and so is a file that this
    // program could not write there (its permissions, fs.protected_regular, a lock of another
    // program); it is locked until it is replaced, never written. The new file gets the access
    // of the file that PERMISSIONS_OF has open (the default one when it is null or not open),
    // narrowed to that of the file it replaces.
    //
    // FOLDER, when given, is the open folder of FILE_NAME, and the name is found there. On failure
    // returns FALSE, fills ERROR when given, raises nothing, and leaves nothing new on disk. An
    // object that is open is discarded first.
    BOOL Create(LPCTSTR fileName, UINT createFlags = modeReplace, CFileException* error = nullptr,
                const CFile* permissionsOf = nullptr, const CFolder* folder = nullptr);

    // As CFile::Write.
    void Write(const void* buffer, UINT count) { m_file.Write(buffer, count); }

    // The length written so far.
    ULONGLONG GetLength() const { return m_file.GetLength(); }

    // The file is complete: its write-back is started and recorded in WRITTEN, and it stays a
    // temporary file until Commit, so that it can be committed after WRITTEN.Wait().
    void Flush(CWrittenFiles& written);

    // Flushes the file into WRITTEN (unless Flush did), renames it into place and closes it.
    // Raises when any of this fails (the object is discarded all the same; a failed write-back is
    // reported like a failed write). Does nothing when the object is not open, or set aside (see
    // SetAside: that one is committed only as a step of a change).
    void Commit(CWrittenFiles& written);

    // Commit(written) and WRITTEN.Wait() for this file alone: on return the file is on its disk.
    void Commit();

    // As Commit(written), a step of CHANGE: the file it replaces is kept there (CKeptFiles) until
    // the change is dropped or put back, and the new file is recorded. A file that was set aside
    // (SetAside) is committed so too, and only over the very file that was under its name at
    // Create.
    void Commit(CWrittenFiles& written, CKeptFiles& change);

    // The file is complete and flushed (Flush): closes it under its temporary name and lets go of
    // the file it is to replace, for a caller that may not keep every new file open until all of
    // them are committed. Commit(written, change) gives it its name later; until then it stays a
    // temporary, which a run that is killed leaves to a later run's sweep. Raises when it cannot
    // be kept so (the object is discarded all the same).
    // NOTE: Closed, it is locked no more: a run of another file in the same folder that starts
    // meanwhile may take it for an abandoned temporary, and the commit then fails.
    void SetAside();

    bool IsSetAside() const { return m_setAside; }

    // Closes the file and removes it, leaving what stood under its name as it was.
    void Discard();

    // Whether the object has a file to commit: open, or set aside.
    bool IsOpen() const { return m_file.IsOpen() || m_setAside; }

    // The name given to the last Create, successful or not.
    const CString& GetFilePath() const { return m_file.GetFilePath(); }

    // Which file the new file is; none when it is not open.
    std::optional<files::FileIdentity> GetIdentity() const
    {
        return m_setAside ? std::optional(m_setAsideIdentity) : m_file.GetIdentity();
    }

    // Whether the new file replaces one that was under its name at Create.
    bool ReplacesAFile() const { return m_replaced != files::kNoFile || (m_setAside && m_replacesAFile); }

    // The file as a CFile, open for writing: what PERMISSIONS_OF of another Create takes.
    const CFile& File() const { return m_file; }

private:
    // Lets go of the file that the new file was to replace.
    void ReleaseReplaced();
    // Opens the folder of FILE_NAME unless FOLDER is the run's: returns the name in it, or null
    // when the folder did not open (with FAILED set).
    const char* OpenFolderOf(LPCTSTR fileName, const CFolder* folder, files::OsError& failed);
    // Makes the temporary file: unnamed where the system can, else under a fresh temporary name.
    files::OsError MakeTemporary(files::FileHandle like, files::FileHandle& handle, files::FileFacts& facts);
    // The folder the calls find names in: the run's, else the object's own.
    files::FileHandle Folder() const;

    CFile m_file;
    bool m_flushed = false;
    // The folder: the run's (not owned), else the object's own.
    const CFolder* m_folder = nullptr;
    files::FileHandle m_ownFolder = files::kNoFile;
    // The name in the folder, and the temporary name beside it (for a named temporary file its
    // own, which is removed when it is discarded; for an unnamed file a free one for the
    // exchange).
    CString m_nameInFolder;
    CString m_temporary;
    bool m_temporaryNamed = false;
    // The lock on the file that the new file replaces (none when nothing was there).
    files::FileHandle m_replaced = files::kNoFile;
    files::FileIdentity m_replacedIdentity;
    // Set aside: the file is closed under m_temporary, and the one it replaces no longer locked.
    bool m_setAside = false;
    bool m_replacesAFile = false;
    files::FileIdentity m_setAsideIdentity;
};
