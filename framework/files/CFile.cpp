#include "files/CFile.h"

#include <string>
#include <utility>
#include <vector>

#include "files/internal/OpenFiles.h"

using files::FileFacts;
using files::FileHandle;
using files::HeldFiles;
using files::kNoFile;
using files::kTemporaryPrefix;
using files::NativeFiles;
using files::NewTemporaryName;
using files::OpenAndHold;
using files::OsError;
using files::PendingHandle;
using files::RetryInterrupted;
using files::Way;
using files::Refusal;

namespace {

// How often a new temporary name is tried when the one before was taken.
constexpr unsigned kNewNameAttempts = 100;

bool IsNameTaken(OsError error) { return files::IsAlreadyThere(error) || files::IsRefusal(error, Refusal::nameTaken); }

// The folder of the file NAME as the reports name it: its path with the separator, "." for the
// current folder.
CString FolderOf(const char* name)
{
    const std::size_t length = files::FolderLength(name);
    return length == 0 ? CString(".") : CString(std::string(name, length).c_str());
}

}  // namespace

// CFolder

CFolder::~CFolder()
{
    if (IsOpen())
        NativeFiles::Current().Close(std::exchange(m_handle, kNoFile));
}

BOOL CFolder::Open(LPCTSTR name, CFileException* error)
{
    if (IsOpen())
        NativeFiles::Current().Close(std::exchange(m_handle, kNoFile));
    FileHandle handle = kNoFile;
    if (const OsError failed = RetryInterrupted([&] { return NativeFiles::Current().OpenFolder(name, handle); })) {
        if (error)
            *error = CFileException(CFileException::OsErrorToException(failed), failed, FolderOf(name),
                                    CFileException::Action::open);
        return FALSE;
    }
    m_handle = handle;
    return TRUE;
}

const char* CFolder::InFolder(LPCTSTR name) const { return name + files::FolderLength(name); }

std::optional<files::FileFacts> CFolder::Look(LPCTSTR name) const
{
    FileFacts facts;
    const OsError failed =
        RetryInterrupted([&] { return NativeFiles::Current().Look(m_handle, InFolder(name), false, facts); });
    if (failed == 0)
        return facts;
    if (files::IsMissing(failed))
        return std::nullopt;
    CFileException::ThrowOsError(failed, name, CFileException::Action::open);
}

bool CFolder::RemoveIfStill(LPCTSTR name, const files::FileIdentity& identity) const
{
    FileFacts facts;
    if (RetryInterrupted([&] { return NativeFiles::Current().Look(m_handle, InFolder(name), false, facts); }) != 0 ||
        facts.identity != identity)
        return false;
    return RetryInterrupted([&] { return NativeFiles::Current().Remove(m_handle, InFolder(name)); }) == 0;
}

