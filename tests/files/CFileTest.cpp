#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../support/AnyFile.h"
#include "../support/Files.h"
#include "../support/TempDir.h"
#include "files/CAtomicFile.h"
#include "files/CFile.h"
#include "files/NativeFiles.h"

namespace {

namespace fs = std::filesystem;

class CFileTest : public testing::Test {
protected:
    TempDir dir;
};

// Names that are no regular file: every kind of open fails at once, raises nothing, and leaves
// the object closed.
TEST_F(CFileTest, OnlyRegularFilesOpen)
{
    fs::create_directory(dir / "folder");
#ifdef _WIN32
    // Devices by their reserved names, also with a folder or an extension in front of them.
    const std::vector<std::string> names = {dir / "missing", dir / "folder", dir / "missing\\x", "NUL",
                                            "CON", "nul.txt", dir / "CON", "\\\\.\\NUL"};
#else
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    const std::vector<std::string> names = {dir / "missing", dir / "folder", fifo, std::string("/dev/null"),
                                            std::string("/dev/zero"), dir / "dangling/x"};
#endif

    for (const std::string& name : names) {
        for (UINT mode : {UINT(CFile::modeRead), kCreate}) {
            if (name == dir / "missing" && mode != CFile::modeRead)
                continue;  // creating it is the point of that mode
            const auto start = std::chrono::steady_clock::now();
            AnyFile file;
            CFileException error;
            EXPECT_FALSE(file.Open(name.c_str(), mode, &error)) << name << " mode " << mode;
            EXPECT_FALSE(file.IsOpen());
            EXPECT_NE(error.m_cause, CFileException::none) << name;
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << name;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

// A folder or a device where a file was expected is named so in the report, which otherwise would
// send the user to look at permissions.
TEST_F(CFileTest, AFolderOrADeviceIsNamedAsSuch)
{
    const std::string folder = dir / "piece.0001";
    fs::create_directory(folder);
#ifdef _WIN32
    const std::string device = "NUL";
#else
    const std::string device = "/dev/null";
#endif
    struct Case {
        std::string name;
        int cause;
        std::string phrase;
    };
    const std::vector<Case> cases = {
        {folder, CFileException::isFolder, "\": it is a folder, not a file."},
        {device, CFileException::notARegularFile, "\": it is a device or another special file, not a regular file."},
    };
    for (const Case& c : cases) {
        for (UINT mode : {UINT(CFile::modeRead), kCreate}) {
            AnyFile file;
            CFileException error;
            EXPECT_FALSE(file.Open(c.name.c_str(), mode, &error)) << c.name;
            EXPECT_EQ(error.m_cause, c.cause) << c.name << " mode " << mode;
            EXPECT_EQ(error.GetErrorMessage().str(), "Could not open \"" + c.name + c.phrase) << " mode " << mode;
        }
    }
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(CFileTest, AFileHeldOpenCannotBeOpenedAgainUntilClosed)
{
    const std::string name = dir / "locked";
    WriteFile(name, std::string("precious"));

    CFile holder;
    ASSERT_TRUE(holder.Open(name.c_str(), CFile::modeRead));
    CFile reader;
    CAtomicFile writer;
    EXPECT_FALSE(reader.Open(name.c_str(), CFile::modeRead));
    CFileException error;
    EXPECT_FALSE(writer.Create(name.c_str(), CAtomicFile::modeReplace, &error));
    EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
    // The failed open for writing left the file as it was.
#ifdef _WIN32
    // Opened with share mode 0 on Windows: no other program can even read the file while it is
    // open.
    EXPECT_TRUE(ReadFile(name).empty());
    holder.Close();
    EXPECT_EQ(ReadFile(name), Bytes("precious"));
#else
    EXPECT_EQ(ReadFile(name), Bytes("precious"));

    holder.Close();
#endif
    EXPECT_TRUE(reader.Open(name.c_str(), CFile::modeRead));
}

TEST_F(CFileTest, AHoldReachesTheFileThroughItsOtherNames)
{
    const std::string name = dir / "source";
    WriteFile(name, std::string("precious"));
#ifndef _WIN32
    fs::create_symlink(name, dir / "link.0000");
#endif
    fs::create_hard_link(name, dir / "hard.0000");

    CFile holder;
    ASSERT_TRUE(holder.Open(name.c_str(), CFile::modeRead));
    CAtomicFile writer;
#ifndef _WIN32
    EXPECT_FALSE(writer.Create((dir / "link.0000").c_str()));
#endif
    EXPECT_FALSE(writer.Create((dir / "hard.0000").c_str()));
#ifdef _WIN32
    holder.Close();  // Windows lets no one read a file locked without sharing, this test neither
#endif
    EXPECT_EQ(ReadFile(name), Bytes("precious"));
}

// A new file takes its name at Commit, and then holds exactly what was written: a longer file
// under the name is replaced, never truncated in place; an object destroyed without Commit leaves
// nothing.
TEST_F(CFileTest, OpenForWritingCreatesOrReplaces)
{
    const std::string name = dir / "out";
    {
        CAtomicFile file;
        ASSERT_TRUE(file.Create(name.c_str()));
        file.Write("0123456789", 10);
    }
    EXPECT_FALSE(fs::exists(name));
    {
        CAtomicFile file;
        ASSERT_TRUE(file.Create(name.c_str()));
        file.Write("0123456789", 10);
        file.Commit();
    }
    EXPECT_EQ(fs::file_size(name), 10u);
    CAtomicFile file;
    ASSERT_TRUE(file.Create(name.c_str()));
    EXPECT_EQ(file.GetLength(), 0u);
    file.Write("ab", 2);
    file.Commit();
    EXPECT_EQ(ReadFile(name), Bytes("ab"));
}

// modeNoTruncate keeps an existing file's bytes until SetLength cuts them; identities are the
// same through every name of a file and tell files apart.
TEST_F(CFileTest, IdentitiesFollowTheFile)
{
    const std::string name = dir / "kept";
    WriteFile(name, std::string("0123456789"));
    fs::create_hard_link(name, dir / "other-name");
#ifndef _WIN32
    fs::create_symlink(name, dir / "link");
#endif
    WriteFile(dir / "different", std::string("x"));

    CFile file;
    ASSERT_TRUE(file.Open(name.c_str(), CFile::modeRead));
    EXPECT_EQ(file.GetLength(), 10u);
    EXPECT_EQ(CFile::IdentityOf((dir / "other-name").c_str()), file.GetIdentity());
#ifndef _WIN32
    EXPECT_EQ(CFile::IdentityOf((dir / "link").c_str()), file.GetIdentity());
#endif
    EXPECT_NE(CFile::IdentityOf((dir / "different").c_str()), file.GetIdentity());
    EXPECT_FALSE(CFile::IdentityOf((dir / "missing").c_str()));
    file.Close();
    EXPECT_FALSE(file.GetIdentity());
}

// Puts another file in place of a name right after its lstat/stat (NativeFiles::Stat), as a race
// would.
class SwapAfterStat : public files::NativeFiles {
public:
    SwapAfterStat(std::string name, std::string replacement) : m_name(std::move(name)), m_replacement(std::move(replacement)) {}
    files::OsError Stat(files::FileHandle folder, const char* name, bool followLinks,
                         files::FileFacts& facts) override
    {
        const files::OsError error = NativeFiles::Stat(folder, name, followLinks, facts);
        if (fs::path(name).filename() == fs::path(m_name).filename() && !m_replacement.empty())
            fs::rename(std::exchange(m_replacement, std::string()), m_name);
        return error;
    }

private:
    std::string m_name;
    std::string m_replacement;
};

// What is opened must be the file that lstat/stat described: a file put in its place between the
// stat and the open, a FIFO or another regular file, is refused and left as it is.
TEST_F(CFileTest, AFileSwappedInAfterTheStatIsRefused)
{
    const std::string name = dir / "target";
    const std::string fifo = dir / "fifo";
    for (const std::string& replacement : {fifo, dir / "other"}) {
        for (UINT mode : {UINT(CFile::modeRead), kCreate}) {
            fs::remove(name);  // the FIFO of the round before
            WriteFile(name, std::string("looked at"));
            if (replacement == fifo) {
#ifdef _WIN32
                continue;  // Windows has no FIFOs
#else
                ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
#endif
            } else {
                WriteFile(replacement, std::string("other"));
            }
            SwapAfterStat calls(name, replacement);
            files::NativeFiles::Override use(calls);
            AnyFile file;
            EXPECT_FALSE(file.Open(name.c_str(), mode)) << replacement << " mode " << mode;
            if (replacement != fifo) {
                EXPECT_EQ(ReadFile(name), Bytes("other"));
            }
        }
    }
}

// A replacing open writes beside the name: the old file stays as it was until Commit gives the new
// one its name in one step, and an object destroyed before that leaves nothing of it behind.
TEST_F(CFileTest, AReplacingOpenTakesTheNameOnlyAtClose)
{
    const std::string name = dir / "united";
    for (const bool closed : {false, true}) {
        WriteFile(name, std::string("the old file, longer than the new one"));
        {
            CAtomicFile file;
            ASSERT_TRUE(file.Create(name.c_str()));
            file.Write("new", 3);
#ifdef _WIN32
            // Locked without sharing until it is replaced: no one can even read it meanwhile.
            EXPECT_TRUE(ReadFile(name).empty());
#else
            EXPECT_EQ(ReadFile(name), Bytes("the old file, longer than the new one"));
#endif
#ifdef _WIN32
            EXPECT_EQ(dir.Names().size(), 2u) << "the new file lies beside the old one";
#else
            EXPECT_EQ(dir.Names().size(), 1u) << "the new file has no name yet (O_TMPFILE)";
#endif
            if (closed)
                file.Commit();
        }
        EXPECT_EQ(ReadFile(name), closed ? Bytes("new") : Bytes("the old file, longer than the new one"));
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"united"});
    }
    // Nothing there yet: the name is made at Commit.
    fs::remove(name);
    CAtomicFile file;
    ASSERT_TRUE(file.Create(name.c_str()));
    EXPECT_FALSE(fs::exists(name));
    file.Commit();
    EXPECT_EQ(fs::file_size(name), 0u);

    // A folder under the name is refused before anything is made.
    fs::remove(name);
    fs::create_directory(name);
    CFileException error;
    EXPECT_FALSE(file.Create(name.c_str(), CAtomicFile::modeReplace, &error));
    EXPECT_EQ(error.m_strFileName.str(), name);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"united"});
}

// Records the write-backs that writing starts, and fails the one numbered FAIL (from 1).
class WriteBackRecorder : public files::NativeFiles {
public:
    std::vector<std::pair<std::uint64_t, std::uint64_t>> started;
    int fail = 0;
    files::OsError StartWriteBack(files::FileHandle handle, std::uint64_t offset, std::uint64_t length) override
    {
        started.emplace_back(offset, length);
        if (static_cast<int>(started.size()) == fail)
#ifdef _WIN32
            return 23;  // ERROR_CRC
#else
            return EIO;
#endif
        return NativeFiles::StartWriteBack(handle, offset, length);
    }
};

// A large file is sent on its way to the disk while it is written: every kWriteBackStep bytes
// the write-back of the bytes since the last one starts, the ranges following each other from
// the start; a failure there is a failed write of the file.
TEST_F(CFileTest, WritingALargeFileStartsItsWriteBackAsItGoes)
{
    const std::string name = dir / "large";
    const std::vector<char> block(50000, 'x');
    const int blocks = 420;  // 21000000 bytes
    {
        WriteBackRecorder calls;
        files::NativeFiles::Override use(calls);
        CAtomicFile file;
        ASSERT_TRUE(file.Create(name.c_str()));
        for (int i = 0; i < blocks; ++i)
            file.Write(block.data(), 50000);
        file.Commit();
        ASSERT_EQ(calls.started.size(), 2u);
        std::uint64_t next = 0;
        for (const auto& [offset, length] : calls.started) {
            EXPECT_EQ(offset, next);
            EXPECT_GE(length, CFile::kWriteBackStep);
            EXPECT_LT(length, CFile::kWriteBackStep + 50000);
            next = offset + length;
        }
    }
    EXPECT_EQ(fs::file_size(name), 21000000u);

    WriteBackRecorder failing;
    failing.fail = 1;
    files::NativeFiles::Override use(failing);
    CAtomicFile file;
    ASSERT_TRUE(file.Create(name.c_str()));
    try {
        for (int i = 0; i < blocks; ++i)
            file.Write(block.data(), 50000);
        FAIL() << "a failed write-back must raise";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_strFileName.str(), name);
        EXPECT_EQ(e.m_action, CFileException::Action::write);
        EXPECT_EQ(e.m_cause, CFileException::hardIO);
    }
}

