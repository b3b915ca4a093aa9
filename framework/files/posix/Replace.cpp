// Committing a new file under its name and moving a locked file aside, on POSIX: each step is
// checked against the very file the run locked, so that what another program put under the name
// meanwhile is never replaced nor moved.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "files/NativeFiles.h"
#include "files/posix/Descriptors.h"

namespace files {

using namespace posix;

namespace {

// renameat2 where the file system offers the flag; EINVAL (or ENOSYS) where it does not.
OsError RenameAt(FileHandle folder, const char* from, const char* to, unsigned flags)
{
    return Result(::renameat2(At(folder), from, At(folder), to, flags));
}

bool FlagUnsupported(OsError error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Whether NAME in FOLDER is the file that HANDLE has open, without following a link.
OsError IsSameFile(FileHandle folder, const char* name, FileHandle handle, bool& same)
{
    struct stat named {};
    struct stat opened {};
    if (::fstatat(At(folder), name, &named, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (::fstat(Descriptor(handle), &opened) != 0)
        return errno;
    same = named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
    return 0;
}

// 0 when NAME in FOLDER is still the file that LOCKED has open; nameTaken when it is another file
// or nothing, or the error of the lstat.
OsError StillLocked(FileHandle folder, const char* name, FileHandle locked)
{
    bool same = false;
    if (const OsError error = IsSameFile(folder, name, locked, same))
        return IsMissing(error) ? ErrorFor(Refusal::nameTaken) : error;
    return same ? 0 : ErrorFor(Refusal::nameTaken);
}

// After a step that put what stood under a name at TEMPORARY: unlinks TEMPORARY when it is the file
// that LOCKED has open, else takes the step back with UNDO and refuses.
template <typename Undo>
OsError UnlinkIfLocked(FileHandle folder, const char* temporary, FileHandle locked, Undo undo)
{
    if (const OsError refused = StillLocked(folder, temporary, locked)) {
        undo();
        return refused;
    }
    return Result(::unlinkat(At(folder), temporary, 0));
}

// Gives the unnamed FILE the name NAME, which must be free: linkat fails with EEXIST otherwise.
OsError LinkIn(FileHandle folder, FileHandle file, const char* name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(Descriptor(file));
    return Result(::linkat(AT_FDCWD, self.c_str(), At(folder), name, AT_SYMLINK_FOLLOW));
}

// Puts the named file TEMPORARY under NAME, which must be free.
OsError RenameNoReplace(FileHandle folder, const char* temporary, const char* name)
{
    const OsError renamed = RenameAt(folder, temporary, name, RENAME_NOREPLACE);
    if (!FlagUnsupported(renamed))
        return renamed;
    // NOTE: Without RENAME_NOREPLACE (some file systems lack it), a hard link takes only a free
    // name; where hard links are missing too (FAT), an lstat just before the rename is the best
    // left.
    const OsError linked = Result(::linkat(At(folder), temporary, At(folder), name, 0));
    if (linked == 0)
        return Result(::unlinkat(At(folder), temporary, 0));
    if (linked == EEXIST)
        return linked;
    struct stat status {};
    if (::fstatat(At(folder), name, &status, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return RenameAt(folder, temporary, name, 0);
}

// Puts the named file TEMPORARY under NAME in place of the file that REPLACED holds, and
// only of that one.
OsError Exchange(FileHandle folder, const char* temporary, const char* name, FileHandle replaced)
{
    const OsError exchanged = RenameAt(folder, temporary, name, RENAME_EXCHANGE);
    if (FlagUnsupported(exchanged)) {
        // An lstat just before the rename is the best left.
        if (const OsError refused = StillLocked(folder, name, replaced))
            return refused;
        return RenameAt(folder, temporary, name, 0);
    }
    if (exchanged != 0)
        return IsMissing(exchanged) ? ErrorFor(Refusal::nameTaken) : exchanged;
    // TEMPORARY now names what was under NAME: the old file, unless another program put its own
    // there meanwhile, which is put back.
    return UnlinkIfLocked(folder, temporary, replaced, [&] { RenameAt(folder, temporary, name, RENAME_EXCHANGE); });
}

}  // namespace

OsError NativeFiles::Commit(FileHandle folder, FileHandle file, const char* temporary, const char* name,
                            FileHandle replaced, CString& /*keptAs*/)
{
    // A file made with O_TMPFILE has no link yet.
    struct stat status {};
    if (::fstat(Descriptor(file), &status) != 0)
        return errno;
    const bool named = status.st_nlink != 0;
    // Whatever stands under the temporary's name while the process could be killed carries the
    // mark, so that a later run removes it: the new file before the exchange (an unnamed one needs
    // a name for it), the replaced one after. The new file's mark is removed once it has its name.
    if (!named) {
        if (replaced == kNoFile) {
            const OsError linked = LinkIn(folder, file, name);
            return IsAlreadyThere(linked) ? ErrorFor(Refusal::nameTaken) : linked;
        }
        SetMark(file, true);
        if (const OsError error = LinkIn(folder, file, temporary)) {
            SetMark(file, false);
            return error;
        }
    }
    if (replaced != kNoFile)
        SetMark(replaced, true);
    const OsError committed =
        replaced == kNoFile ? RenameNoReplace(folder, temporary, name) : Exchange(folder, temporary, name, replaced);
    if (committed != 0 && !named)
        ::unlinkat(At(folder), temporary, 0);
    if (committed == 0 || !named)
        SetMark(file, false);
    if (committed != 0 && replaced != kNoFile)
        SetMark(replaced, false);
    return IsAlreadyThere(committed) ? ErrorFor(Refusal::nameTaken) : committed;
}

OsError NativeFiles::Remove(FileHandle folder, const char* name) { return Result(::unlinkat(At(folder), name, 0)); }

OsError NativeFiles::RenameToFree(FileHandle folder, const char* from, const char* to)
{
    const OsError renamed = RenameNoReplace(folder, from, to);
    return IsAlreadyThere(renamed) ? ErrorFor(Refusal::nameTaken) : renamed;
}

OsError NativeFiles::MoveAside(FileHandle folder, const char* name, FileHandle locked, const char* kept)
{
    // Marked before it moves, so that a run killed at any moment after leaves a temporary that a
    // later run removes; it keeps no mark where it stays.
    SetMark(locked, true);
    OsError moved = 0;
    if (const OsError refused = StillLocked(folder, name, locked))
        moved = refused;
    else
        moved = RenameNoReplace(folder, name, kept);
    if (moved == 0) {
        // What moved is the locked file, unless another program put its own under NAME in between
        // (a file system without RENAME_NOREPLACE looks first): that one goes back.
        moved = StillLocked(folder, kept, locked);
        if (moved != 0)
            RenameNoReplace(folder, kept, name);
    } else if (IsMissing(moved)) {
        moved = ErrorFor(Refusal::nameTaken);
    }
    if (moved != 0)
        SetMark(locked, false);
    return IsAlreadyThere(moved) ? ErrorFor(Refusal::nameTaken) : moved;
}

OsError NativeFiles::MoveBack(FileHandle folder, const char* kept, const char* name)
{
    if (const OsError renamed = RenameToFree(folder, kept, name))
        return renamed;
    // The mark comes off through a descriptor of the file under its name, which reads nothing and
    // blocks on nothing; where it cannot, it stays, and tells nothing under a name of the user's.
    const int opened = ::openat(At(folder), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (opened >= 0) {
        SetMark(opened, false);
        ::close(opened);
    }
    return 0;
}

OsError NativeFiles::KeepTemporary(FileHandle folder, FileHandle file, const char* temporary)
{
    struct stat status {};
    if (::fstat(Descriptor(file), &status) != 0)
        return errno;
    if (status.st_nlink != 0)
        return 0;  // named at its creation, and marked then
    SetMark(file, true);
    const OsError linked = LinkIn(folder, file, temporary);
    if (linked != 0)
        SetMark(file, false);
    return linked;
}

}  // namespace files