void CFolder::RemoveAbandonedTemporaries() const
{
    NativeFiles& files = NativeFiles::Current();
    // Where the folder takes files without a name, a run names a temporary only for the moment of
    // a replace or a removal, and always marks it then: a name of that form without the mark is
    // the user's, whatever the file system keeps.
    FileHandle probe = kNoFile;
    const bool unnamed = files.CreateUnnamed(m_handle, kNoFile, probe) == 0;
    if (unnamed)
        files.Close(probe);
    std::vector<CString> names;
    if (files.ListNames(m_handle, kTemporaryPrefix, names) != 0)
        return;
    for (const CString& name : names) {
        CString origin;
        const files::TemporaryForm form = files::FormOf(name, &origin);
        if (form == files::TemporaryForm::none)
            continue;
        // Never followed: a link of that name, and the file it leads to, are the user's.
        FileFacts looked;
        if (files.Look(m_handle, name, false, looked) != 0 || looked.kind != files::FileKind::regular || !looked.mine)
            continue;
        // Locked: a live run is writing it. Locked here: its run is gone; it goes, while the name is
        // still the file that was locked. A file system without locks cannot tell, and the
        // temporary stays; so does one of another user, whose files are not this run's to remove.
        FileHandle handle = kNoFile;
        FileFacts facts;
        if (OpenAndHold(m_handle, name, Way::readExclusive, kNoFile, handle, facts) != 0)
            continue;
        PendingHandle pending(handle);
        FileFacts named;
        if (facts.identity != looked.identity || files.Hold(handle, true) != 0 ||
            files.Look(m_handle, name, false, named) != 0 || named.identity != facts.identity)
            continue;
        if (form == files::TemporaryForm::aside && !unnamed) {
            // A file moved aside to be replaced by a run that was killed before the new file took
            // its name: it goes back where the name is still empty. Otherwise it stays, as it is
            // not known to be needless.
            FileFacts there;
            if (origin.IsEmpty() || files::FormOf(origin) != files::TemporaryForm::none ||
                !files::IsMissing(files.Look(m_handle, origin, false, there)))
                continue;
            pending.Close();
            files.RenameToFree(m_handle, name, origin);
            continue;
        }
        // A file system that keeps marks tells the program's own temporaries from a file of the
        // user's that has the same form by chance. An empty one without the mark is what a run
        // killed between making its temporary and marking it leaves; it holds nothing to lose.
        NativeFiles::Mark mark = NativeFiles::Mark::unmarked;
        if (form != files::TemporaryForm::temporary || files.ReadMark(handle, mark) != 0)
            continue;
        const bool emptyUnmarked = !unnamed && mark == NativeFiles::Mark::unmarked && facts.length == 0;
        if (!emptyUnmarked && (mark == NativeFiles::Mark::unmarked || (unnamed && mark != NativeFiles::Mark::marked)))
            continue;
        pending.Close();  // Windows removes no file that is open without sharing
        files.Remove(m_handle, name);
    }
}

// CStoppableRun

namespace {

// How many live runs have committed: their reads and writes take no stop request.
int g_committedRuns = 0;

// What a read or a write checks.
void CheckUnlessCommitted()
{
    if (g_committedRuns == 0)
        CStoppableRun::Check();
}

}  // namespace

CStoppableRun::CStoppableRun() { files::NoteStopRequests(true); }

CStoppableRun::~CStoppableRun()
{
    if (m_committed)
        --g_committedRuns;
    files::NoteStopRequests(false);
}

void CStoppableRun::Commit()
{
    if (!std::exchange(m_committed, true))
        ++g_committedRuns;
}

void CStoppableRun::Check()
{
    if (const int signal = NativeFiles::Current().TakeStopRequest())
        throw CStopException(signal);
}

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
                [&] { return NativeFiles::Current().WaitForMedium(disk.folder, disk.lastWritten); }))
            CFileException::ThrowOsError(failed, disk.lastWritten, CFileException::Action::write);
    }
}

// CFile

CFile::~CFile() { Abandon(); }

files::OsError CFile::Release()
{
    HeldFiles::Instance().Remove(m_identity, m_heldToReplace);
    m_heldToReplace = false;
    m_writing = false;
    m_finished = false;
    m_watched = false;
    return NativeFiles::Current().Close(std::exchange(m_handle, kNoFile));
}

void CFile::ReleaseReplaced()
{
    if (m_replaced == kNoFile)
        return;
    HeldFiles::Instance().Remove(m_replacedIdentity, true);
    NativeFiles::Current().Close(std::exchange(m_replaced, kNoFile));
}

FileHandle CFile::Folder() const { return m_folder ? m_folder->m_handle : m_ownFolder; }

void CFile::Abandon()
{
    NativeFiles& files = NativeFiles::Current();
    // Closed first: Windows removes no file that is held open without sharing (and a marked
    // temporary goes by itself with its handle).
    if (IsOpen())
        Release();
    ReleaseReplaced();
    m_watched = false;
    if (m_temporaryNamed)
        files.Remove(Folder(), m_temporary);
    m_temporaryNamed = false;
    m_temporary = CString();
    m_nameInFolder = CString();
    if (m_ownFolder != kNoFile)
        files.Close(std::exchange(m_ownFolder, kNoFile));
    m_folder = nullptr;
}

