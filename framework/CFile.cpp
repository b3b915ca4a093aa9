#include "CFile.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using native::FileFacts;
using native::FileHandle;
using native::FileIdentity;
using native::FileKind;
using native::kNoFile;
using native::NativeFiles;
using native::OsError;
using native::Refusal;

// Makes CALL again for as long as it is interrupted before it did anything.
template <typename Call>
OsError RetryInterrupted(Call call)
{
    for (;;) {
        const OsError error = call();
        if (!native::IsInterrupted(error))
            return error;
    }
}

// Holds a handle during Open and closes it unless released.
// HANDLE is the variable that the open fills in.
class PendingHandle {
public:
    explicit PendingHandle(FileHandle& handle) : m_handle(handle) {}
    ~PendingHandle() { Close(); }
    PendingHandle(const PendingHandle&) = delete;
    PendingHandle& operator=(const PendingHandle&) = delete;
    FileHandle Release() { return std::exchange(m_handle, kNoFile); }
    void Close()
    {
        if (m_handle != kNoFile)
            NativeFiles::Current().Close(Release());
    }

private:
    FileHandle& m_handle;
};

// The files that the CFile objects of this process hold open, one entry per object.
// NOTE: The platform's hold (flock) already shuts out a second open within the process where the
// file system keeps locks; this record makes it so where it keeps none.
class HeldFiles {
public:
    static HeldFiles& Instance()
    {
        static HeldFiles held;
        return held;
    }
    bool Contains(const FileIdentity& identity)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return std::find(m_files.begin(), m_files.end(), identity) != m_files.end();
    }
    void Add(const FileIdentity& identity)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_files.push_back(identity);
    }
    void Remove(const FileIdentity& identity)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = std::find(m_files.begin(), m_files.end(), identity);
        if (found != m_files.end())
            m_files.erase(found);
    }

private:
    std::mutex m_mutex;
    std::vector<FileIdentity> m_files;
};

// Why a file of kind KIND is not opened, or 0 when it is a regular file.
OsError RefusalForKind(FileKind kind)
{
    switch (kind) {
    case FileKind::regular: return 0;
    case FileKind::directory: return native::ErrorFor(Refusal::isDirectory);
    case FileKind::link: return native::ErrorFor(Refusal::isLink);
    case FileKind::other: break;
    }
    return native::ErrorFor(Refusal::notAFile);
}

}  // namespace

CFile::~CFile()
{
    if (IsOpen())
        Release();
}

native::OsError CFile::Release()
{
    HeldFiles::Instance().Remove(m_identity);
    m_writing = false;
    return NativeFiles::Current().Close(std::exchange(m_handle, kNoFile));
}

