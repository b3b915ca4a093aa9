#include "files/CAtomicFile.h"

#include <utility>
#include <vector>

#include "files/internal/OpenFiles.h"

using files::FileFacts;
using files::FileHandle;
using files::LockedFiles;
using files::kNoFile;
using files::NativeFiles;
using files::NewTemporaryName;
using files::OpenAndLock;
using files::OsError;
using files::PendingHandle;
using files::Refusal;
using files::RetryInterrupted;
using files::Way;

namespace {

// How often a new temporary name is tried when the one before was taken.
constexpr unsigned kNewNameAttempts = 100;

bool IsNameTaken(OsError error) { return files::IsAlreadyThere(error) || files::IsRefusal(error, Refusal::nameTaken); }

}  // namespace

// CWrittenFiles

void CWrittenFiles::Add(std::uint64_t device, const CString& name, files::FileHandle folder)
{
    for (Disk& disk : m_disks) {
        if (disk.device == device) {
            disk.lastWritten = name;
            if (folder != kNoFile)
                disk.folder = folder;
            return;
        }
    }
    m_disks.push_back({device, name, folder});
}

void CWrittenFiles::Wait()
{
    std::vector<Disk> disks;
    disks.swap(m_disks);
    for (const Disk& disk : disks) {
        if (const OsError failed = RetryInterrupted(
                [&] { return NativeFiles::Current().WaitForDisk(disk.folder, disk.lastWritten); }))
            CFileException::ThrowOsError(failed, disk.lastWritten, CFileException::Action::write);
    }
}

// CAtomicFile

CAtomicFile::~CAtomicFile() { Discard(); }

FileHandle CAtomicFile::Folder() const { return m_folder ? m_folder->m_handle : m_ownFolder; }

void CAtomicFile::ReleaseReplaced()
{
    if (m_replaced == kNoFile)
        return;
    LockedFiles::Instance().Remove(m_replacedIdentity, true);
    NativeFiles::Current().Close(std::exchange(m_replaced, kNoFile));
}

void CAtomicFile::Discard()
{
    NativeFiles& files = NativeFiles::Current();
    // Closed first: Windows removes no file that is open without sharing (and a marked
    // temporary file is removed with its handle).
    m_file.Abandon();
    ReleaseReplaced();
    if (m_temporaryNamed)
        files.Remove(Folder(), m_temporary);
    m_temporaryNamed = false;
    m_temporary = CString();
    m_nameInFolder = CString();
    if (m_ownFolder != kNoFile)
        files.Close(std::exchange(m_ownFolder, kNoFile));
    m_folder = nullptr;
    m_flushed = false;
    m_setAside = false;
    m_replacesAFile = false;
}

const char* CAtomicFile::OpenFolderOf(LPCTSTR fileName, const CFolder* folder, OsError& failed)
{
    // Names are found in the run's folder; without one the new file opens a folder of its own,
    // in which it is made and committed.
    if (folder && folder->IsOpen()) {
        m_folder = folder;
        return folder->InFolder(fileName);
    }
    m_folder = nullptr;
    failed = RetryInterrupted([&] { return NativeFiles::Current().OpenFolder(fileName, m_ownFolder); });
    if (failed != 0) {
        m_ownFolder = kNoFile;
        return nullptr;
    }
    return fileName + files::FolderLength(fileName);
}

OsError CAtomicFile::MakeTemporary(FileHandle like, FileHandle& handle, FileFacts& facts)
{
    m_temporary = NewTemporaryName();
    OsError made = OpenAndLock(Folder(), m_temporary, Way::unnamed, like, handle, facts);
    if (files::IsUnsupported(made)) {
        for (unsigned attempt = 0; attempt < kNewNameAttempts; ++attempt) {
            m_temporary = NewTemporaryName();
            made = OpenAndLock(Folder(), m_temporary, Way::temporary, like, handle, facts);
            if (!IsNameTaken(made))
                break;
        }
        m_temporaryNamed = made == 0;
    }
    return made;
}