BOOL CFile::Open(LPCTSTR fileName, UINT openFlags, CFileException* error, const CFile* permissionsOf,
                 const CFolder* folder)
{
    Abandon();
    m_fileName = fileName;
    NativeFiles& files = NativeFiles::Current();

    const bool writing = (openFlags & modeWrite) != 0;
    const bool creating = writing && (openFlags & modeCreate) != 0;
    const FileHandle like = permissionsOf ? permissionsOf->m_handle : kNoFile;

    CString failedName = m_fileName;
    CFileException::Action failedAction = CFileException::Action::open;
    auto fail = [&](OsError osError) -> BOOL {
        if (error)
            *error = CFileException(CFileException::OsErrorToException(osError), osError, failedName, failedAction);
        Abandon();
        return FALSE;
    };

    // Names are found in the run's folder; a file opened without one finds it by path, and a new
    // file opens a folder of its own, in which it is made and named.
    m_folder = folder;
    const char* name = fileName;
    if (folder && folder->IsOpen()) {
        name = folder->InFolder(fileName);
    } else {
        m_folder = nullptr;
        if (creating) {
            const OsError opened = RetryInterrupted([&] { return files.OpenFolder(fileName, m_ownFolder); });
            if (opened != 0) {
                m_ownFolder = kNoFile;
                return fail(opened);
            }
            name = fileName + files::FolderLength(fileName);
        }
    }

    FileHandle handle = kNoFile;
    PendingHandle pending(handle);
    FileFacts facts;
    if (creating) {
        // The file to be replaced is held, never written: it is opened as a write would open it,
        // so what would refuse the write refuses the run before anything is made.
        FileHandle replaced = kNoFile;
        PendingHandle pendingReplaced(replaced);
        FileFacts replacedFacts;
        if ((openFlags & modeNoReplace) == 0) {
            const OsError held = OpenAndHold(Folder(), name, Way::write, kNoFile, replaced, replacedFacts);
            if (held != 0 && !files::IsMissing(held))
                return fail(held);
        }

        // The new file: without a name where the system can make one, else a held temporary.
        m_temporary = NewTemporaryName();
        OsError made = OpenAndHold(Folder(), m_temporary, Way::unnamed, like, handle, facts);
        if (files::IsUnsupported(made)) {
            for (unsigned attempt = 0; attempt < kNewNameAttempts; ++attempt) {
                m_temporary = NewTemporaryName();
                made = OpenAndHold(Folder(), m_temporary, Way::temporary, like, handle, facts);
                if (!IsNameTaken(made))
                    break;
            }
            m_temporaryNamed = made == 0;
        }
        if (made != 0) {
            // A folder that may not be written is the folder's fault, not the file's.
            if (CFileException::OsErrorToException(made) == CFileException::accessDenied) {
                failedName = FolderOf(fileName);
                failedAction = CFileException::Action::createIn;
            }
            return fail(made);
        }
        if (const OsError failed = RetryInterrupted([&] { return files.TakeAccess(handle, like, replaced); }))
            return fail(failed);
        m_nameInFolder = name;
        m_replacedIdentity = replacedFacts.identity;
        m_replaced = pendingReplaced.Release();
        if (m_replaced != kNoFile)
            HeldFiles::Instance().Add(m_replacedIdentity, true);
    } else {
        const Way way = writing ? Way::write : (openFlags & shareExclusive) != 0 ? Way::readExclusive : Way::read;
        if (const OsError failed = OpenAndHold(Folder(), name, way, kNoFile, handle, facts))
            return fail(failed);
        if (writing)
            m_nameInFolder = name;
        // A file that is read is watched for writers where the system can: its times alone miss a
        // change within their step (2 s on FAT) and much of what comes through a shared mapping.
        // What it was is told again once the watch is on, so that no change falls in between.
        if (!writing && RetryInterrupted([&] { return files.WatchForWriters(handle); }) == 0) {
            if (const OsError failed = RetryInterrupted([&] { return files.Describe(handle, facts); }))
                return fail(failed);
            m_watched = true;
        }
    }

    m_handle = pending.Release();
    m_identity = facts.identity;
    m_openedAs = facts;
    m_writing = creating;
    m_finished = false;
    m_written = 0;
    m_writeBackStarted = 0;
    m_heldToReplace = writing && !creating;
    HeldFiles::Instance().Add(m_identity, m_heldToReplace);
    return TRUE;
}