BOOL CFile::Open(LPCTSTR fileName, UINT openFlags, CFileException* error, const CFile* permissionsOf)
{
    if (IsOpen())
        Release();
    m_fileName = fileName;
    m_openError = 0;

    const bool writing = (openFlags & modeWrite) != 0;
    const bool creating = writing && (openFlags & modeCreate) != 0;
    const bool truncating = creating && (openFlags & modeNoTruncate) == 0;

    NativeFiles& files = NativeFiles::Current();
    FileHandle handle = kNoFile;
    PendingHandle pending(handle);
    // A file that this open creates is removed again when the open fails after all, so a failed
    // open leaves nothing behind. It is closed first: Windows removes no file that is held open
    // without sharing.
    bool created = false;
    auto fail = [&](OsError osError) -> BOOL {
        if (created) {
            pending.Close();
            files.Remove(fileName);
        }
        m_openError = osError;
        if (error)
            *error = CFileException(CFileException::OsErrorToException(osError), osError, m_fileName);
        return FALSE;
    };

    FileFacts looked;
    if (creating) {
        const FileHandle like = permissionsOf ? permissionsOf->m_handle : kNoFile;
        const OsError made = RetryInterrupted([&] { return files.CreateNew(fileName, like, handle); });
        if (made != 0)
            handle = kNoFile;  // what a failed primitive left there is no handle
        if (made != 0 && !native::IsAlreadyThere(made))
            return fail(made);
        created = made == 0;
    }
    if (!created) {
        // The name is looked at before anything is opened: only a regular file is, and a name to
        // be written is not followed when it is a symbolic link.
        if (const OsError failed = RetryInterrupted([&] { return files.Look(fileName, false, looked); }))
            return fail(failed);
        const bool link = looked.kind == FileKind::link;
        if (link && !writing) {
            if (const OsError failed = RetryInterrupted([&] { return files.Look(fileName, true, looked); }))
                return fail(failed);
        }
        if (const OsError refused = RefusalForKind(looked.kind))
            return fail(refused);
        const OsError opened = RetryInterrupted([&] {
            return writing ? files.OpenForWriting(fileName, handle) : files.OpenForReading(fileName, link, handle);
        });
        if (opened != 0) {
            handle = kNoFile;
            return fail(opened);
        }
    }

    // What was opened is checked again: the name may have changed since it was looked at.
    FileFacts facts;
    if (const OsError failed = RetryInterrupted([&] { return files.Describe(handle, facts); }))
        return fail(failed);
    if (const OsError refused = RefusalForKind(facts.kind))
        return fail(refused);
    if (!created && looked.identity != FileIdentity{} && facts.identity != looked.identity)
        return fail(native::ErrorFor(Refusal::notAFile));

    // The holds come first and the truncation after them, so a file that another CFile holds is
    // never emptied. A file system that keeps no locks at all does not stop the open.
    if (HeldFiles::Instance().Contains(facts.identity))
        return fail(native::ErrorFor(Refusal::inUse));
    const OsError hold = RetryInterrupted([&] { return files.Hold(handle); });
    if (hold != 0 && !native::IsNoLocks(hold))
        return fail(hold);
    if (truncating && !created) {
        if (const OsError failed = RetryInterrupted([&] { return files.SetLength(handle, 0); }))
            return fail(failed);
    }

    m_handle = pending.Release();
    m_identity = facts.identity;
    m_writing = writing;
    HeldFiles::Instance().Add(m_identity);
    return TRUE;
}

void CFile::ThrowNotOpen(CFileException::Action action) const
{
    if (m_openError != 0)
        CFileException::ThrowOsError(m_openError, m_fileName, action);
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

void CFile::SetLength(ULONGLONG length)
{
    if (!IsOpen())
        ThrowNotOpen(CFileException::Action::write);
    if (const OsError failed = RetryInterrupted([&] { return NativeFiles::Current().SetLength(m_handle, length); }))
        CFileException::ThrowOsError(failed, m_fileName, CFileException::Action::write);
}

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
}

void CFile::Close()
{
    if (!IsOpen())
        return;
    // A written file is on its medium before it is closed; a write-back error shows here.
    const OsError flushed =
        m_writing ? RetryInterrupted([&] { return NativeFiles::Current().Flush(m_handle); }) : 0;
    // The handle is gone after the close whatever it returns, an interruption included: never
    // close twice.
    const OsError closed = Release();
    if (flushed != 0)
        CFileException::ThrowOsError(flushed, m_fileName, CFileException::Action::write);
    if (closed != 0 && !native::IsInterrupted(closed))
        CFileException::ThrowOsError(closed, m_fileName, CFileException::Action::close);
}

std::optional<native::FileIdentity> CFile::GetIdentity() const
{
    if (!IsOpen())
        return std::nullopt;
    return m_identity;
}

std::optional<native::FileIdentity> CFile::IdentityOf(LPCTSTR name)
{
    FileFacts facts;
    if (RetryInterrupted([&] { return NativeFiles::Current().Look(name, true, facts); }) != 0)
        return std::nullopt;
    return facts.identity;
}