BOOL CAtomicFile::Create(LPCTSTR fileName, UINT createFlags, CFileException* error, const CFile* permissionsOf,
                         const CFolder* folder)
{
    Discard();
    m_file.m_fileName = fileName;
    const FileHandle like = permissionsOf ? permissionsOf->m_handle : kNoFile;
    auto fail = [&](OsError osError, const CString& name, CFileException::Action action) -> BOOL {
        if (error)
            *error = CFileException(CFileException::OsErrorToException(osError), osError, name, action);
        Discard();
        return FALSE;
    };

    OsError failed = 0;
    const char* name = OpenFolderOf(fileName, folder, failed);
    if (!name)
        return fail(failed, fileName, CFileException::Action::open);

    FileHandle handle = kNoFile;
    PendingHandle pending(handle);
    FileFacts facts;
    // The file to be replaced is locked, never written: it is opened as a write would open it,
    // so what would refuse the write refuses the run before anything is made.
    FileHandle replaced = kNoFile;
    PendingHandle pendingReplaced(replaced);
    FileFacts replacedFacts;
    if ((createFlags & modeNoReplace) == 0) {
        const OsError locked = OpenAndLock(Folder(), name, Way::write, kNoFile, replaced, replacedFacts);
        if (locked != 0 && !files::IsMissing(locked))
            return fail(locked, fileName, CFileException::Action::open);
    }

    if (const OsError made = MakeTemporary(like, handle, facts)) {
        // A folder that may not be written is the folder's fault, not the file's.
        if (CFileException::OsErrorToException(made) == CFileException::accessDenied)
            return fail(made, files::FolderOf(fileName), CFileException::Action::createIn);
        return fail(made, fileName, CFileException::Action::open);
    }
    if (const OsError denied = RetryInterrupted([&] { return NativeFiles::Current().TakeAccess(handle, like, replaced); }))
        return fail(denied, fileName, CFileException::Action::open);
    m_nameInFolder = name;
    m_replacedIdentity = replacedFacts.identity;
    m_replaced = pendingReplaced.Release();
    if (m_replaced != kNoFile)
        LockedFiles::Instance().Add(m_replacedIdentity, true);
    m_file.Adopt(pending.Release(), facts, true, false);
    return TRUE;
}

void CAtomicFile::Flush(CWrittenFiles& written)
{
    if (!m_file.IsOpen() || m_flushed)
        return;
    // A write-back error may show here.
    if (const OsError failed = RetryInterrupted([&] { return NativeFiles::Current().FinishWriting(m_file.m_handle); })) {
        Discard();
        CFileException::ThrowOsError(failed, GetFilePath(), CFileException::Action::write);
    }
    m_flushed = true;
    written.Add(m_file.m_identity.device, GetFilePath(), m_folder ? m_folder->m_handle : kNoFile);
}

void CAtomicFile::Commit(CWrittenFiles& written)
{
    if (!m_file.IsOpen())
        return;
    NativeFiles& files = NativeFiles::Current();
    const CString fileName = GetFilePath();
    Flush(written);
    // The rename is made while the file is still open: on Windows it is made through its handle,
    // which clears its delete-on-close mark.
    CString keptAs;
    const OsError committed = RetryInterrupted(
        [&] { return files.Commit(Folder(), m_file.m_handle, m_temporary, m_nameInFolder, m_replaced, keptAs); });
    if (committed != 0) {
        Discard();
        CFileException error(CFileException::OsErrorToException(committed), committed, fileName,
                             CFileException::Action::write);
        if (files::IsRefusal(committed, Refusal::notPutBack))
            error.m_strKeptAs = fileName.Left(static_cast<int>(files::FolderLength(fileName))) + keptAs;
        throw error;
    }
    m_temporaryNamed = false;
    // The new name is an entry of the folder: the wait makes it durable as well.
    written.Add(m_file.m_identity.device, fileName, m_folder ? m_folder->m_handle : kNoFile);
    // The handle is invalid after the close whatever it returns, an interruption included: never
    // close twice.
    const OsError closed = m_file.Release();
    ReleaseReplaced();
    Discard();
    if (closed != 0 && !files::IsInterrupted(closed))
        CFileException::ThrowOsError(closed, fileName, CFileException::Action::close);
}

