// Names and files that would make a run lose or leak data, where POSIX brings them: planted
// symbolic links (the C++ library of mingw-w64 makes none on Windows), locks that a file system may
// not keep, file size limits, FIFOs and devices, permission bits and fs.protected_regular.
// (Windows keeps other programs out of a file by its share mode, and refuses devices by their
// kind once open.)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/AnyFile.h"
#include "../support/Children.h"
#include "../support/Files.h"
#include "../support/RecordingHost.h"
#include "../support/TempDir.h"
#include "files/CAtomicFile.h"
#include "files/CFile.h"
#include "files/NativeFiles.h"
#include "SafeWrite.h"
#include "Separate.h"
#include "Unite.h"

namespace {

namespace fs = std::filesystem;

// ---- 1. No write through a symbolic link ------------------------------------------------------

TEST_F(SafeWrite, APlantedPieceLinkIsNotFollowedAndItsTargetKeepsItsBytes)
{
    const std::string source = dir / "gift.bin";
    WriteFile(source, PatternBytes(250000));
    const std::string victim = dir / "bashrc";
    WriteFile(victim, std::string("the user's own"));
    fs::create_symlink(victim, Piece(source, 1));

    const std::optional<CFileException> error = Separate(source);

    ExpectReportedFor(error, host, Piece(source, 1));
    EXPECT_EQ(ReadFile(victim), Bytes("the user's own"));
    EXPECT_TRUE(fs::is_symlink(Piece(source, 1)));
    // Refused before anything was written.
    EXPECT_FALSE(fs::exists(Piece(source, 0)));
    EXPECT_FALSE(fs::exists(Piece(source, 2)));
}

TEST_F(SafeWrite, ALinkNamedLikeTheUnitedFileIsNotFollowed)
{
    const std::string base = dir / "set";
    MakeSet(base, {kPiece, 30000});
    const std::string victim = dir / "bashrc";
    WriteFile(victim, std::string("the user's own"));
    fs::create_symlink(victim, base);

    ExpectReportedFor(Unite(Piece(base, 1)), host, base);
    EXPECT_EQ(ReadFile(victim), Bytes("the user's own"));
}

// The empty last piece of an exact multiple writes no data, but a link in its place is reported
// all the same, and the link's target is not emptied.
TEST_F(SafeWrite, ALinkInPlaceOfAnEmptyLastPieceIsReportedAndEmptiesNothing)
{
    const std::string source = dir / "exact";
    WriteFile(source, PatternBytes(2 * kPiece));
    const std::string victim = dir / "victim";
    WriteFile(victim, std::string("keep me"));
    fs::create_symlink(victim, Piece(source, 2));

    ExpectReportedFor(Separate(source), host, Piece(source, 2));
    EXPECT_EQ(ReadFile(victim), Bytes("keep me"));
}

// Reading follows links: a source and a selected piece reached through links work as any other.
TEST_F(SafeWrite, ReadingFollowsLinks)
{
    const std::string real = dir / "real";
    const std::vector<char> bytes = PatternBytes(250000);
    WriteFile(real, bytes);
    fs::create_symlink(real, dir / "alias");
    ASSERT_FALSE(Separate(dir / "alias"));
    EXPECT_EQ(fs::file_size(dir / "alias.0002"), 50000u);
    fs::rename(dir / "alias.0000", dir / "joined.0000");
    fs::rename(dir / "alias.0001", dir / "joined.0001");
    fs::rename(dir / "alias.0002", dir / "joined.0002");
    fs::create_symlink(dir / "joined.0001", dir / "pick.0001");
    fs::create_symlink(dir / "joined.0000", dir / "pick.0000");
    fs::create_symlink(dir / "joined.0002", dir / "pick.0002");
    RecordingHost unite;
    unite.path = dir / "pick.0001";
    UniteFiles(unite);
    EXPECT_EQ(ReadFile(dir / "pick"), bytes);
}


// A file system that keeps no locks: flock fails with ENOLCK, as it does there.
class NoLocks : public files::NativeFiles {
public:
    files::OsError Lock(files::FileHandle, bool) override { return ENOLCK; }
};

// Without locks, the program still never truncates a file that it has open: a hard link of the
// source named like its first piece does not empty the source.
TEST_F(SafeWrite, WithoutLocksAFileHeldOpenIsNeverTruncated)
{
    NoLocks calls;
    files::NativeFiles::Override use(calls);
    const std::string source = dir / "src";
    const std::vector<char> bytes = PatternBytes(250000);
    WriteFile(source, bytes);
    fs::create_hard_link(source, Piece(source, 0));

    ExpectReportedFor(Separate(source), host, Piece(source, 0));
    EXPECT_EQ(ReadFile(source), bytes);

    CFile reader;
    ASSERT_TRUE(reader.Open(source.c_str(), CFile::modeRead));
    CAtomicFile writer;
    CFileException error;
    EXPECT_FALSE(writer.Create(source.c_str(), CAtomicFile::modeReplace, &error));
    EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
    EXPECT_EQ(ReadFile(source), bytes);
    reader.Close();
    EXPECT_TRUE(writer.Create(source.c_str()));
}

// ---- 3. A file size limit is a full disk, not a crash -----------------------------------------

// In a child with a file size limit and the program's start-up of the files library, and nothing
// else, a separate that reaches the limit raises the full disk instead of dying of SIGXFSZ.
TEST_F(SafeWrite, AFileSizeLimitIsReportedAsAFullDisk)
{
    const std::string source = dir / "big";
    WriteFile(source, PatternBytes(250000));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_DFL);
        files::PrepareProcess();
        struct rlimit limit {70000, 70000};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::optional<CFileException> error = Separate(source);
        _exit(error && error->m_cause == CFileException::diskFull ? 0 : 1);
    }
    const std::optional<int> ended = WaitForChild(child);
    ASSERT_TRUE(ended) << "the separate under a file size limit did not end within " << kChildPatience.count() << " s";
    const int status = *ended;
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ---- 4. A file that is no regular file is refused before it is opened -------------------------

