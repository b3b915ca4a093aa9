// The files library on POSIX, on real files: what POSIX itself brings (its error numbers, file size
// limits, interrupted calls, advisory locks that a file system may not keep, locks across
// processes).

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../support/AnyFile.h"
#include "../support/Children.h"
#include "../support/Files.h"
#include "../support/TempDir.h"
#include "files/CAtomicFile.h"
#include "files/CFile.h"
#include "files/NativeFiles.h"

namespace {

namespace fs = std::filesystem;

class CFilePosix : public testing::Test {
protected:
    TempDir dir;
};

// The POSIX error numbers and what they are reported as.
TEST(CFileException, MessageNamesTheCauseAndTheFile)
{
    const CFileException e(CFileException::OsErrorToException(ENOSPC), ENOSPC, "/media/a.0003",
                           CFileException::Action::write);
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
    EXPECT_EQ(e.GetErrorMessage().str(),
              "Could not write \"/media/a.0003\": the disk is full (No space left on device).");
}

TEST(CFileException, OneMappingFromTheOsError)
{
    EXPECT_EQ(CFileException::OsErrorToException(0), CFileException::none);
    EXPECT_EQ(CFileException::OsErrorToException(ENOENT), CFileException::fileNotFound);
    EXPECT_EQ(CFileException::OsErrorToException(EACCES), CFileException::accessDenied);
    EXPECT_EQ(CFileException::OsErrorToException(EISDIR), CFileException::isFolder);
    EXPECT_EQ(CFileException::OsErrorToException(EIO), CFileException::hardIO);
    EXPECT_EQ(CFileException::OsErrorToException(EDQUOT), CFileException::diskFull);
    EXPECT_EQ(CFileException::OsErrorToException(EFBIG), CFileException::diskFull);
    EXPECT_EQ(CFileException::OsErrorToException(EWOULDBLOCK), CFileException::sharingViolation);
    EXPECT_EQ(CFileException::OsErrorToException(ECONNRESET), CFileException::genericException);
}

// FAT's limit of a file's length reaches the program as EFBIG: reported as what it is, since the
// disk may well have room left.
TEST(CFileException, AFilePastTheFileSystemsLimitSaysSo)
{
    const CFileException e(CFileException::OsErrorToException(EFBIG), EFBIG, "/media/stick/disk.img",
                           CFileException::Action::write);
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
    EXPECT_EQ(e.GetErrorMessage().str(), "Could not write \"/media/stick/disk.img\": the file is larger than the "
                                         "disk's file system allows (" + std::string(std::strerror(EFBIG)) + ").");
}

// A FUSE disk whose process ended (a stick pulled out) answers every call so.
TEST(CFileException, ADiskWhoseFuseProcessEndedIsAnInputOutputError)
{
    for (const int error : {ENOTCONN, ECONNABORTED})
        EXPECT_EQ(CFileException::OsErrorToException(error), CFileException::hardIO) << std::strerror(error);
}

// A real short write: a child whose file size limit stops the write part-way, with SIGXFSZ
// ignored so that the write returns what it managed and then fails.
TEST_F(CFilePosix, AWriteCutShortByTheFileSizeLimitRaisesDiskFull)
{
    const std::string name = dir / "limited";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {30000, 30000};
        setrlimit(RLIMIT_FSIZE, &limit);
        CAtomicFile file;
        if (!file.Create(name.c_str()))
            _exit(10);
        const std::vector<char> block = PatternBytes(50000);
        try {
            file.Write(block.data(), 50000);
        } catch (const CFileException& e) {
            const bool named = e.GetErrorMessage().str().find(name) != std::string::npos;
            _exit(e.m_cause == CFileException::diskFull && named ? 0 : 11);
        }
        _exit(12);
    }
    const std::optional<int> status = WaitForChild(child);
    ASSERT_TRUE(status) << "the writer under a file size limit did not end within " << kChildPatience.count() << " s";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    // The new file that could not be written whole never took its name.
    EXPECT_FALSE(fs::exists(name));
}

// fusefat refuses a write with EPERM when the stick is full or the file reaches the largest
// length it takes: reported as a disk that took no more, not as a refused access.
class RefuseTheWrite : public files::NativeFiles {
public:
    files::OsError WriteSome(files::FileHandle, const void*, std::size_t, std::size_t&) override { return EPERM; }
};

TEST_F(CFilePosix, AWriteTheFileSystemRefusesIsADiskThatTookNoMore)
{
    const std::string name = dir / "stick.img";
    CAtomicFile file;
    ASSERT_TRUE(file.Create(name.c_str()));
    RefuseTheWrite refusing;
    files::NativeFiles::Override use(refusing);
    const std::vector<char> block = PatternBytes(1000);
    try {
        file.Write(block.data(), 1000);
        FAIL() << "a refused write raised nothing";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::diskFull);
        EXPECT_EQ(e.GetErrorMessage().str(), "Could not write \"" + name + "\": the disk refused the write: it is "
                                             "full, or the file is larger than its file system allows (" +
                                                 std::string(std::strerror(EPERM)) + ").");
    }
}

