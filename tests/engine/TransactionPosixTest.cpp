// What a set and the united file promise on POSIX when something else happens to the folder while
// a run goes on: an older, longer set, another program's file under the name, a link that leads
// nowhere, a source written in place, a second run on the same set, a folder that may not be
// written.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../support/Children.h"
#include "../support/OsErrors.h"
#include "files/NativeFiles.h"
#include "SafeWrite.h"

namespace {

namespace fs = std::filesystem;

// A second separate of a file that has become shorter leaves exactly the new set: the older set's
// pieces after the new last one are removed, so that a unite gives the new file, not a mixture.
TEST_F(SafeWrite, ASecondSeparateLeavesExactlyTheNewSet)
{
    const std::string source = dir / "F";
    WriteFile(source, PatternBytes(7 * kPiece + 5, 1));
    ASSERT_FALSE(Separate(source));
    ASSERT_TRUE(fs::exists(Piece(source, 7)));
    const std::vector<char> shorter = PatternBytes(2 * kPiece + 10, 2);
    WriteFile(source, shorter);
    host = RecordingHost();
    ASSERT_FALSE(Separate(source));
    EXPECT_EQ(host.boxes.at(0).text, "3 Files Created Successfully !");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"F", "F.0000", "F.0001", "F.0002"}));
    fs::remove(source);
    host = RecordingHost();
    ASSERT_FALSE(Unite(Piece(source, 1)));
    EXPECT_EQ(host.boxes.at(0).text, "3 Files United Successfully !");
    EXPECT_EQ(ReadFile(source), shorter);
}

// A selection whose base name would be empty or a folder is no piece of a set: "File Not Found",
// whatever stands beside it.
TEST_F(SafeWrite, ASelectionWithoutABaseNameIsNotFound)
{
    fs::create_directory(dir / "d");
    for (const std::string& selected : {dir / ".0001", dir / "d/.0001"}) {
        WriteFile(selected, std::string("x"));
        WriteFile(FormatPieceName(CString(selected.substr(0, selected.size() - 5).c_str()), 0).str(),
                  std::string("piece"));
        host = RecordingHost();
        ASSERT_FALSE(Unite(selected));
        ASSERT_EQ(host.boxes.size(), 1u) << selected;
        EXPECT_EQ(host.boxes[0].text, "File Not Found.  Please Select Another.") << selected;
    }
}

// Puts FILE_CONTENT under NAME at the write numbered AT, as another program would.
class WriteAtWrite : public files::NativeFiles {
public:
    WriteAtWrite(std::string name, long at) : m_name(std::move(name)), m_at(at) {}
    files::OsError WriteSome(files::FileHandle handle, const void* buffer, std::size_t count,
                              std::size_t& done) override
    {
        if (++m_writes == m_at)
            WriteFile(m_name, std::string("another program's"));
        return NativeFiles::WriteSome(handle, buffer, count, done);
    }

private:
    std::string m_name;
    long m_at;
    long m_writes = 0;
};

// A file that another program puts under the united file's name while the unite runs, with
// nothing there at the start, is kept: the run is a file error naming it, and nothing of the run
// is left.
TEST_F(SafeWrite, AFileThatTakesTheUnitedNameMeanwhileIsKept)
{
    const std::string base = dir / "set";
    MakeSet(base, {kPiece, kPiece, 500});
    WriteAtWrite calls(base, 3);
    std::optional<CFileException> error;
    {
        files::NativeFiles::Override use(calls);
        error = Unite(Piece(base, 1));
    }
    ExpectReportedFor(error, host, base);
    EXPECT_EQ(error->m_cause, CFileException::nameTaken);
    EXPECT_EQ(ReadFile(base), Bytes("another program's"));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"set", "set.0000", "set.0001", "set.0002"}));
}