void CAtomicFile::Commit()
{
    CWrittenFiles written;
    Commit(written);
    written.Wait();
}

void CAtomicFile::Commit(CWrittenFiles& written, CKeptFiles& change)
{
    if (!IsOpen())
        return;
    NativeFiles& files = NativeFiles::Current();
    const CString fileName = GetFilePath();
    if (!m_setAside) {
        Flush(written);
        if (m_replaced != kNoFile) {
            try {
                change.MoveAside(fileName, m_replaced, m_replacedIdentity);
            } catch (...) {
                Discard();
                throw;
            }
            ReleaseReplaced();
        }
        const files::FileIdentity identity = m_file.m_identity;
        try {
            Commit(written);
        } catch (...) {
            // A commit that fails once the new file has the name (its close) is taken back as well;
            // one that never took it leaves the name to whoever holds it.
            FileFacts there;
            if (files.Stat(change.m_folder.m_handle, change.m_folder.InFolder(fileName), false, there) == 0 &&
                there.identity == identity)
                change.AddMade(fileName, identity);
            throw;
        }
        change.AddMade(fileName, identity);
        return;
    }
    try {
        if (m_replacesAFile) {
            // The lock was let go at SetAside: the name must still lead to the very file that was
            // there at Create, and is locked again for its move.
            FileHandle handle = kNoFile;
            PendingHandle pending(handle);
            FileFacts facts;
            const OsError opened = OpenAndLock(Folder(), m_nameInFolder, Way::write, kNoFile, handle, facts);
            if (opened != 0 && !files::IsMissing(opened))
                CFileException::ThrowOsError(opened, fileName, CFileException::Action::write);
            if (opened != 0 || facts.identity != m_replacedIdentity)
                CFileException::ThrowOsError(files::ErrorFor(Refusal::nameTaken), fileName,
                                             CFileException::Action::write);
            change.MoveAside(fileName, handle, m_replacedIdentity);
        }
        const OsError moved =
            RetryInterrupted([&] { return files.MoveBack(Folder(), m_temporary, m_nameInFolder); });
        if (moved != 0)
            CFileException::ThrowOsError(moved, fileName, CFileException::Action::write);
        change.AddMade(fileName, m_setAsideIdentity);
    } catch (...) {
        Discard();
        throw;
    }
    m_temporaryNamed = false;
    // The new name is an entry of the folder: the wait makes it durable as well.
    written.Add(m_setAsideIdentity.device, fileName, m_folder ? m_folder->m_handle : kNoFile);
    Discard();
}

void CAtomicFile::SetAside()
{
    if (!m_file.IsOpen() || m_setAside)
        return;
    NativeFiles& files = NativeFiles::Current();
    const CString fileName = GetFilePath();
    OsError kept = 0;
    for (unsigned attempt = 0; attempt < kNewNameAttempts; ++attempt) {
        kept = RetryInterrupted([&] { return files.KeepTemporary(Folder(), m_file.m_handle, m_temporary); });
        // An unnamed file takes the free name it was given for the exchange; another is tried
        // when that one was taken meanwhile.
        if (m_temporaryNamed || !IsNameTaken(kept))
            break;
        m_temporary = NewTemporaryName();
    }
    if (kept != 0) {
        Discard();
        CFileException::ThrowOsError(kept, fileName, CFileException::Action::write);
    }
    m_temporaryNamed = true;
    m_setAsideIdentity = m_file.m_identity;
    m_replacesAFile = m_replaced != kNoFile;
    ReleaseReplaced();
    const OsError closed = m_file.Release();
    m_setAside = true;
    if (closed != 0 && !files::IsInterrupted(closed)) {
        Discard();
        CFileException::ThrowOsError(closed, fileName, CFileException::Action::close);
    }
}