// A FIFO with a writer waiting for a reader: the run refuses it without opening it, so the writer
// is not woken to write into a FIFO that is closed again at once (and die of SIGPIPE).
TEST_F(SafeWrite, AFifoWithAWaitingWriterIsNotOpened)
{
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        signal(SIGPIPE, SIG_IGN);
        close(ready[0]);
        [[maybe_unused]] const ssize_t told = write(ready[1], "r", 1);
        const int fd = open(fifo.c_str(), O_WRONLY);  // waits for a reader
        _exit(fd >= 0 && write(fd, "x", 1) == 1 ? 0 : 1);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    // The writer told it is about to open; wait until it sleeps in that open.
    for (int tries = 0; tries < 5000; ++tries) {
        std::ifstream stat("/proc/" + std::to_string(writer) + "/stat");
        std::string pid, name, state;
        stat >> pid >> name >> state;
        if (state == "S")
            break;
        usleep(1000);
    }

    for (bool separate : {true, false}) {
        RecordingHost run;
        run.path = fifo;
        if (separate)
            SeparateFile(run);
        else
            UniteFiles(run);
        EXPECT_EQ(run.boxes.size(), 1u);
    }

    // The writer still waits: it gives its byte to the first reader.
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    pollfd wait{fd, POLLIN, 0};
    ASSERT_EQ(poll(&wait, 1, 10000), 1);
    EXPECT_EQ(read(fd, &byte, 1), 1);
    EXPECT_EQ(byte, 'x');
    close(fd);
    const std::optional<int> status = WaitForChild(writer);
    ASSERT_TRUE(status) << "the FIFO's writer did not end within " << kChildPatience.count() << " s";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the writer did not write its byte";
}

