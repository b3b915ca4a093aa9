#pragma once
// How CFile opens a name: the locks that keep every file it opens to itself, and the one way a name
// is examined (lstat), opened, checked and locked. The files library's own; CFile.cpp and
// OpenFiles.cpp.

#include <mutex>
#include <set>
#include <utility>

#include "base/CString.h"
#include "files/NativeFiles.h"

namespace files {

// Makes CALL again for as long as it is interrupted before it did anything.
template <typename Call>
OsError RetryInterrupted(Call call)
{
    for (;;) {
        const OsError error = call();
        if (!files::IsInterrupted(error))
            return error;
    }
}

// Keeps a handle during Open and closes it unless released.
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

// The files that the CFile objects of this process have open, one entry per object.
// NOTE: The platform's lock (flock) already shuts out a second open within the process where the
// file system keeps locks; this record makes it so where it keeps none.
class LockedFiles {
public:
    static LockedFiles& Instance()
    {
        static LockedFiles locked;
        return locked;
    }
    bool Contains(const FileIdentity& identity)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_files.count(identity) != 0;
    }
    // Whether the file is locked, and only as a file that a name of it is to be replaced or removed
    // by (TO_REPLACE of Add): a set that shares a file with itself (hard links) locks it so under
    // several names, each of which is replaced or removed on its own; nothing reads or writes the
    // file itself.
    bool LockedOnlyToReplace(const FileIdentity& identity)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const std::size_t locked = m_files.count(identity);
        return locked != 0 && locked == m_toReplace.count(identity);
    }
    void Add(const FileIdentity& identity, bool toReplace = false)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_files.insert(identity);
        if (toReplace)
            m_toReplace.insert(identity);
    }
    void Remove(const FileIdentity& identity, bool toReplace = false)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        EraseOne(m_files, identity);
        if (toReplace)
            EraseOne(m_toReplace, identity);
    }

private:
    static void EraseOne(std::multiset<FileIdentity>& files, const FileIdentity& identity)
    {
        const auto found = files.find(identity);
        if (found != files.end())
            files.erase(found);
    }

    std::mutex m_mutex;
    // NOTE: A caller may keep every file it made until the last one is written: tens of thousands.
    std::multiset<FileIdentity> m_files;
    std::multiset<FileIdentity> m_toReplace;  // those of m_files that are locked to be replaced
};

// How OpenAndLock opens a name.
enum class Way {
    read,           // an existing file, for reading, locked shared
    readExclusive,  // an existing file, for reading, locked against every other open
    write,          // an existing file, for writing; nothing is created
    temporary,      // a new temporary file under the name, for writing
    unnamed,        // a new file without a name in the folder, for writing (the name is unused)
};

// Opens NAME in FOLDER (kNoFile: NAME is a path) as WAY says, checks that it is a regular file
// and takes the locks, so that HANDLE is set to a file that no other CFile holds and FACTS tells
// what it is. A new file gets the permission bits of the open file LIKE (kNoFile: the default
// ones). On failure returns the error and leaves nothing open and nothing new on disk: a
// temporary it created is closed and removed again (closed first: Windows removes no file that is
// open without sharing).
OsError OpenAndLock(FileHandle folder, const char* name, Way way, FileHandle like, FileHandle& handle,
                    FileFacts& facts);

// The folder of the file NAME as the reports name it: its path with the separator, "." for the
// current folder.
CString FolderOf(const char* name);

// The prefix of every temporary name: hidden where a leading dot hides. The letters after it never
// end the name in a dot and digits, the form of the names that the program keeps.
inline constexpr char kTemporaryPrefix[] = ".parvolo-";

// A fresh temporary name, to be used in a folder: kTemporaryPrefix, kRandomLetters random letters
// a to z and kTemporarySuffix. A user's file has that exact form only by a rare chance, and where
// the file system keeps a mark (NativeFiles::MarkTemporary) a temporary carries one as well.
CString NewTemporaryName();

// A fresh backup name, under which the file NAME stays while a new file takes its place:
// kTemporaryPrefix, kRandomLetters random letters, kBackupSeparator and NAME, so that a later run
// that finds NAME empty knows where its bytes went and puts them back. A NAME too long for that
// (a component of at most 255 bytes) is left out: the file is then never put back nor removed.
CString NewBackupName(const char* name);

// The backup name of the file NAME that the file REPLACEMENT (its facts at the commit) takes the
// place of: its letters are drawn from REPLACEMENT's identity, length and modification time, so
// that a later run that finds NAME holding that very file knows the backup needless, even where
// the run that made it ended before it could remove it (IsBackupFor). NewBackupName's names
// follow where this one is taken.
CString BackupNameFor(const char* name, const FileFacts& replacement);
// Whether BACKUP is the backup name that BackupNameFor gives for REPLACEMENT.
bool IsBackupFor(const char* backup, const FileFacts& replacement);

inline constexpr int kRandomLetters = 12;
inline constexpr char kTemporarySuffix[] = ".tmp";
inline constexpr char kBackupSeparator = '~';

// Which of the framework's forms a name in a folder has.
enum class TemporaryForm {
    none,       // a name of the user's
    temporary,  // NewTemporaryName's
    backup,     // NewBackupName's: ORIGIN is the name the file came from (empty when left out)
};
TemporaryForm FormOf(const char* name, CString* origin = nullptr);

}  // namespace files
