// Names and files that would make a run lose or leak data: planted links, a united file that is
// also a piece, a file size limit, files that are no regular files, the pieces' permissions, the
// flush before the done box, and a united file that could not be created.

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CFile.h"
#include "NativeFile.h"
#include "Separate.h"
#include "Unite.h"
#include "../support/Files.h"
#include "../support/RecordingHost.h"
#include "../support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPiece = 100000;

class SafeWrite : public testing::Test {
protected:
    TempDir dir;
    RecordingHost host;

    // Separates PATH into pieces of 100000 bytes; the file error it raised, if any.
    std::optional<CFileException> Separate(const std::string& path)
    {
        host.path = path;
        host.sizeChoice = IDC_SIZE_CUSTOM;
        host.customText = std::to_string(kPiece);
        try {
            SeparateFile(host);
        } catch (const CFileException& e) {
            return e;
        }
        return std::nullopt;
    }

    std::optional<CFileException> Unite(const std::string& selected)
    {
        host.path = selected;
        try {
            UniteFiles(host);
        } catch (const CFileException& e) {
            return e;
        }
        return std::nullopt;
    }

    // Writes pieces BASE.0000, ... of the given lengths.
    void MakeSet(const std::string& base, const std::vector<std::size_t>& lengths)
    {
        for (std::size_t i = 0; i < lengths.size(); ++i)
            WriteFile(FormatPieceName(CString(base), static_cast<long long>(i)).str(),
                      PatternBytes(lengths[i], static_cast<std::uint32_t>(i + 7)));
    }

    static std::string Piece(const std::string& base, long long number)
    {
        return FormatPieceName(CString(base), number).str();
    }
};

// A file error that the framework would report: no box of the operation, no window left, and a
// text that names FILE.
void ExpectReportedFor(const std::optional<CFileException>& error, const RecordingHost& host, const std::string& file)
{
    ASSERT_TRUE(error) << "expected a file error for " << file << "; boxes: " << host.boxes.size();
    EXPECT_EQ(error->m_strFileName.str(), file);
    EXPECT_NE(error->GetErrorMessage().str().find(file), std::string::npos) << error->GetErrorMessage().str();
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_FALSE(host.progressUp);
}

// ---- 1. No write through a symbolic link ------------------------------------------------------

// NOTE: POSIX only: the C++ library of mingw-w64 makes no symbolic links on Windows.
#ifndef _WIN32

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
    EXPECT_EQ(fs::file_size(Piece(source, 0)), kPiece);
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

#endif  // !_WIN32

// ---- 2. The united file is never one of the pieces --------------------------------------------

struct SameFileCase {
    const char* name;
    // Makes BASE the same file as one of the pieces of BASE.
    std::function<void(const std::string& base)> link;
};

const SameFileCase kSameFileCases[] = {
    {"HardLinkToPiece0000", [](const std::string& base) { fs::create_hard_link(base + ".0000", base); }},
    {"HardLinkToPiece0001", [](const std::string& base) { fs::create_hard_link(base + ".0001", base); }},
    {"HardLinkToTheLastPiece", [](const std::string& base) { fs::create_hard_link(base + ".0002", base); }},
#ifndef _WIN32
    {"PieceLinksToTheUnitedFile",
     [](const std::string& base) {
         fs::rename(base + ".0001", base);
         fs::create_symlink(base, base + ".0001");
     }},
#endif
};

class UnitedIsAPiece : public SafeWrite, public testing::WithParamInterface<SameFileCase> {};

TEST_P(UnitedIsAPiece, IsReportedAndTruncatesNothing)
{
    const std::string base = dir / "set";
    MakeSet(base, {kPiece, kPiece, 20000});
    GetParam().link(base);
    std::vector<std::vector<char>> before;
    for (long long i = 0; i < 3; ++i)
        before.push_back(ReadFile(Piece(base, i)));

    ExpectReportedFor(Unite(Piece(base, 0)), host, base);
    for (long long i = 0; i < 3; ++i)
        EXPECT_EQ(ReadFile(Piece(base, i)), before[static_cast<std::size_t>(i)]) << "piece " << i;
}