// A name of the set that exists but leads nowhere (a dangling link) is a file error of that piece,
// not the end of the set: the set would otherwise unite into a shorter file under a done box.
TEST_F(SafeWrite, ADanglingLinkInASetIsAFileErrorOfThatPiece)
{
    const std::string base = dir / "set";
    MakeSet(base, {kPiece, kPiece, 500});
    WriteFile(base, std::string("the original"));
    fs::remove(Piece(base, 1));
    fs::create_symlink(dir / "gone", Piece(base, 1));
    const std::optional<CFileException> error = Unite(Piece(base, 0));
    ExpectReportedFor(error, host, Piece(base, 1));
    EXPECT_EQ(error->m_cause, CFileException::danglingLink);
    EXPECT_NE(error->GetErrorMessage().str().find("leads nowhere"), std::string::npos);
    EXPECT_EQ(ReadFile(base), Bytes("the original"));
}

// Writes the source in place, keeping its length, at the read numbered AT.
class RewriteAtRead : public files::NativeFiles {
public:
    RewriteAtRead(std::string source, long at) : m_source(std::move(source)), m_at(at) {}
    files::OsError ReadSome(files::FileHandle handle, void* buffer, std::size_t count, std::size_t& done) override
    {
        if (++m_reads == m_at) {
            const int fd = ::open(m_source.c_str(), O_WRONLY);
            const std::vector<char> other = PatternBytes(1000, 9);
            EXPECT_EQ(::pwrite(fd, other.data(), other.size(), 0), 1000);
            const struct timespec later[2] = {{0, UTIME_OMIT}, {1, 0}};
            ::futimens(fd, later);  // a modification time that surely differs
            ::close(fd);
        }
        return NativeFiles::ReadSome(handle, buffer, count, done);
    }

private:
    std::string m_source;
    long m_at;
    long m_reads = 0;
};

// A source written in place during a separate, its length unchanged, is a file error: the pieces
// would match neither the old file nor the new one. No piece is left.
TEST_F(SafeWrite, ASourceWrittenInPlaceMeanwhileIsAFileError)
{
    const std::string source = dir / "src";
    WriteFile(source, PatternBytes(250000));
    RewriteAtRead calls(source, 3);
    std::optional<CFileException> error;
    {
        files::NativeFiles::Override use(calls);
        error = Separate(source);
    }
    ExpectReportedFor(error, host, source);
    EXPECT_EQ(error->m_cause, CFileException::fileChanged);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"src"});
}

// Another Parvolo that reads the source (a separate of the same file, which keeps a shared flock
// on it) keeps a second separate of it from starting: the second run cannot take the exclusive
// flock it needs on the source, reports it as not found, and writes nothing.
TEST_F(SafeWrite, ASecondRunOnTheSameSetIsRefusedBeforeItWrites)
{
    const std::string source = dir / "src";
    WriteFile(source, PatternBytes(250000));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        const int fd = ::open(source.c_str(), O_RDONLY);
        ::flock(fd, LOCK_SH);
        char byte = 'x';
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        _exit(0);
    }
    char byte = 0;
    if (!ReadableWithin(ready[0]))
        kill(other, SIGKILL);
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other process did not lock the source within " << kChildPatience.count() << " s";
    EXPECT_FALSE(Separate(source));
    kill(other, SIGKILL);
    WaitForChild(other);
    close(ready[0]);
    close(ready[1]);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "File Not Found.  Please Select Another.");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"src"});
}

// A file system without unnamed files (no O_TMPFILE): every temporary has a name.
class NamedTemporaries : public files::NativeFiles {
public:
    files::OsError CreateUnnamed(files::FileHandle, files::FileHandle, files::FileHandle&) override
    {
        return kUnsupportedError;
    }
};

// Gives PATH the mark that the program's own temporaries carry.
void MarkAsTemporary(const std::string& path)
{
    ASSERT_EQ(::setxattr(path.c_str(), "user.parvolo.temporary", "1", 1, 0), 0) << std::strerror(errno);
}

