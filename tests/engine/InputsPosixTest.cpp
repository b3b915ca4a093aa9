// What a run reads must be what it measured, to the end: a source or a piece that another program
// writes while it is read, in place, through a shared mapping or on a file system whose times hide
// the change, is a file error, never a done box over a set or a file that is neither version. And
// a set may share files with itself (hard links), as deduplicating tools leave it.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "files/NativeFiles.h"
#include "SafeWrite.h"

namespace {

namespace fs = std::filesystem;

// Opens PATH with FLAGS as another program would, while this one may have a read lease on it:
// the open that breaks the lease fails at once (O_NONBLOCK) until the lease is given up.
int OpenAsAWriter(const std::string& path, int flags)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const int fd = ::open(path.c_str(), flags | O_NONBLOCK);
        if (fd >= 0 || errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= giveUp) {
            EXPECT_GE(fd, 0) << "opening " << path << " for writing: " << std::strerror(errno);
            return fd;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Writes over the first bytes of PATH in place, its length unchanged.
void RewriteInPlace(const std::string& path)
{
    const int fd = OpenAsAWriter(path, O_WRONLY);
    const std::vector<char> other = PatternBytes(1000, 99);
    EXPECT_EQ(::pwrite(fd, other.data(), other.size(), 0), 1000);
    ::close(fd);
}

// The same, and gives PATH a modification time that surely differs from the one it had.
void RewriteInPlaceWithATime(const std::string& path)
{
    RewriteInPlace(path);
    const struct timespec later[2] = {{0, UTIME_OMIT}, {1, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
}

// Changes the first byte of PATH through a shared writable mapping.
void WriteThroughMapping(const std::string& path)
{
    const int fd = OpenAsAWriter(path, O_RDWR);
    void* const mapped = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    static_cast<char*>(mapped)[0] ^= 0x5a;
    ::munmap(mapped, 4096);
    ::close(fd);
}

// Appends bytes to PATH.
void Grow(const std::string& path)
{
    const int fd = OpenAsAWriter(path, O_WRONLY | O_APPEND);
    const std::vector<char> more = PatternBytes(70000, 98);
    EXPECT_EQ(::write(fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
    ::close(fd);
}

// Runs CHANGE at the read numbered NTH of the file under PATH. With TIMES_HIDDEN every file's
// modification and change times read as one constant: a file system whose times are too coarse to
// show the change (FAT keeps 2 s), or a change that leaves no time, as much of what comes through
// a shared mapping does.
class ChangeAtRead : public files::NativeFiles {
public:
    ChangeAtRead(std::string path, int nth, std::function<void(const std::string&)> change, bool timesHidden)
        : m_path(std::move(path)), m_nth(nth), m_change(std::move(change)), m_timesHidden(timesHidden)
    {
    }
    files::OsError ReadSome(files::FileHandle handle, void* buffer, std::size_t count, std::size_t& done) override
    {
        files::FileFacts read;
        files::FileFacts named;
        if (NativeFiles::Describe(handle, read) == 0 && NativeFiles::Stat(files::kNoFile, m_path.c_str(), true, named) == 0 &&
            read.identity == named.identity && ++m_reads == m_nth)
            m_change(m_path);
        return NativeFiles::ReadSome(handle, buffer, count, done);
    }
    files::OsError Describe(files::FileHandle handle, files::FileFacts& facts) override
    {
        const files::OsError error = NativeFiles::Describe(handle, facts);
        if (m_timesHidden)
            facts.modified = facts.changed = 0;
        return error;
    }

private:
    std::string m_path;
    int m_nth;
    std::function<void(const std::string&)> m_change;
    bool m_timesHidden;
    int m_reads = 0;
};

// Whether the system gives this process a read lease on files in FOLDER (the file's owner or
// CAP_LEASE, and a file system that keeps leases).
bool LeasesWorkIn(const std::string& folder)
{
    const std::string probe = folder + "/lease-probe";
    WriteFile(probe, std::string("x"));
    const int fd = ::open(probe.c_str(), O_RDONLY);
    const bool taken = ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    fs::remove(probe);
    return taken;
}

struct Change {
    const char* what;
    std::function<void(const std::string&)> change;
    bool timesHidden;
    bool needsLease;
};

const Change kChanges[] = {
    {"rewritten in place", RewriteInPlaceWithATime, false, false},
    {"rewritten in place, times too coarse to tell", RewriteInPlace, true, true},
    {"written through a shared mapping, no time left", WriteThroughMapping, true, true},
    {"grown", Grow, false, false},
};

// A source changed while it is cut: a file error of the source, and no piece is left.
TEST_F(SafeWrite, ASourceChangedWhileItIsReadIsAFileError)
{
    const bool leases = LeasesWorkIn(dir.path());
    for (const Change& c : kChanges) {
        if (c.needsLease && !leases) {
            std::cout << "skipped \"" << c.what << "\": no read lease here (another user's folder, or leases off)\n";
            continue;
        }
        TempDir folder;
        host = RecordingHost();
        const std::string source = folder / "src";
        WriteFile(source, PatternBytes(250000));
        ChangeAtRead calls(source, 3, c.change, c.timesHidden);
        std::optional<CFileException> error;
        {
            files::NativeFiles::Override use(calls);
            error = Separate(source);
        }
        ExpectReportedFor(error, host, source);
        EXPECT_EQ(error->m_cause, CFileException::fileChanged) << c.what;
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"src"}) << c.what;
    }
}

// A piece changed while a unite reads it: a file error of the piece, and the file under the base
// name keeps its bytes.
TEST_F(SafeWrite, APieceChangedWhileItIsReadIsAFileError)
{
    const bool leases = LeasesWorkIn(dir.path());
    for (const Change& c : kChanges) {
        if (c.needsLease && !leases) {
            std::cout << "skipped \"" << c.what << "\": no read lease here (another user's folder, or leases off)\n";
            continue;
        }
        TempDir folder;
        host = RecordingHost();
        const std::string base = folder / "set";
        MakeSet(base, {kPiece, kPiece, 500});
        WriteFile(base, std::string("the original"));
        // The first read of piece 0001.
        ChangeAtRead calls(Piece(base, 1), 1, c.change, c.timesHidden);
        std::optional<CFileException> error;
        {
            files::NativeFiles::Override use(calls);
            error = Unite(Piece(base, 0));
        }
        ExpectReportedFor(error, host, Piece(base, 1));
        EXPECT_EQ(error->m_cause, CFileException::fileChanged) << c.what;
        EXPECT_EQ(ReadFile(base), Bytes("the original")) << c.what;
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"set", "set.0000", "set.0001", "set.0002"})) << c.what;
    }
}

// A program that opens the file for writing while a run holds its lease is not kept waiting: the
// lease is given up at once (the system would otherwise let it wait fs.lease-break-time, 45 s).
TEST_F(SafeWrite, AWriterOfAFileBeingReadDoesNotWait)
{
    if (!LeasesWorkIn(dir.path()))
        GTEST_SKIP() << "no read lease here (another user's folder, or leases off)";
    const std::string source = dir / "src";
    WriteFile(source, PatternBytes(250000));
    std::chrono::steady_clock::duration waited {};
    ChangeAtRead calls(
        source, 2,
        [&](const std::string& path) {
            const auto start = std::chrono::steady_clock::now();
            const int fd = ::open(path.c_str(), O_WRONLY);  // a writer that waits
            waited = std::chrono::steady_clock::now() - start;
            EXPECT_GE(fd, 0);
            ::close(fd);
        },
        false);
    std::optional<CFileException> error;
    {
        files::NativeFiles::Override use(calls);
        error = Separate(source);
    }
    EXPECT_LT(waited, std::chrono::seconds(5));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->m_cause, CFileException::fileChanged);
}

