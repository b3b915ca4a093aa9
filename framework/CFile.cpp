#include "CFile.h"

#include <utility>

namespace {

using native::FileHandle;
using native::kNoFile;
using native::NativeFiles;
using native::OsError;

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
class PendingHandle {
public:
    explicit PendingHandle(FileHandle handle) : m_handle(handle) {}
    ~PendingHandle()
    {
        if (m_handle != kNoFile)
            NativeFiles::Current().Close(m_handle);
    }
    PendingHandle(const PendingHandle&) = delete;
    PendingHandle& operator=(const PendingHandle&) = delete;
    FileHandle Release() { return std::exchange(m_handle, kNoFile); }

private:
    FileHandle m_handle;
};

}  // namespace

CFile::~CFile()
{
    if (IsOpen())
        NativeFiles::Current().Close(m_handle);
}

BOOL CFile::Open(LPCTSTR fileName, UINT openFlags, CFileException* error)
{
    if (IsOpen())
        NativeFiles::Current().Close(std::exchange(m_handle, kNoFile));
    m_fileName = fileName;
    m_openError = 0;

    const bool writing = (openFlags & modeWrite) != 0;
    const bool creating = (openFlags & modeCreate) != 0;

    NativeFiles& files = NativeFiles::Current();
    // A file that this open creates is removed again when the open fails after all, so a failed
    // open leaves nothing behind.
    bool created = false;
    auto fail = [&](OsError osError) -> BOOL {
        if (created)
            files.Remove(fileName);
        m_openError = osError;
        if (error)
            *error = CFileException(CFileException::OsErrorToException(osError), osError, m_fileName);
        return FALSE;
    };

    FileHandle handle = kNoFile;
    OsError opened = 0;
    if (writing && creating) {
        opened = RetryInterrupted([&] { return files.CreateNew(fileName, kNoFile, handle); });
        created = opened == 0;
        if (native::IsAlreadyThere(opened))
            opened = RetryInterrupted([&] { return files.OpenForWriting(fileName, handle); });
    } else if (writing) {
        opened = RetryInterrupted([&] { return files.OpenForWriting(fileName, handle); });
    } else {
        opened = RetryInterrupted([&] { return files.OpenForReading(fileName, true, handle); });
    }
    if (opened != 0)
        return fail(opened);
    PendingHandle held(handle);

    native::FileFacts facts;
    if (const OsError described = RetryInterrupted([&] { return files.Describe(handle, facts); }))
        return fail(described);
    if (facts.kind != native::FileKind::regular)
        return fail(native::ErrorFor(facts.kind == native::FileKind::directory ? native::Refusal::isDirectory
                                                                                : native::Refusal::notAFile));

    // The hold comes first and the truncation after it, so a file that another CFile holds is
    // never emptied. A file system that keeps no locks at all does not stop the open.
    const OsError hold = RetryInterrupted([&] { return files.Hold(handle); });
    if (hold != 0 && !native::IsNoLocks(hold))
        return fail(hold);
    if (creating && writing && !created) {
        if (const OsError truncated = RetryInterrupted([&] { return files.Truncate(handle); }))
            return fail(truncated);
    }

    m_handle = held.Release();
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
            CFileException::ThrowOsError(native::ErrorFor(native::Refusal::diskFull), m_fileName,
                                         CFileException::Action::write);
        done += static_cast<UINT>(put);
    }
}

void CFile::Close()
{
    if (!IsOpen())
        return;
    // The handle is gone after the close whatever it returns, an interruption included: never
    // close twice.
    const OsError failed = NativeFiles::Current().Close(std::exchange(m_handle, kNoFile));
    if (failed != 0 && !native::IsInterrupted(failed))
        CFileException::ThrowOsError(failed, m_fileName, CFileException::Action::close);
}