INSTANTIATE_TEST_SUITE_P(Links, UnitedIsAPiece, testing::ValuesIn(kSameFileCases),
                         [](const testing::TestParamInfo<SameFileCase>& info) { return std::string(info.param.name); });

// NOTE: POSIX by nature from here to the flush: locks that a file system may not keep, file size
// limits, FIFOs and devices, and permission bits. (Windows holds a file by its share mode, and
// refuses devices by their kind once open.)
#ifndef _WIN32

// A file system that keeps no locks: the hold fails as it says so there.
class NoLocks : public native::NativeFiles {
public:
    native::OsError Hold(native::FileHandle, bool) override { return ENOLCK; }
};

// Without locks, the program still never truncates a file that it holds open: a hard link of the
// source named like its first piece does not empty the source.
TEST_F(SafeWrite, WithoutLocksAFileHeldOpenIsNeverTruncated)
{
    NoLocks calls;
    native::NativeFiles::Override use(calls);
    const std::string source = dir / "src";
    const std::vector<char> bytes = PatternBytes(250000);
    WriteFile(source, bytes);
    fs::create_hard_link(source, Piece(source, 0));

    ExpectReportedFor(Separate(source), host, Piece(source, 0));
    EXPECT_EQ(ReadFile(source), bytes);

    CFile reader;
    ASSERT_TRUE(reader.Open(source.c_str(), CFile::modeRead));
    CFile writer;
    CFileException error;
    EXPECT_FALSE(writer.Open(source.c_str(), CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
    EXPECT_EQ(ReadFile(source), bytes);
    reader.Close();
    EXPECT_TRUE(writer.Open(source.c_str(), CFile::modeCreate | CFile::modeWrite));
}

// ---- 3. A file size limit is a full disk, not a crash -----------------------------------------

// In a child with a file size limit and the program's start-up of the file layer, and nothing
// else, a separate that reaches the limit raises the full disk instead of dying of SIGXFSZ.
TEST_F(SafeWrite, AFileSizeLimitIsReportedAsAFullDisk)
{
    const std::string source = dir / "big";
    WriteFile(source, PatternBytes(250000));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_DFL);
        native::PrepareProcess();
        struct rlimit limit {70000, 70000};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::optional<CFileException> error = Separate(source);
        _exit(error && error->m_cause == CFileException::diskFull ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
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
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer did not write its byte";
}

// Records which primitives were called on which names.
class OpenRecorder : public native::NativeFiles {
public:
    std::vector<std::string> opened;
    native::OsError OpenForReading(const char* name, bool followLinks, native::FileHandle& handle) override
    {
        opened.push_back(name);
        return NativeFiles::OpenForReading(name, followLinks, handle);
    }
    native::OsError OpenForWriting(const char* name, native::FileHandle& handle) override
    {
        opened.push_back(name);
        return NativeFiles::OpenForWriting(name, handle);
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
        for (UINT mode : {UINT(CFile::modeRead), UINT(CFile::modeCreate | CFile::modeWrite)}) {
            OpenRecorder calls;
            native::NativeFiles::Override use(calls);
            CFile file;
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
        run.sizeChoice = IDC_SIZE_CUSTOM;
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

// The system's guard of shared folders: with fs.protected_regular on, a file that another user
// planted in a sticky, world-writable folder is refused as a file that cannot be written, by
// separate and unite alike, and keeps its bytes. The guard is turned on for the test where it
// is off and may be set.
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

// A file that exists keeps its own permissions when it is replaced, as a copy leaves them.
TEST_F(SafeWrite, AReplacedFileKeepsItsOwnPermissions)
{
    const std::string source = dir / "src";
    WriteFile(source, PatternBytes(250000));
    fs::permissions(source, static_cast<fs::perms>(0600));
    WriteFile(Piece(source, 1), std::string("old"));
    fs::permissions(Piece(source, 1), static_cast<fs::perms>(0640));
    ASSERT_FALSE(Separate(source));
    EXPECT_EQ(Permissions(Piece(source, 1)), 0640u);
    EXPECT_EQ(fs::file_size(Piece(source, 1)), kPiece);
}

#endif  // !_WIN32

// ---- 6. The done box means the data is on the medium ------------------------------------------

#ifdef _WIN32
constexpr native::OsError kDiskFailed = 23;  // ERROR_CRC
#else
constexpr native::OsError kDiskFailed = EIO;
#endif

// Records, per file, the calls that write it, start its write-back, flush, close and rename it,
// and the waits for the medium; FAIL names the call to fail and FAIL_NUMBER which of them
// (counted from 1), failing with FAIL_ERROR.
class FlushRecorder : public native::NativeFiles {
public:
    std::vector<std::string> events;
    std::string fail;
    int failNumber = 1;
    native::OsError failError = 0;

    native::OsError CreateNew(const char* name, native::FileHandle like, native::FileHandle& handle) override
    {
        const native::OsError error = NativeFiles::CreateNew(name, like, handle);
        if (error == 0)
            events.push_back("open " + std::to_string(handle));
        return error;
    }
    native::OsError OpenForWriting(const char* name, native::FileHandle& handle) override
    {
        const native::OsError error = NativeFiles::OpenForWriting(name, handle);
        if (error == 0)
            events.push_back("open " + std::to_string(handle));
        return error;
    }
    native::OsError FinishWriting(native::FileHandle handle) override
    {
        return Record("finish writing", handle, [&] { return NativeFiles::FinishWriting(handle); });
    }
    native::OsError Flush(native::FileHandle handle) override
    {
        return Record("flush", handle, [&] { return NativeFiles::Flush(handle); });
    }
    native::OsError WaitForMedium(const char* name) override
    {
        return Record("wait", -1, [&] { return NativeFiles::WaitForMedium(name); });
    }
    native::OsError Rename(const char* from, const char* to) override
    {
        return Record("rename", -1, [&] { return NativeFiles::Rename(from, to); });
    }
    native::OsError Close(native::FileHandle handle) override
    {
        events.push_back("close " + std::to_string(handle));
        return NativeFiles::Close(handle);
    }

private:
    template <typename Call>
    native::OsError Record(const std::string& call, native::FileHandle handle, Call real)
    {
        events.push_back(handle == -1 ? call : call + " " + std::to_string(handle));
        if (call == fail && ++m_calls[call] == failNumber)
            return failError;
        return real();
    }
    std::map<std::string, int> m_calls;
};

// The events of EVENTS that are one of KINDS, with the handle left out.
std::vector<std::string> Kinds(const std::vector<std::string>& events, const std::vector<std::string>& kinds)
{
    std::vector<std::string> picked;
    for (const std::string& e : events) {
        for (const std::string& kind : kinds) {
            if (e.rfind(kind, 0) == 0)
                picked.push_back(kind);
        }
    }
    return picked;
}

// Every written file starts the write-back of what is left right before it is closed (Windows:
// flushes it), and the operation waits
// once, after the last of them and before its done box. A united file is on its medium before
// it takes its name by a rename, which the one wait makes durable too.
TEST_F(SafeWrite, TheDoneBoxComesAfterOneWaitForEverythingWritten)
{
    const std::string source = dir / "src";
    WriteFile(source, PatternBytes(250000));
    FlushRecorder calls;
    host.onBox = [&] { calls.events.push_back("box"); };
    {
        native::NativeFiles::Override use(calls);
        ASSERT_FALSE(Separate(source));
    }
    EXPECT_EQ(Kinds(calls.events, {"finish writing", "flush", "wait", "box"}),
              (std::vector<std::string>{"finish writing", "finish writing", "finish writing", "wait", "box"}));
    for (std::size_t i = 0; i < calls.events.size(); ++i) {
        if (calls.events[i].rfind("start write-back ", 0) == 0) {
            ASSERT_LT(i + 1, calls.events.size());
            EXPECT_EQ(calls.events[i + 1], "close " + calls.events[i].substr(15));
        }
    }

    fs::remove(source);
    FlushRecorder uniting;
    RecordingHost unite;
    unite.path = Piece(source, 2);
    unite.onBox = [&] { uniting.events.push_back("box"); };
    {
        native::NativeFiles::Override use(uniting);
        UniteFiles(unite);
    }
    const std::vector<std::string> tail = Kinds(uniting.events, {"flush", "rename", "wait", "box"});
    EXPECT_EQ(tail, (std::vector<std::string>{"flush", "rename", "wait", "box"}));
    EXPECT_EQ(ReadFile(source).size(), 250000u);
}

// A write-back error shows at the start of a write-back, at the one wait or at the united file's
// flush: each is reported as a failed write (the wait of the last file written there), with no
// done box, and an older united file stays as it was when the error came before the rename.
TEST_F(SafeWrite, AFailedWriteBackIsAFileErrorWithNoDoneBox)
{
    struct Case {
        bool separate;
        const char* fail;
        int number;
        const char* named;  // the file the report names, by its suffix
        bool oldStays;
    };
    for (const Case c : {Case{true, "finish writing", 2, ".0001", false}, Case{true, "wait", 1, ".0002", false},
                         Case{false, "flush", 1, "", true}, Case{false, "rename", 1, "", true},
                         Case{false, "wait", 1, "", false}}) {
        TempDir folder;
        const std::string base = folder / "set";
        WriteFile(base, std::string("older"));
        MakeSet(base, {kPiece, kPiece, 500});
        if (c.separate)
            WriteFile(base, PatternBytes(250000));
        std::vector<char> joined;
        for (long long i = 0; i < 3; ++i) {
            const std::vector<char> piece = ReadFile(Piece(base, i));
            joined.insert(joined.end(), piece.begin(), piece.end());
        }
        FlushRecorder calls;
        calls.fail = c.fail;
        calls.failNumber = c.number;
        calls.failError = kDiskFailed;
        RecordingHost run;
        run.path = c.separate ? base : Piece(base, 1);
        run.sizeChoice = IDC_SIZE_CUSTOM;
        run.customText = std::to_string(kPiece);
        std::optional<CFileException> error;
        {
            native::NativeFiles::Override use(calls);
            try {
                c.separate ? SeparateFile(run) : UniteFiles(run);
            } catch (const CFileException& e) {
                error = e;
            }
        }
        const std::string where = std::string(c.separate ? "separate, " : "unite, ") + c.fail;
        ASSERT_TRUE(error) << where;
        EXPECT_EQ(error->m_strFileName.str(), base + c.named) << where;
        EXPECT_EQ(error->m_cause, CFileException::hardIO) << where;
        EXPECT_EQ(error->m_action, CFileException::Action::write) << where;
        EXPECT_TRUE(run.boxes.empty()) << where;
        if (!c.separate) {
            EXPECT_EQ(ReadFile(base), c.oldStays ? Bytes("older") : joined) << where;
            std::size_t files = 0;
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path()))
                ++files;
            EXPECT_EQ(files, 4u) << where << ": the pieces and the united file, nothing new";
        }
    }
}

// ---- 7. No success without the united file ----------------------------------------------------

TEST_F(SafeWrite, EmptyPiecesAndAUnitedFileThatCannotBeCreatedAreNoSuccess)
{
    const std::string base = dir / "set";
    MakeSet(base, {0, 0});
    fs::create_directory(base);

    const std::optional<CFileException> error = Unite(Piece(base, 1));

    ExpectReportedFor(error, host, base);
    EXPECT_EQ(error->m_cause, CFileException::accessDenied);
    EXPECT_TRUE(fs::is_directory(base));
}

// ---- Pieces that are one file ------------------------------------------------------------------

// A piece name planted as another name of an earlier piece would overwrite that piece under a
// done box; the run stops there instead, and the earlier piece keeps its bytes.
TEST_F(SafeWrite, APieceThatIsAnEarlierPieceIsReportedAndNotTruncated)
{
    const std::string source = dir / "src";
    const std::vector<char> bytes = PatternBytes(250000);
    WriteFile(source, bytes);
    WriteFile(Piece(source, 0), std::string("planted"));
    fs::create_hard_link(Piece(source, 0), Piece(source, 2));

    ExpectReportedFor(Separate(source), host, Piece(source, 2));
    EXPECT_EQ(ReadFile(Piece(source, 0)), std::vector<char>(bytes.begin(), bytes.begin() + kPiece));
}

}  // namespace