void CFile::ThrowNotOpen(CFileException::Action action) const
{
    throw CFileException(CFileException::invalidFile, 0, m_fileName, action);
}

ULONGLONG CFile::GetLength() const
{
    if (!IsOpen())
        ThrowNotOpen(CFileException::Action::getLength);
    std::uint64_t length = 0;
    if (const OsError failed = RetryInterrupted([&] { return NativeFiles::Current().GetLength(m_handle, length); }))
        CFileException::ThrowOsError(failed, m_fileName, CFileException::Action::getLength);
    return length;
}

UINT CFile::Read(void* buffer, UINT count)
{
    CheckUnlessCommitted();
    if (count == 0)
        return 0;
    if (!IsOpen())
        ThrowNotOpen(CFileException::Action::read);
    NativeFiles& files = NativeFiles::Current();
    auto* bytes = static_cast<char*>(buffer);
    UINT done = 0;
    while (done < count) {
        std::size_t got = 0;
        if (const OsError failed =
                RetryInterrupted([&] { return files.ReadSome(m_handle, bytes + done, count - done, got); }))
            CFileException::ThrowOsError(failed, m_fileName, CFileException::Action::read);
        if (got == 0)
            break;  // the end of the file
        done += static_cast<UINT>(got);
    }
    return done;
}

void CFile::Write(const void* buffer, UINT count)
{
    CheckUnlessCommitted();
    if (count == 0)
        return;
    if (!IsOpen() || !m_writing)
        ThrowNotOpen(CFileException::Action::write);
    NativeFiles& files = NativeFiles::Current();
    const auto* bytes = static_cast<const char*>(buffer);
    UINT done = 0;
    while (done < count) {
        std::size_t put = 0;
        if (const OsError failed =
                RetryInterrupted([&] { return files.WriteSome(m_handle, bytes + done, count - done, put); }))
            CFileException::ThrowOsError(failed, m_fileName, CFileException::Action::write);
        // A write that makes no progress will never finish: the medium is full.
        if (put == 0)
            CFileException::ThrowOsError(files::ErrorFor(Refusal::diskFull), m_fileName,
                                         CFileException::Action::write);
        done += static_cast<UINT>(put);
    }
    // A large file starts on its way to the medium while it is still written, so that the wait at
    // the end has little left to wait for.
    m_written += count;
    if (m_written - m_writeBackStarted >= kWriteBackStep) {
        const std::uint64_t length = m_written - m_writeBackStarted;
        if (const OsError failed =
                RetryInterrupted([&] { return files.StartWriteBack(m_handle, m_writeBackStarted, length); }))
            CFileException::ThrowOsError(failed, m_fileName, CFileException::Action::write);
        m_writeBackStarted = m_written;
    }
}