// A FAT file system through FUSE (fusefat), mounted for the length of the object; none where the
// tools, /dev/fuse or the right to mount are missing (WHY tells).
class FatMount {
public:
    explicit FatMount(const std::string& folder) : m_image(folder + "/fat.img"), m_path(folder + "/fat")
    {
        fs::create_directory(m_path);
        int status = 0;
        if (!fs::exists("/dev/fuse")) {
            why = "no /dev/fuse";
        } else if (std::system(("truncate -s 16M '" + m_image + "' && mkfs.vfat '" + m_image + "' >/dev/null 2>&1").c_str()) != 0) {
            why = "mkfs.vfat is missing (Debian package dosfstools)";
        } else if ((status = std::system(("fusefat -o rw+ '" + m_image + "' '" + m_path + "' >/dev/null 2>&1").c_str())) != 0) {
            why = "fusefat could not mount the image (Debian package fusefat; mounting needs root)";
        } else {
            mounted = true;
        }
    }
    ~FatMount()
    {
        if (mounted)
            (void)!std::system(("umount '" + m_path + "' || fusermount -u '" + m_path + "'").c_str());
    }
    FatMount(const FatMount&) = delete;
    FatMount& operator=(const FatMount&) = delete;

    const std::string& Path() const { return m_path; }
    bool mounted = false;
    std::string why;

private:
    std::string m_image;
    std::string m_path;
};