// Calls that fail once with EINTR are tried again and change nothing; a failed close is reported
// and leaves the object closed.
class InterruptOnce : public files::NativeFiles {
public:
    int readInterrupts = 1;
    int writeInterrupts = 1;
    files::OsError closeError = 0;
    files::OsError ReadSome(files::FileHandle handle, void* buffer, std::size_t count, std::size_t& done) override
    {
        if (readInterrupts-- > 0)
            return EINTR;
        return NativeFiles::ReadSome(handle, buffer, count, done);
    }
    files::OsError WriteSome(files::FileHandle handle, const void* buffer, std::size_t count,
                              std::size_t& done) override
    {
        if (writeInterrupts-- > 0)
            return EINTR;
        // A short write: the rest must follow in another call.
        return NativeFiles::WriteSome(handle, buffer, count > 7 ? 7 : count, done);
    }
    files::OsError Close(files::FileHandle handle) override
    {
        const files::OsError result = NativeFiles::Close(handle);
        return closeError != 0 ? closeError : result;
    }
};

TEST_F(CFilePosix, InterruptedAndShortCallsAreRetried)
{
    InterruptOnce calls;
    files::NativeFiles::Override use(calls);
    const std::string name = dir / "retried";
    const std::vector<char> bytes = PatternBytes(100);
    {
        CAtomicFile out;
        ASSERT_TRUE(out.Create(name.c_str()));
        out.Write(bytes.data(), 100);
        out.Commit();
    }
    CFile in;
    ASSERT_TRUE(in.Open(name.c_str(), CFile::modeRead));
    std::vector<char> back(100);
    EXPECT_EQ(in.Read(back.data(), 100), 100u);
    EXPECT_EQ(back, bytes);

    calls.closeError = EIO;
    try {
        in.Close();
        FAIL() << "a failed close must raise";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::hardIO);
        EXPECT_EQ(e.m_action, CFileException::Action::close);
    }
    EXPECT_FALSE(in.IsOpen());
}

// A file system without locks: the lock fails with one of the errors that say so, and the file
// opens all the same; a lock that fails for another reason fails the open.
class LockFails : public files::NativeFiles {
public:
    explicit LockFails(files::OsError error) : m_error(error) {}
    files::OsError Lock(files::FileHandle, bool) override { return m_error; }

private:
    files::OsError m_error;
};

// Across programs a reader takes a shared flock and a writer an exclusive one: two programs may
// read one file at once, and neither may write a file that the other reads.
TEST_F(CFilePosix, ReadersShareAFileAndAWriterIsShutOut)
{
    const std::string name = dir / "shared";
    WriteFile(name, std::string("precious"));
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    const pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        CFile file;
        const char opened = file.Open(name.c_str(), CFile::modeRead) ? 'y' : 'n';
        [[maybe_unused]] const ssize_t told = write(toParent[1], &opened, 1);
        char go = 0;
        [[maybe_unused]] const ssize_t heard = read(toChild[0], &go, 1);
        _exit(0);
    }
    char opened = 0;
    if (!ReadableWithin(toParent[0]))
        kill(reader, SIGKILL);
    ASSERT_EQ(read(toParent[0], &opened, 1), 1) << "the reader did not open the file within " << kChildPatience.count() << " s";
    EXPECT_EQ(opened, 'y');

    CFile second;
    EXPECT_TRUE(second.Open(name.c_str(), CFile::modeRead));
    second.Close();
    CAtomicFile writer;
    CFileException error;
    EXPECT_FALSE(writer.Create(name.c_str(), CAtomicFile::modeReplace, &error));
    EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
    EXPECT_EQ(ReadFile(name), Bytes("precious"));

    ASSERT_EQ(write(toChild[1], "x", 1), 1);
    const std::optional<int> status = WaitForChild(reader);
    ASSERT_TRUE(status) << "the reader holding the file did not end within " << kChildPatience.count() << " s";
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        close(fd);
    EXPECT_TRUE(writer.Create(name.c_str()));
}

// Records which flock locks were asked for (true: exclusive, false: shared).
class LockRecorder : public files::NativeFiles {
public:
    std::vector<bool> exclusive;
    files::OsError Lock(files::FileHandle handle, bool isExclusive) override
    {
        exclusive.push_back(isExclusive);
        return NativeFiles::Lock(handle, isExclusive);
    }
};

TEST_F(CFilePosix, AReadingOpenHoldsSharedAndEveryWritingOpenExclusive)
{
    const std::string name = dir / "file";
    WriteFile(name, std::string("data"));
    struct Case {
        UINT mode;
        std::vector<bool> holds;
    };
    const Case cases[] = {
        {CFile::modeRead, {false}},
        {CFile::modeRead | CFile::shareExclusive, {true}},
        // The file it replaces, and the new file.
        {kCreate, {true, true}},
        // A file opened to be removed is locked exclusively.
        {CFile::modeLockToRemove, {true}},
    };
    for (const Case& c : cases) {
        LockRecorder calls;
        files::NativeFiles::Override use(calls);
        AnyFile file;
        ASSERT_TRUE(file.Open(name.c_str(), c.mode)) << c.mode;
        EXPECT_EQ(calls.exclusive, c.holds) << c.mode;
    }
}

TEST_F(CFilePosix, FilesOpenWhereTheFileSystemKeepsNoLocks)
{
    const std::string name = dir / "unlocked";
    WriteFile(name, std::string("data"));
    // EBADF: NFS, which refuses an exclusive flock on a descriptor open for reading.
    for (int error : {ENOLCK, EOPNOTSUPP, ENOSYS, EBADF}) {
        LockFails calls(error);
        files::NativeFiles::Override use(calls);
        CFile file;
        EXPECT_TRUE(file.Open(name.c_str(), CFile::modeRead)) << std::strerror(error);
    }
    LockFails locked(EWOULDBLOCK);
    files::NativeFiles::Override use(locked);
    CAtomicFile file;
    EXPECT_FALSE(file.Create(name.c_str()));
    EXPECT_EQ(ReadFile(name), Bytes("data"));
}
}  // namespace
