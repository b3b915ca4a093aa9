// How CFile opens a name (internal/OpenFiles.h).

#include "files/internal/OpenFiles.h"

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace files {

using files::FileKind;
using files::Refusal;

namespace {

// Why a file of kind KIND is not opened, or 0 when it is a regular file.
OsError RefusalForKind(FileKind kind)
{
    switch (kind) {
    case FileKind::regular: return 0;
    case FileKind::directory: return files::ErrorFor(Refusal::isDirectory);
    case FileKind::link: return files::ErrorFor(Refusal::isLink);
    case FileKind::other: break;
    }
    return files::ErrorFor(Refusal::notAFile);
}

}  // namespace

OsError OpenAndLock(FileHandle folder, const char* name, Way way, FileHandle like, FileHandle& handle,
                    FileFacts& facts)
{
    NativeFiles& files = NativeFiles::Current();
    const bool creating = way == Way::temporary || way == Way::unnamed;
    const bool writing = way == Way::write || creating;
    FileHandle opened = kNoFile;
    PendingHandle pending(opened);
    bool created = false;
    auto fail = [&](OsError error) {
        if (created) {
            pending.Close();
            if (way == Way::temporary)
                files.Remove(folder, name);
        }
        return error;
    };

    FileFacts byName;
    if (creating) {
        const OsError made = RetryInterrupted([&] {
            return way == Way::unnamed ? files.CreateUnnamed(folder, like, opened)
                                       : files.CreateTemporary(folder, name, like, opened);
        });
        if (made != 0) {
            opened = kNoFile;  // what a failed primitive left there is no handle
            return made;
        }
        created = true;
    } else {
        // The name is examined with lstat before anything is opened: only a regular file is, and a name to
        // be written is not followed when it is a symbolic link.
        if (const OsError failed = RetryInterrupted([&] { return files.Stat(folder, name, false, byName); }))
            return failed;
        const bool link = byName.kind == FileKind::link;
        if (link && !writing) {
            if (const OsError failed = RetryInterrupted([&] { return files.Stat(folder, name, true, byName); }))
                return files::IsMissing(failed) ? files::ErrorFor(Refusal::danglingLink) : failed;
        }
        if (const OsError refused = RefusalForKind(byName.kind))
            return refused;
        const OsError error = RetryInterrupted([&] {
            return writing ? files.OpenForWriting(folder, name, opened)
                           : files.OpenForReading(folder, name, link, opened);
        });
        if (error != 0) {
            opened = kNoFile;
            return error;
        }
    }

    // What was opened is checked again: the name may have changed since it was examined.
    if (const OsError failed = RetryInterrupted([&] { return files.Describe(opened, facts); }))
        return fail(failed);
    if (const OsError refused = RefusalForKind(facts.kind))
        return fail(refused);
    if (!created && byName.identity != FileIdentity{} && facts.identity != byName.identity)
        return fail(files::ErrorFor(Refusal::notAFile));

    // The locks come before anything that changes the file, so a file that another CFile holds is
    // never changed. A file system that keeps no locks does not stop the open. A file locked only
    // to be replaced under another of its names is locked once more in the same way: the first
    // lock shuts other programs out for both.
    const bool sharedLock = way == Way::write && LockedFiles::Instance().LockedOnlyToReplace(facts.identity);
    if (!sharedLock && LockedFiles::Instance().Contains(facts.identity))
        return fail(files::ErrorFor(Refusal::inUse));
    const OsError locked = sharedLock ? 0 : RetryInterrupted([&] { return files.Lock(opened, way != Way::read); });
    if (locked != 0 && !files::IsNoLocks(locked))
        return fail(locked);
    // A temporary file is locked before anything is written into it; a run that removes the
    // temporaries that no live run has locked may have taken this one away before the lock.
    if (way == Way::temporary) {
        FileFacts named;
        const OsError again = RetryInterrupted([&] { return files.Stat(folder, name, false, named); });
        if (again != 0 && !files::IsMissing(again))
            return fail(again);
        if (again != 0 || named.identity != facts.identity) {
            created = false;  // the name is not this file's any more: nothing to remove
            return fail(files::ErrorFor(Refusal::nameTaken));
        }
    }
    handle = pending.Release();
    return 0;
}

namespace {

// The longest name a folder takes on the file systems the program writes to.
constexpr std::size_t kLongestName = 255;

// kRandomLetters letters a to z drawn from BITS.
std::string LettersOf(std::uint64_t bits)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
    std::string text;
    for (int i = 0; i < kRandomLetters; ++i) {
        text += kLetters[bits % 26];
        bits /= 26;
    }
    return text;
}

// kTemporaryPrefix and kRandomLetters random letters.
std::string RandomName()
{
    // NOTE: The random device is opened once a thread, not once a name: opening one costs some 20
    // us here, more than the rest of the work of a small file. The clock mixed into each draw keeps
    // a forked process from drawing its parent's names.
    thread_local std::mt19937_64 generator{[] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }()};
    std::uint64_t bits =
        generator() ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return kTemporaryPrefix + LettersOf(bits);
}

// The letters of the backup names of files that REPLACEMENT replaces: a hash (FNV-1a) of what
// stays the same from its commit on for as long as nobody changes it.
std::string LettersFor(const FileFacts& replacement)
{
    std::uint64_t hash = 14695981039346656037u;
    for (const std::uint64_t value : {replacement.identity.device, replacement.identity.file, replacement.length,
                                      replacement.modified}) {
        for (int byte = 0; byte < 8; ++byte) {
            hash ^= (value >> (8 * byte)) & 0xff;
            hash *= 1099511628211u;
        }
    }
    return LettersOf(hash);
}

// BASE, kBackupSeparator and NAME, where NAME fits.
CString WithOrigin(std::string base, const char* name)
{
    base += kBackupSeparator;
    if (base.size() + std::string_view(name).size() <= kLongestName)
        base += name;
    return CString(base.c_str());
}

}  // namespace

CString FolderOf(const char* name)
{
    const std::size_t length = FolderLength(name);
    return length == 0 ? CString(".") : CString(std::string(name, length).c_str());
}

CString NewTemporaryName() { return CString((RandomName() + kTemporarySuffix).c_str()); }

CString NewBackupName(const char* name) { return WithOrigin(RandomName(), name); }

CString BackupNameFor(const char* name, const FileFacts& replacement)
{
    return WithOrigin(kTemporaryPrefix + LettersFor(replacement), name);
}

bool IsBackupFor(const char* backup, const FileFacts& replacement)
{
    const std::string_view text(backup);
    const std::string_view prefix(kTemporaryPrefix);
    return text.size() > prefix.size() + kRandomLetters && text.substr(0, prefix.size()) == prefix &&
           text.substr(prefix.size(), kRandomLetters) == LettersFor(replacement);
}

TemporaryForm FormOf(const char* name, CString* origin)
{
    const std::string_view text(name);
    const std::string_view prefix(kTemporaryPrefix);
    const std::size_t letters = prefix.size() + kRandomLetters;
    if (text.size() <= letters || text.substr(0, prefix.size()) != prefix)
        return TemporaryForm::none;
    for (std::size_t i = prefix.size(); i < letters; ++i) {
        if (text[i] < 'a' || text[i] > 'z')
            return TemporaryForm::none;
    }
    const std::string_view rest = text.substr(letters);
    if (rest == kTemporarySuffix)
        return TemporaryForm::temporary;
    if (rest[0] != kBackupSeparator)
        return TemporaryForm::none;
    if (origin)
        *origin = CString(std::string(rest.substr(1)).c_str());
    return TemporaryForm::backup;
}

}  // namespace files
