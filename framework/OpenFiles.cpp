// How CFile opens a name (internal/OpenFiles.h).

#include "OpenFiles.h"

#include <random>
#include <string>

namespace filelayer {

using native::FileKind;
using native::Refusal;

namespace {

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

OsError OpenAndHold(const char* name, Way way, FileHandle like, FileHandle& handle, FileFacts& facts, bool& created)
{
    NativeFiles& files = NativeFiles::Current();
    const bool writing = way != Way::read;
    FileHandle opened = kNoFile;
    PendingHandle pending(opened);
    created = false;
    auto fail = [&](OsError error) {
        if (created) {
            pending.Close();
            files.Remove(name);
            created = false;
        }
        return error;
    };

    FileFacts looked;
    if (way == Way::create || way == Way::createNew) {
        const OsError made = RetryInterrupted([&] { return files.CreateNew(name, like, opened); });
        if (made != 0)
            opened = kNoFile;  // what a failed primitive left there is no handle
        if (made != 0 && (way == Way::createNew || !native::IsAlreadyThere(made)))
            return made;
        created = made == 0;
    }
    if (!created) {
        // The name is looked at before anything is opened: only a regular file is, and a name to
        // be written is not followed when it is a symbolic link.
        if (const OsError failed = RetryInterrupted([&] { return files.Look(name, false, looked); }))
            return failed;
        const bool link = looked.kind == FileKind::link;
        if (link && !writing) {
            if (const OsError failed = RetryInterrupted([&] { return files.Look(name, true, looked); }))
                return failed;
        }
        if (const OsError refused = RefusalForKind(looked.kind))
            return refused;
        const OsError error = RetryInterrupted([&] {
            return writing ? files.OpenForWriting(name, opened) : files.OpenForReading(name, link, opened);
        });
        if (error != 0) {
            opened = kNoFile;
            return error;
        }
    }

    // What was opened is checked again: the name may have changed since it was looked at.
    if (const OsError failed = RetryInterrupted([&] { return files.Describe(opened, facts); }))
        return fail(failed);
    if (const OsError refused = RefusalForKind(facts.kind))
        return fail(refused);
    if (!created && looked.identity != FileIdentity{} && facts.identity != looked.identity)
        return fail(native::ErrorFor(Refusal::notAFile));

    // The holds come before anything that changes the file, so a file that another CFile holds is
    // never emptied. A file system that keeps no locks does not stop the open.
    if (HeldFiles::Instance().Contains(facts.identity))
        return fail(native::ErrorFor(Refusal::inUse));
    const OsError hold = RetryInterrupted([&] { return files.Hold(opened, writing); });
    if (hold != 0 && !native::IsNoLocks(hold))
        return fail(hold);
    handle = pending.Release();
    return 0;
}

CString NewNameBeside(const char* name, unsigned attempt)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
    std::random_device random;
    std::uint64_t bits = (static_cast<std::uint64_t>(random()) << 32) ^ random() ^ (attempt * 0x9E3779B97F4A7C15ull);
    std::string text(name, native::FolderLength(name));
    text += ".parvolo-";
    for (int i = 0; i < 10; ++i) {
        text += kLetters[bits % 26];
        bits /= 26;
    }
    return CString(text.c_str());
}

}  // namespace filelayer
