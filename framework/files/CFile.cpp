#include "files/CFile.h"

#include <string>
#include <utility>
#include <vector>

#include "files/internal/OpenFiles.h"

using files::FileFacts;
using files::FileHandle;
using files::LockedFiles;
using files::kNoFile;
using files::kTemporaryPrefix;
using files::NativeFiles;
using files::NewTemporaryName;
using files::OpenAndLock;
using files::OsError;
using files::PendingHandle;
using files::RetryInterrupted;
using files::Way;
using files::Refusal;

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
            *error = CFileException(CFileException::OsErrorToException(failed), failed, files::FolderOf(name),
                                    CFileException::Action::open);
        return FALSE;
    }
    m_handle = handle;
    return TRUE;
}

const char* CFolder::InFolder(LPCTSTR name) const { return name + files::FolderLength(name); }

std::optional<files::FileFacts> CFolder::Stat(LPCTSTR name) const
{
    FileFacts facts;
    const OsError failed =
        RetryInterrupted([&] { return NativeFiles::Current().Stat(m_handle, InFolder(name), false, facts); });
    if (failed == 0)
        return facts;
    if (files::IsMissing(failed))
        return std::nullopt;
    CFileException::ThrowOsError(failed, name, CFileException::Action::open);
}

bool CFolder::RemoveIfStill(LPCTSTR name, const files::FileIdentity& identity) const
{
    FileFacts facts;
    if (RetryInterrupted([&] { return NativeFiles::Current().Stat(m_handle, InFolder(name), false, facts); }) != 0 ||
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
        FileFacts byName;
        if (files.Stat(m_handle, name, false, byName) != 0 || byName.kind != files::FileKind::regular || !byName.mine)
            continue;
        // Locked: a live run is writing it. Locked here: its run has ended; it is removed, while
        // the name is still the file that was locked. A file system without locks cannot tell, and
        // the temporary stays; so does one of another user, whose files are not this run's to
        // remove.
        FileHandle handle = kNoFile;
        FileFacts facts;
        if (OpenAndLock(m_handle, name, Way::readExclusive, kNoFile, handle, facts) != 0)
            continue;
        PendingHandle pending(handle);
        FileFacts named;
        if (facts.identity != byName.identity || files.Lock(handle, true) != 0 ||
            files.Stat(m_handle, name, false, named) != 0 || named.identity != facts.identity)
            continue;
        if (form == files::TemporaryForm::backup && !unnamed) {
            // A file moved to a backup name to be replaced by a run that was killed before the new
            // file took its name: it is put back where the name is still empty. One whose name
            // holds, unchanged, the very file that replaced it is needless: that run was killed
            // after its commit, before it removed the old file. Otherwise it stays, as it is not
            // known to be needless.
            if (origin.IsEmpty() || files::FormOf(origin) != files::TemporaryForm::none)
                continue;
            FileFacts there;
            const OsError found = files.Stat(m_handle, origin, false, there);
            if (files::IsMissing(found)) {
                pending.Close();
                files.RenameToFree(m_handle, name, origin);
            } else if (found == 0 && there.kind == files::FileKind::regular && files::IsBackupFor(name, there)) {
                pending.Close();  // Windows removes no file that is open without sharing
                files.Remove(m_handle, name);
            }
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

// CKeptFiles

namespace {

// How often a fresh temporary name is tried when the one before was taken, and a removal that was
// interrupted.
constexpr unsigned kKeptNameAttempts = 100;

}  // namespace

CKeptFiles::~CKeptFiles()
{
    try {
        PutBack();
    } catch (const CFileException&) {
        // What could not be put back stays where it is.
    }
}

void CKeptFiles::MoveAside(const CString& name, FileHandle locked, const files::FileIdentity& identity)
{
    NativeFiles& files = NativeFiles::Current();
    CString kept;
    OsError moved = files::ErrorFor(Refusal::nameTaken);
    for (unsigned attempt = 0; attempt < kKeptNameAttempts && files::IsRefusal(moved, Refusal::nameTaken); ++attempt) {
        kept = NewTemporaryName();
        moved = RetryInterrupted(
            [&] { return files.MoveAside(m_folder.m_handle, m_folder.InFolder(name), locked, kept); });
        // A name that another program took meanwhile is not tried again: only a temporary's name.
        if (files::IsRefusal(moved, Refusal::nameTaken)) {
            FileFacts there;
            const OsError found = files.Stat(m_folder.m_handle, m_folder.InFolder(name), false, there);
            if (found != 0 || there.identity != identity)
                break;
        }
    }
    if (moved != 0)
        CFileException::ThrowOsError(moved, name, CFileException::Action::remove);
    m_steps.push_back({name, std::nullopt, kept});
}

void CKeptFiles::AddMade(const CString& name, const files::FileIdentity& identity)
{
    if (!m_steps.empty() && m_steps.back().name == name && !m_steps.back().made)
        m_steps.back().made = identity;
    else
        m_steps.push_back({name, identity, CString()});
}

void CKeptFiles::Drop()
{
    NativeFiles& files = NativeFiles::Current();
    std::vector<Step> steps;
    steps.swap(m_steps);
    for (const Step& step : steps) {
        // What cannot be removed, even after a few interruptions, is the later sweep's.
        for (unsigned attempt = 0; !step.kept.IsEmpty() && attempt < kKeptNameAttempts; ++attempt) {
            if (!files::IsInterrupted(files.Remove(m_folder.m_handle, step.kept)))
                break;
        }
    }
}

void CKeptFiles::PutBack()
{
    NativeFiles& files = NativeFiles::Current();
    while (!m_steps.empty()) {
        const Step step = m_steps.back();
        const CString folderPart = step.name.Left(static_cast<int>(files::FolderLength(step.name)));
        auto notPutBack = [&] {
            // The steps before stay as they are: the older files kept there are not put back beside
            // what this one left. Nor are they temporaries any more, which a later run would remove:
            // without the suffix, the name is none of the framework's forms.
            CString keptAs = step.kept;
            for (Step& left : m_steps) {
                if (left.kept.IsEmpty())
                    continue;
                constexpr int kSuffix = static_cast<int>(sizeof files::kTemporarySuffix - 1);
                const CString stays = left.kept.Left(left.kept.GetLength() - kSuffix);
                if (RetryInterrupted([&] { return files.RenameToFree(m_folder.m_handle, left.kept, stays); }) == 0) {
                    if (left.kept == step.kept)
                        keptAs = stays;
                }
            }
            m_steps.clear();
            CFileException error(CFileException::notPutBack, files::ErrorFor(Refusal::notPutBack), step.name,
                                 CFileException::Action::write);
            if (!keptAs.IsEmpty())
                error.m_strKeptAs = folderPart + keptAs;
            throw error;
        };
        if (step.made && !m_folder.RemoveIfStill(step.name, *step.made)) {
            // Gone already is as good as removed; anything else under the name is not this run's.
            FileFacts there;
            if (!files::IsMissing(files.Stat(m_folder.m_handle, m_folder.InFolder(step.name), false, there)))
                notPutBack();
        }
        if (!step.kept.IsEmpty() && RetryInterrupted([&] {
                return files.MoveBack(m_folder.m_handle, step.kept, m_folder.InFolder(step.name));
            }) != 0)
            notPutBack();
        m_steps.pop_back();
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

// CFile

CFile::~CFile() { Abandon(); }

files::OsError CFile::Release()
{
    LockedFiles::Instance().Remove(m_identity, m_lockedToRemove);
    m_lockedToRemove = false;
    m_writing = false;
    m_watched = false;
    return NativeFiles::Current().Close(std::exchange(m_handle, kNoFile));
}

FileHandle CFile::Folder() const { return m_folder ? m_folder->m_handle : kNoFile; }

void CFile::Abandon()
{
    if (IsOpen())
        Release();
    m_watched = false;
    m_nameInFolder = CString();
    m_folder = nullptr;
}

BOOL CFile::FailOpen(CFileException* error, OsError osError, const CString& name, CFileException::Action action)
{
    if (error)
        *error = CFileException(CFileException::OsErrorToException(osError), osError, name, action);
    Abandon();
    return FALSE;
}

const char* CFile::NameInRunFolder(LPCTSTR fileName, const CFolder* folder)
{
    if (folder && folder->IsOpen()) {
        m_folder = folder;
        return folder->InFolder(fileName);
    }
    m_folder = nullptr;
    return fileName;
}

void CFile::Adopt(FileHandle handle, const FileFacts& facts, bool writing, bool lockedToRemove)
{
    m_handle = handle;
    m_identity = facts.identity;
    m_openedAs = facts;
    m_writing = writing;
    m_written = 0;
    m_writeBackStarted = 0;
    m_lockedToRemove = lockedToRemove;
    LockedFiles::Instance().Add(m_identity, m_lockedToRemove);
}

BOOL CFile::Open(LPCTSTR fileName, UINT openFlags, CFileException* error, const CFolder* folder)
{
    Abandon();
    m_fileName = fileName;
    NativeFiles& files = NativeFiles::Current();
    const bool toRemove = (openFlags & modeLockToRemove) != 0;
    const char* name = NameInRunFolder(fileName, folder);

    FileHandle handle = kNoFile;
    PendingHandle pending(handle);
    FileFacts facts;
    const Way way = toRemove ? Way::write : (openFlags & shareExclusive) != 0 ? Way::readExclusive : Way::read;
    if (const OsError failed = OpenAndLock(Folder(), name, way, kNoFile, handle, facts))
        return FailOpen(error, failed, m_fileName);
    if (toRemove)
        m_nameInFolder = name;
    // A file that is read is watched for writers where the system can: its times alone miss a
    // change within their step (2 s on FAT) and much of what comes through a shared mapping.
    // What it was is told again once the watch is on, so that no change falls in between.
    if (!toRemove && RetryInterrupted([&] { return files.WatchForWriters(handle); }) == 0) {
        if (const OsError failed = RetryInterrupted([&] { return files.Describe(handle, facts); }))
            return FailOpen(error, failed, m_fileName);
        m_watched = true;
    }
    Adopt(pending.Release(), facts, false, toRemove);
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
                RetryInterrupted([&] { return files.WriteSome(m_handle, bytes + done, count - done, put); })) {
            // The file was opened for writing, so a refusal now is the disk's, not the access's.
            if (files::IsWriteRefused(failed))
                throw CFileException(CFileException::diskFull, failed, m_fileName, CFileException::Action::write);
            CFileException::ThrowOsError(failed, m_fileName, CFileException::Action::write);
        }
        // A write that makes no progress will never finish: the disk is full.
        if (put == 0)
            CFileException::ThrowOsError(files::ErrorFor(Refusal::diskFull), m_fileName,
                                         CFileException::Action::write);
        done += static_cast<UINT>(put);
    }
    // A large file starts on its way to the disk while it is still written, so that the wait at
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

void CFile::Close()
{
    if (!IsOpen())
        return;
    // The handle is invalid after the close whatever it returns, an interruption included: never
    // close twice.
    const OsError closed = Release();
    Abandon();
    if (closed != 0 && !files::IsInterrupted(closed))
        CFileException::ThrowOsError(closed, m_fileName, CFileException::Action::close);
}

void CFile::Remove(CKeptFiles& change)
{
    if (!IsOpen())
        ThrowNotOpen(CFileException::Action::remove);
    const files::FileIdentity identity = m_identity;
    const CString name = m_fileName;
    // Moved through the handle while it is still open: on Windows the handle is what moves it.
    try {
        change.MoveAside(name, m_handle, identity);
    } catch (...) {
        Abandon();
        throw;
    }
    Abandon();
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
    if (RetryInterrupted([&] { return NativeFiles::Current().Stat(at, inFolder, true, facts); }) != 0)
        return std::nullopt;
    return facts.identity;
}