void CFile::CheckUnchanged() const
{
    if (!IsOpen())
        ThrowNotOpen(CFileException::Action::read);
    FileFacts now;
    if (const OsError failed = RetryInterrupted([&] { return NativeFiles::Current().Describe(m_handle, now); }))
        CFileException::ThrowOsError(failed, m_fileName, CFileException::Action::read);
    bool opened = false;
    if (m_watched) {
        if (const OsError failed = NativeFiles::Current().WasOpenedForWriting(m_handle, opened))
            CFileException::ThrowOsError(failed, m_fileName, CFileException::Action::read);
    }
    if (opened || now.identity != m_openedAs.identity || now.length != m_openedAs.length ||
        now.modified != m_openedAs.modified || now.changed != m_openedAs.changed)
        throw CFileException(CFileException::fileChanged, 0, m_fileName, CFileException::Action::read);
}

void CFile::SeekToBegin()
{
    if (!IsOpen())
        ThrowNotOpen(CFileException::Action::read);
    if (const OsError failed = RetryInterrupted([&] { return NativeFiles::Current().Rewind(m_handle); }))
        CFileException::ThrowOsError(failed, m_fileName, CFileException::Action::read);
}

void CFile::Finish(CWrittenFiles& written)
{
    if (!IsOpen() || !m_writing || m_finished)
        return;
    // A write-back error may show here.
    if (const OsError failed = RetryInterrupted([&] { return NativeFiles::Current().FinishWriting(m_handle); })) {
        Abandon();
        CFileException::ThrowOsError(failed, m_fileName, CFileException::Action::write);
    }
    m_finished = true;
    written.Add(m_identity.device, m_fileName, m_folder ? m_folder->m_handle : kNoFile);
}

void CFile::Close(CWrittenFiles& written)
{
    if (!IsOpen())
        return;
    NativeFiles& files = NativeFiles::Current();
    if (m_writing) {
        Finish(written);
        // The name is taken while the file is still open: on Windows the rename goes through its
        // handle, which clears its delete-on-close mark.
        CString keptAs;
        const OsError published = RetryInterrupted(
            [&] { return files.Publish(Folder(), m_handle, m_temporary, m_nameInFolder, m_replaced, keptAs); });
        if (published != 0) {
            Abandon();
            CFileException error(CFileException::OsErrorToException(published), published, m_fileName,
                                 CFileException::Action::write);
            if (files::IsRefusal(published, Refusal::notPutBack))
                error.m_strKeptAs = m_fileName.Left(static_cast<int>(files::FolderLength(m_fileName))) + keptAs;
            throw error;
        }
        m_temporaryNamed = false;
        // The new name is an entry of the folder: the wait makes it durable as well.
        written.Add(m_identity.device, m_fileName, m_folder ? m_folder->m_handle : kNoFile);
    }
    // The handle is gone after the close whatever it returns, an interruption included: never
    // close twice.
    const OsError closed = Release();
    ReleaseReplaced();
    Abandon();
    if (closed != 0 && !files::IsInterrupted(closed))
        CFileException::ThrowOsError(closed, m_fileName, CFileException::Action::close);
}

void CFile::Close()
{
    CWrittenFiles written;
    Close(written);
    written.Wait();
}

void CFile::Remove()
{
    if (!IsOpen())
        ThrowNotOpen(CFileException::Action::remove);
    const CString aside = NewTemporaryName();
    const OsError removed = RetryInterrupted(
        [&] { return NativeFiles::Current().RemoveHeld(Folder(), m_nameInFolder, m_handle, aside); });
    Abandon();
    if (removed != 0)
        CFileException::ThrowOsError(removed, m_fileName, CFileException::Action::remove);
}

std::optional<files::FileIdentity> CFile::GetIdentity() const
{
    if (!IsOpen())
        return std::nullopt;
    return m_identity;
}

std::optional<files::FileIdentity> CFile::IdentityOf(LPCTSTR name, const CFolder* folder)
{
    FileFacts facts;
    const FileHandle at = folder && folder->IsOpen() ? folder->m_handle : kNoFile;
    const char* inFolder = at != kNoFile ? folder->InFolder(name) : name;
    if (RetryInterrupted([&] { return NativeFiles::Current().Look(at, inFolder, true, facts); }) != 0)
        return std::nullopt;
    return facts.identity;
}