// Records which primitives were called on which names.
class OpenRecorder : public files::NativeFiles {
public:
    std::vector<std::string> opened;
    files::OsError OpenForReading(files::FileHandle folder, const char* name, bool followLinks,
                                   files::FileHandle& handle) override
    {
        opened.push_back(fs::path(name).filename().string());
        return NativeFiles::OpenForReading(folder, name, followLinks, handle);
    }
    files::OsError OpenForWriting(files::FileHandle folder, const char* name, files::FileHandle& handle) override
    {
        opened.push_back(fs::path(name).filename().string());
        return NativeFiles::OpenForWriting(folder, name, handle);
    }
};

TEST_F(SafeWrite, DevicesFifosAndFoldersAreLookedAtButNeverOpened)
{
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    fs::create_symlink("/dev/zero", dir / "zero-link");
    for (const std::string& name : {fifo, dir / "folder", std::string("/dev/null"), std::string("/dev/zero"),
                                    dir / "zero-link"}) {
        for (UINT mode : {UINT(CFile::modeRead), kCreate}) {
            OpenRecorder calls;
            files::NativeFiles::Override use(calls);
            AnyFile file;
            EXPECT_FALSE(file.Open(name.c_str(), mode)) << name;
            EXPECT_TRUE(calls.opened.empty()) << name << " was opened in mode " << mode;
        }
    }
}

// ---- 5. Created files keep the source's privacy -----------------------------------------------

unsigned Permissions(const std::string& path) { return static_cast<unsigned>(fs::status(path).permissions()); }

class WithUmask {
public:
    explicit WithUmask(mode_t mask) : m_previous(umask(mask)) {}
    ~WithUmask() { umask(m_previous); }

private:
    mode_t m_previous;
};

TEST_F(SafeWrite, PiecesTakeTheSourcesPermissionsLessTheUmask)
{
    struct Case {
        unsigned source;
        mode_t mask;
        unsigned pieces;
    };
    for (const Case c : {Case{0600, 022, 0600}, Case{0640, 022, 0640}, Case{0755, 022, 0755}, Case{0644, 077, 0600},
                         Case{0666, 002, 0664}}) {
        TempDir folder;
        WithUmask mask(c.mask);
        const std::string source = folder / "src";
        WriteFile(source, PatternBytes(250000));
        fs::permissions(source, static_cast<fs::perms>(c.source));
        RecordingHost run;
        run.path = source;
        run.sizeChoice = SizeChoice::custom;
        run.customText = "100000";
        SeparateFile(run);
        for (long long i = 0; i < 3; ++i)
            EXPECT_EQ(Permissions(Piece(source, i)), c.pieces) << std::oct << c.source << " umask " << c.mask;
    }
}

TEST_F(SafeWrite, TheUnitedFileTakesThePermissionsOfPiece0000)
{
    WithUmask mask(022);
    const std::string base = dir / "set";
    MakeSet(base, {kPiece, 1000});
    fs::permissions(Piece(base, 0), static_cast<fs::perms>(0640));
    fs::permissions(Piece(base, 1), static_cast<fs::perms>(0644));
    ASSERT_FALSE(Unite(Piece(base, 1)));
    EXPECT_EQ(Permissions(base), 0640u);
}

// A united file replaces what was under its name by a new file, which gets piece 0000's bits as
// any new united file: never the old file's, which might show the pieces' bytes to others.
TEST_F(SafeWrite, AReplacedUnitedFileTakesThePermissionsOfPiece0000)
{
    WithUmask mask(022);
    const std::string base = dir / "set";
    MakeSet(base, {kPiece, 1000});
    fs::permissions(Piece(base, 0), static_cast<fs::perms>(0600));
    WriteFile(base, std::string("an older, public file"));
    fs::permissions(base, static_cast<fs::perms>(0644));
    ASSERT_FALSE(Unite(Piece(base, 1)));
    EXPECT_EQ(Permissions(base), 0600u);
    EXPECT_EQ(fs::file_size(base), kPiece + 1000);
}

