/*
 * Reads and writes files through the current NativeFiles object and turns its error codes into
 * CFileException. A successful Open registers the file's identity with HeldFiles, and Release
 * takes it out again. In replacing mode the data goes to a new file beside the target, and only
 * Close renames it over the target; any other way out goes through Abandon, which deletes it.
 * Close enters a written file in a CWrittenFiles list, whose Wait then blocks until the data is on
 * the medium, so a caller can close many files and wait once.
 */
#include "CFile.h"

#include <utility>
#include <vector>

#include "OpenFiles.h"

using filelayer::FileFacts;
using filelayer::FileHandle;
using filelayer::HeldFiles;
using filelayer::kNewNameAttempts;
using filelayer::kNoFile;
using filelayer::NativeFiles;
using filelayer::NewNameBeside;
using filelayer::OpenAndHold;
using filelayer::OsError;
using filelayer::PendingHandle;
using filelayer::RetryInterrupted;
using filelayer::Way;
using native::Refusal;

// Keeps one entry per device, with the name closed last. After A and B on device 1 and C on device
// 2, the list holds B and C, and Wait makes two calls instead of three.
void CWrittenFiles::Add(std::uint64_t device, const CString& name)
{
    for (Disk& disk : m_disks) {
        if (disk.device == device) {
            disk.lastWritten = name;
            return;
        }
    }
    m_disks.push_back({device, name});
}

void CWrittenFiles::Wait()
{
    // The list is emptied before the first wait, so a wait that throws leaves no entries behind
    // and a later Wait covers only files added since.
    std::vector<Disk> disks;
    disks.swap(m_disks);
    for (const Disk& disk : disks) {
        if (const OsError failed =
                RetryInterrupted([&] { return NativeFiles::Current().WaitForMedium(disk.lastWritten); }))
            CFileException::ThrowOsError(failed, disk.lastWritten, CFileException::Action::write);
    }
}

CFile::~CFile() { Abandon(); }

// Leaves the object closed whatever the system's close returns: the handle member is already reset
// when the call is made. m_identity and m_fileName keep their old values.
native::OsError CFile::Release()
{
    HeldFiles::Instance().Remove(m_identity);
    m_writing = false;
    return NativeFiles::Current().Close(std::exchange(m_handle, kNoFile));
}

void CFile::ReleaseReplaced()
{
    if (m_replaced == kNoFile)
        return;
    HeldFiles::Instance().Remove(m_replacedIdentity);
    NativeFiles::Current().Close(std::exchange(m_replaced, kNoFile));
}

// Drops everything the object holds and ignores errors, since the destructor runs it too. The new
// file's handle is closed before its name is removed. A file written without modeReplace stays on
// disk with whatever was written so far.
void CFile::Abandon()
{
    if (IsOpen())
        Release();
    ReleaseReplaced();
    if (!m_newName.IsEmpty()) {
        NativeFiles::Current().Remove(m_newName);
        m_newName = CString();
    }
}