// A run takes away the temporaries that a killed run of the user's left in the folder, but not a
// file of that name that belongs to another user (in a shared folder, say), nor one that a live run
// has locked.
TEST_F(SafeWrite, OnlyTheUsersOwnAbandonedTemporariesAreRemoved)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a file of another user needs root";
    const std::string source = dir / "src";
    WriteFile(source, PatternBytes(150000));
    const std::string abandoned = dir / ".parvolo-abandonedxyz.tmp";
    const std::string others = dir / ".parvolo-othersfilexy.tmp";
    const std::string live = dir / ".parvolo-liveonesxxyz.tmp";
    WriteFile(abandoned, std::string("a killed run's"));
    WriteFile(others, std::string("another user's"));
    ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
    WriteFile(live, std::string("a live run's"));
    for (const std::string& name : {abandoned, others, live})
        MarkAsTemporary(name);
    const int locked = ::open(live.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(locked, LOCK_EX), 0);
    {
        NamedTemporaries calls;
        files::NativeFiles::Override use(calls);
        ASSERT_FALSE(Separate(source));
    }
    ::close(locked);
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_EQ(ReadFile(others), Bytes("another user's"));
    EXPECT_EQ(ReadFile(live), Bytes("a live run's"));
}

// A run in a folder takes away only what it can tell is a temporary of the program's own: never a
// file of the user's whose name merely begins as a temporary's does, nor one of a temporary's exact
// form without the mark, nor a link of that form or the file it leads to. Where the file system
// makes unnamed files (ext4, tmpfs), a name of that form is removed only with the mark, empty or
// not.
TEST_F(SafeWrite, AFileOfTheUsersThatLooksLikeATemporaryIsKept)
{
    for (const bool named : {false, true}) {
        TempDir folder;
        const std::string source = folder / "a.bin";
        WriteFile(source, PatternBytes(250000));
        const std::vector<std::string> users = {".parvolo-notes.txt", ".parvolo-abcdefghij", ".parvolo-abcdefghijkl.tmp",
                                                ".parvolo-abcdefghijkl.tmpx", ".parvolo-ABCDEFGHIJKL.tmp"};
        for (const std::string& name : users)
            WriteFile(folder / name, "the user's " + name);
        WriteFile(folder / "target", std::string("a link's target"));
        ASSERT_EQ(::symlink("target", (folder / ".parvolo-qwertyuiopas.tmp").c_str()), 0);
        // Marked as a temporary, and of a temporary's form: what a killed run leaves.
        WriteFile(folder / ".parvolo-zyxwvutsrqpo.tmp", std::string("a killed run's"));
        MarkAsTemporary(folder / ".parvolo-zyxwvutsrqpo.tmp");
        WriteFile(folder / ".parvolo-emptyemptyem.tmp", std::string());

        NamedTemporaries calls;
        std::optional<files::NativeFiles::Override> use;
        if (named)
            use.emplace(calls);
        host = RecordingHost();
        ASSERT_FALSE(Separate(source)) << named;
        host = RecordingHost();
        ASSERT_FALSE(Unite(folder / "a.bin.0001")) << named;
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, "3 Files United Successfully !");
        for (const std::string& name : users)
            EXPECT_EQ(ReadFile(folder / name), Bytes("the user's " + name)) << name << (named ? ", named" : "");
        EXPECT_TRUE(fs::is_symlink(folder / ".parvolo-qwertyuiopas.tmp")) << named;
        EXPECT_EQ(ReadFile(folder / "target"), Bytes("a link's target")) << named;
        EXPECT_FALSE(fs::exists(folder / ".parvolo-zyxwvutsrqpo.tmp")) << "a killed run's temporary stayed";
        // Where temporaries have names, an empty one without the mark is what a run killed between
        // making and marking it leaves: nothing is lost with it.
        EXPECT_EQ(fs::exists(folder / ".parvolo-emptyemptyem.tmp"), !named);
    }
}