TEST_F(CFileTest, ReadReturnsFewerBytesOnlyAtTheEnd)
{
    const std::string name = dir / "in";
    WriteFile(name, PatternBytes(120000));
    CFile file;
    ASSERT_TRUE(file.Open(name.c_str(), CFile::modeRead));
    EXPECT_EQ(file.GetLength(), 120000u);
    std::vector<char> block(50000);
    EXPECT_EQ(file.Read(block.data(), 0), 0u);
    EXPECT_EQ(file.Read(block.data(), 50000), 50000u);
    EXPECT_EQ(file.Read(block.data(), 50000), 50000u);
    EXPECT_EQ(file.Read(block.data(), 50000), 20000u);
    EXPECT_EQ(file.Read(block.data(), 50000), 0u);
    EXPECT_EQ(file.GetLength(), 120000u);
}

TEST_F(CFileTest, AnObjectThatDidNotOpenRaisesForDataButNotForNothing)
{
    fs::create_directory(dir / "taken.0001");
    const std::string name = dir / "taken.0001";
    CAtomicFile file;
    ASSERT_FALSE(file.Create(name.c_str()));
    CFile reader;
    ASSERT_FALSE(reader.Open(name.c_str(), CFile::modeRead));
    char byte = 'x';
    file.Write(&byte, 0);
    EXPECT_EQ(reader.Read(&byte, 0), 0u);
    file.Commit();
    file.Commit();
    reader.Close();

    // The object keeps no error of its open for later: the open's own report is the caller's.
    try {
        file.Write(&byte, 1);
        FAIL() << "writing into a file that was not created must raise";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_strFileName.str(), name);
        EXPECT_EQ(e.m_cause, CFileException::invalidFile);
        const std::string message = e.GetErrorMessage().str();
        EXPECT_NE(message.find(name), std::string::npos) << message;
        EXPECT_NE(message.find("Could not write"), std::string::npos) << message;
    }
    EXPECT_THROW(file.GetLength(), CFileException);
    EXPECT_THROW(reader.Read(&byte, 1), CFileException);
}

}  // namespace