BOOL CFile::Open(LPCTSTR fileName, UINT openFlags, CFileException* error, const CFile* permissionsOf)
{
    Abandon();
    m_fileName = fileName;

    // modeCreate counts only together with modeWrite, and modeReplace only together with both.
    // Replacing excludes truncating, because the old contents must survive until the rename.
    const bool writing = (openFlags & modeWrite) != 0;
    const bool creating = writing && (openFlags & modeCreate) != 0;
    const bool replacing = creating && (openFlags & modeReplace) != 0;
    const bool truncating = creating && !replacing && (openFlags & modeNoTruncate) == 0;
    const FileHandle like = permissionsOf ? permissionsOf->m_handle : kNoFile;

    // Reports through the optional error object instead of throwing. The members for handle and
    // new name are still unset at each failure, so the object stays closed.
    auto fail = [&](OsError osError) -> BOOL {
        if (error)
            *error = CFileException(CFileException::OsErrorToException(osError), osError, m_fileName);
        return FALSE;
    };

    FileHandle handle = kNoFile;
    PendingHandle pending(handle);
    FileFacts facts;
    bool created = false;
    if (replacing) {
        // The file to be replaced is held, never written: it is opened as a write would open it,
        // so what would refuse the write refuses the run before anything is made.
        FileHandle replaced = kNoFile;
        PendingHandle pendingReplaced(replaced);
        FileFacts replacedFacts;
        // A missing target is no failure: there is then nothing to hold, and the new file simply
        // takes a free name at Close.
        const OsError held = OpenAndHold(fileName, Way::write, kNoFile, replaced, replacedFacts, created);
        if (held != 0 && !native::IsMissing(held))
            return fail(held);
        OsError made = 0;
        CString newName;
        // Only a name that is already taken leads to another attempt; any other result ends the
        // loop. If every attempt hits a taken name, the last such error makes Open fail.
        for (unsigned attempt = 0; attempt < kNewNameAttempts; ++attempt) {
            newName = NewNameBeside(fileName, attempt);
            made = OpenAndHold(newName, Way::createNew, like, handle, facts, created);
            if (!native::IsAlreadyThere(made))
                break;
        }
        if (made != 0)
            return fail(made);
        // Set only once the new file exists, so Abandon never deletes a file that this object did
        // not make.
        m_newName = newName;
        m_replacedIdentity = replacedFacts.identity;
        m_replaced = pendingReplaced.Release();
        if (m_replaced != kNoFile)
            HeldFiles::Instance().Add(m_replacedIdentity);
    } else {
        const Way way = creating ? Way::create : writing ? Way::write : Way::read;
        if (const OsError failed = OpenAndHold(fileName, way, like, handle, facts, created))
            return fail(failed);
        // A file just created is already empty. An existing one is cut to zero only after it has
        // been opened, so a refused open does not get here.
        if (truncating && !created) {
            if (const OsError failed =
                    RetryInterrupted([&] { return NativeFiles::Current().SetLength(handle, 0); }))
                return fail(failed);
        }
    }

    m_handle = pending.Release();
    m_identity = facts.identity;
    m_writing = writing;
    m_written = 0;
    m_writeBackStarted = 0;
    HeldFiles::Instance().Add(m_identity);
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

// The write-back counters stay as they are: they count bytes passed to Write, not the file's
// length.
void CFile::SetLength(ULONGLONG length)
{
    if (!IsOpen())
        ThrowNotOpen(CFileException::Action::write);
    if (const OsError failed = RetryInterrupted([&] { return NativeFiles::Current().SetLength(m_handle, length); }))
        CFileException::ThrowOsError(failed, m_fileName, CFileException::Action::write);
}

// Repeats partial reads until count is reached, so a result below count means the end of the file.
// For a count of 50000, reads of 30000 and 20000 return 50000, while 30000 followed by 0 returns
// 30000.
UINT CFile::Read(void* buffer, UINT count)
{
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
    if (count == 0)
        return;
    if (!IsOpen())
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
            CFileException::ThrowOsError(native::ErrorFor(Refusal::diskFull), m_fileName,
                                         CFileException::Action::write);
        done += static_cast<UINT>(put);
    }
    // A large file starts on its way to the medium while it is still written, so that the wait at
    // the end has little left to wait for.
    m_written += count;
    // Each range begins where the previous one ended. With a step of 100 and writes of 60 bytes,
    // the second write starts the range 0 to 120, and the next range begins at 120.
    if (m_written - m_writeBackStarted >= kWriteBackStep) {
        const std::uint64_t length = m_written - m_writeBackStarted;
        if (const OsError failed =
                RetryInterrupted([&] { return files.StartWriteBack(m_handle, m_writeBackStarted, length); }))
            CFileException::ThrowOsError(failed, m_fileName, CFileException::Action::write);
        m_writeBackStarted = m_written;
    }
}

// Closing a file that is not open does nothing, so a repeated call is harmless.
void CFile::Close(CWrittenFiles& written)
{
    if (!IsOpen())
        return;
    NativeFiles& files = NativeFiles::Current();
    // Copied first because Release clears m_writing.
    const bool writing = m_writing;
    const bool replacing = !m_newName.IsEmpty();
    const std::uint64_t device = m_identity.device;
    // A written file's write-back starts before it is closed; a write-back error may show here. A
    // file that is to replace another is wholly on its medium before it takes the name, so that a
    // crash in between leaves the old file, never a new one that is not all there.
    OsError flushed = 0;
    if (writing)
        flushed = RetryInterrupted([&] { return replacing ? files.Flush(m_handle) : files.FinishWriting(m_handle); });
    // The handle is gone after the close whatever it returns, an interruption included: never
    // close twice.
    const OsError closed = Release();
    OsError failed = flushed;
    CFileException::Action action = CFileException::Action::write;
    // A flush error takes precedence over a close error, and either one prevents the rename.
    if (failed == 0 && closed != 0 && !native::IsInterrupted(closed)) {
        failed = closed;
        action = CFileException::Action::close;
    }
    if (failed == 0 && replacing) {
        ReleaseReplaced();
        failed = RetryInterrupted([&] { return files.Rename(m_newName, m_fileName); });
        // Once renamed, the file no longer has its temporary name, so a later Abandon must not
        // remove anything under it. After a failed rename the name stays set and Abandon below
        // deletes the new file.
        if (failed == 0)
            m_newName = CString();
    }
    if (failed != 0) {
        Abandon();
        CFileException::ThrowOsError(failed, m_fileName, action);
    }
    if (writing)
        written.Add(device, m_fileName);
}

void CFile::Close()
{
    CWrittenFiles written;
    Close(written);
    written.Wait();
}

std::optional<native::FileIdentity> CFile::GetIdentity() const
{
    // The check matters because m_identity still holds the last file's value after a close.
    if (!IsOpen())
        return std::nullopt;
    return m_identity;
}

// Any failure to look at the name gives an empty result, not only a missing file.
std::optional<native::FileIdentity> CFile::IdentityOf(LPCTSTR name)
{
    FileFacts facts;
    if (RetryInterrupted([&] { return NativeFiles::Current().Look(name, true, facts); }) != 0)
        return std::nullopt;
    return facts.identity;
}