// A file moved to a backup name to be replaced by a run that was ended before the new file took its
// name is put back under its name when a later run in the folder finds that name empty; while
// something else stands under the name, it stays where it is. Neither is ever removed.
TEST_F(SafeWrite, AFileMovedToABackupNameIsPutBackWhereItsNameIsEmpty)
{
    WriteFile(dir / "other", PatternBytes(250000));
    WriteFile(dir / ".parvolo-abcdefghijkl~report.doc", std::string("the old report"));
    WriteFile(dir / ".parvolo-mnopqrstuvwx~taken.doc", std::string("the old taken"));
    WriteFile(dir / "taken.doc", std::string("the new taken"));
    NamedTemporaries calls;
    files::NativeFiles::Override use(calls);
    ASSERT_FALSE(Separate(dir / "other"));
    EXPECT_EQ(ReadFile(dir / "report.doc"), Bytes("the old report"));
    EXPECT_FALSE(fs::exists(dir / ".parvolo-abcdefghijkl~report.doc"));
    EXPECT_EQ(ReadFile(dir / "taken.doc"), Bytes("the new taken"));
    EXPECT_EQ(ReadFile(dir / ".parvolo-mnopqrstuvwx~taken.doc"), Bytes("the old taken"));
}

// Refuses to open the file NAME for writing, as a file the user may not change is refused.
class RefuseWritingOf : public files::NativeFiles {
public:
    explicit RefuseWritingOf(std::string name) : m_name(std::move(name)) {}
    files::OsError OpenForWriting(files::FileHandle folder, const char* name, files::FileHandle& handle) override
    {
        if (std::string(name) == m_name)
            return EPERM;
        return NativeFiles::OpenForWriting(folder, name, handle);
    }

private:
    std::string m_name;
};

// A piece of an older, longer set's tail that cannot be removed, because another program has it
// locked or because the user may not change it, refuses a separate before anything changes: the
// older set stays whole, and no piece of the new set is made.
TEST_F(SafeWrite, AnOlderTailPieceThatCannotBeRemovedRefusesTheRunWhole)
{
    for (const bool locked : {true, false}) {
        TempDir folder;
        const std::string source = folder / "F";
        WriteFile(source, PatternBytes(2 * kPiece + 10, 2));
        for (long long i = 0; i < 6; ++i)
            WriteFile(Piece(source, i), PatternBytes(kPiece, static_cast<std::uint32_t>(i + 20)));
        const std::vector<std::string> names = folder.Names();
        std::vector<std::vector<char>> older;
        for (long long i = 0; i < 6; ++i)
            older.push_back(ReadFile(Piece(source, i)));
        const std::string stuck = Piece(source, 4);
        const int other = ::open(stuck.c_str(), O_RDONLY);
        ASSERT_GE(other, 0);
        if (locked) {
            ASSERT_EQ(::flock(other, LOCK_SH), 0);
        }
        RefuseWritingOf calls(locked ? std::string() : "F.0004");
        std::optional<CFileException> error;
        host = RecordingHost();
        {
            files::NativeFiles::Override use(calls);
            error = Separate(source);
        }
        ::close(other);
        ExpectReportedFor(error, host, stuck);
        EXPECT_EQ(folder.Names(), names) << (locked ? "locked" : "not removable");
        for (long long i = 0; i < 6; ++i)
            EXPECT_EQ(ReadFile(Piece(source, i)), older[static_cast<std::size_t>(i)]) << i;
    }
}

// Refuses to make any file in a folder, as a folder that the user may not write does.
class FolderRefusesNewFiles : public files::NativeFiles {
public:
    files::OsError CreateUnnamed(files::FileHandle, files::FileHandle, files::FileHandle&) override
    {
        return EACCES;
    }
};

// The report of a folder that may not be written names the folder, not the file.
TEST_F(SafeWrite, AFolderThatMayNotBeWrittenIsNamedInTheReport)
{
    const std::string source = dir / "src";
    WriteFile(source, PatternBytes(250000));
    FolderRefusesNewFiles calls;
    std::optional<CFileException> error;
    {
        files::NativeFiles::Override use(calls);
        error = Separate(source);
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->m_strFileName.str(), dir.path().string() + "/");
    EXPECT_EQ(error->m_action, CFileException::Action::createIn);
    EXPECT_EQ(error->GetErrorMessage().str(), "Could not create a file in \"" + dir.path().string() +
                                                  "/\": access to the folder was denied (Permission denied).");
}

}  // namespace