// On FAT, whose times step by 2 s, a source written in place during a separate keeps its length
// and its times: only the lease tells.
TEST_F(SafeWrite, ASourceWrittenInPlaceOnFatIsAFileError)
{
    const FatMount fat(dir.path());
    if (!fat.mounted)
        GTEST_SKIP() << fat.why;
    if (!LeasesWorkIn(fat.Path()))
        GTEST_SKIP() << "no read lease on this FAT mount";
    const std::string source = fat.Path() + "/src";
    WriteFile(source, PatternBytes(250000));
    ChangeAtRead calls(source, 3, RewriteInPlace, false);
    std::optional<CFileException> error;
    {
        files::NativeFiles::Override use(calls);
        error = Separate(source);
    }
    ExpectReportedFor(error, host, source);
    EXPECT_EQ(error->m_cause, CFileException::fileChanged);
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(fat.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"src"});
}

// Where no lease can be had (here: another program has the source open for writing already, as
// a log writer would), the run goes on with the check of the times alone.
TEST_F(SafeWrite, ASourceThatCannotBeWatchedIsStillCut)
{
    const std::string source = dir / "src";
    WriteFile(source, PatternBytes(250000));
    const int writer = ::open(source.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const std::optional<CFileException> error = Separate(source);
    ::close(writer);
    EXPECT_FALSE(error) << error->GetErrorMessage().str();
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "3 Files Created Successfully !");
}

// A separate over an older set whose pieces are hard links of one another (of the older piece
// 0000, which the run holds, too) replaces them all: no name of the set refuses another.
TEST_F(SafeWrite, AnOlderSetThatSharesFilesWithItselfIsReplaced)
{
    const std::string source = dir / "z.img";
    const std::vector<char> bytes = PatternBytes(3 * kPiece + 700, 4);
    WriteFile(source, bytes);
    WriteFile(Piece(source, 0), std::vector<char>(kPiece, '\0'));
    fs::create_hard_link(Piece(source, 0), Piece(source, 1));
    WriteFile(Piece(source, 2), std::vector<char>(kPiece, '\0'));
    fs::create_hard_link(Piece(source, 2), Piece(source, 3));
    fs::create_hard_link(Piece(source, 0), Piece(source, 4));
    fs::create_hard_link(Piece(source, 0), Piece(source, 5));
    ASSERT_FALSE(Separate(source));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "4 Files Created Successfully !");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"z.img", "z.img.0000", "z.img.0001", "z.img.0002", "z.img.0003"}));
    std::vector<char> joined;
    for (int i = 0; i < 4; ++i) {
        const std::vector<char> piece = ReadFile(Piece(source, i));
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(joined, bytes);
}

}  // namespace