// fs.protected_regular: with it on, a file that another user planted in a sticky,
// world-writable folder is refused as a file that cannot be written, by separate and unite
// alike, and keeps its bytes. The test turns the setting on where it is off and may be set.
class ProtectedRegular {
public:
    ProtectedRegular()
    {
        std::ifstream in(kPath);
        in >> m_previous;
        if (m_previous != 0) {
            m_on = true;
            return;
        }
        std::ofstream out(kPath);
        out << 1;
        out.close();
        std::ifstream again(kPath);
        int now = 0;
        again >> now;
        m_on = now != 0;
        m_changed = m_on;
    }
    ~ProtectedRegular()
    {
        if (m_changed) {
            std::ofstream out(kPath);
            out << m_previous;
        }
    }
    bool On() const { return m_on; }

private:
    static constexpr const char* kPath = "/proc/sys/fs/protected_regular";
    int m_previous = 0;
    bool m_on = false;
    bool m_changed = false;
};

TEST_F(SafeWrite, AFilePlantedInAStickyFolderByAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "planting a file of another user needs root";
    ProtectedRegular guard;
    if (!guard.On())
        GTEST_SKIP() << "fs.protected_regular is off and cannot be set here";
    const std::string shared = dir / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, static_cast<fs::perms>(01777));
    const uid_t other = 4242;

    const std::string source = shared + "/diary.txt";
    WriteFile(source, PatternBytes(250000));
    WriteFile(Piece(source, 1), std::string("planted"));
    ASSERT_EQ(chmod(Piece(source, 1).c_str(), 0666), 0);
    ASSERT_EQ(chown(Piece(source, 1).c_str(), other, other), 0);
    ExpectReportedFor(Separate(source), host, Piece(source, 1));
    EXPECT_EQ(ReadFile(Piece(source, 1)), Bytes("planted"));

    const std::string base = shared + "/letter";
    MakeSet(base, {kPiece, 10});
    WriteFile(base, std::string("planted"));
    ASSERT_EQ(chown(base.c_str(), other, other), 0);
    host = RecordingHost();
    ExpectReportedFor(Unite(Piece(base, 0)), host, base);
    EXPECT_EQ(ReadFile(base), Bytes("planted"));
}

// A replaced file is never opened wider than it was, nor wider than the file its bytes come from:
// the new one gets the permission bits that both allow.
TEST_F(SafeWrite, AReplacedFileGetsThePermissionsThatBothAllow)
{
    struct Case {
        unsigned from;  // the source, or piece 0000
        unsigned old;   // the file that is replaced
        unsigned made;
    };
    for (const Case c : {Case{0600, 0640, 0600}, Case{0644, 0600, 0600}, Case{0644, 0640, 0640}, Case{0755, 0644, 0644}}) {
        TempDir folder;
        const std::string source = folder / "src";
        WriteFile(source, PatternBytes(250000));
        fs::permissions(source, static_cast<fs::perms>(c.from));
        WriteFile(Piece(source, 1), std::string("old"));
        fs::permissions(Piece(source, 1), static_cast<fs::perms>(c.old));
        RecordingHost run;
        run.path = source;
        run.sizeChoice = SizeChoice::custom;
        run.customText = std::to_string(kPiece);
        SeparateFile(run);
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(Permissions(Piece(source, 1)), c.made) << std::oct << c.from << " over " << c.old;
        EXPECT_EQ(fs::file_size(Piece(source, 1)), kPiece);

        // The united file the same way: a private file beside pieces open to all stays private.
        fs::permissions(Piece(source, 0), static_cast<fs::perms>(c.from));
        fs::permissions(source, static_cast<fs::perms>(c.old));
        RecordingHost unite;
        unite.path = Piece(source, 0);
        UniteFiles(unite);
        ASSERT_EQ(unite.boxes.size(), 1u);
        EXPECT_EQ(Permissions(source), c.made) << std::oct << c.from << " over " << c.old;
    }
}

}  // namespace
