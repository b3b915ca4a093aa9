// What a file that a unite replaces keeps, as cp --preserve=all would keep it: its owner where the
// process may set it, its group and mode, its POSIX ACL with its mask, its extended attributes.
// And a run that was started to ignore a signal (nohup) is not stopped by it.

#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "files/NativeFiles.h"
#include "SafeWrite.h"

namespace {

namespace fs = std::filesystem;

// What COMMAND prints; the exit status in STATUS.
std::string Output(const std::string& command, int& status)
{
    std::string text;
    FILE* const pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return text;
    }
    char buffer[512];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, got);
    status = ::pclose(pipe);
    return text;
}

bool HasCommand(const char* name)
{
    int status = 0;
    Output(std::string("command -v ") + name + " >/dev/null 2>&1", status);
    return status == 0;
}

// The ACL entries of PATH as getfacl prints them, without the comment lines.
std::string AclOf(const std::string& path)
{
    int status = 0;
    return Output("getfacl --omit-header --absolute-names '" + path + "' 2>&1", status);
}

// A file under the name of a set's united file with an ACL that denies the owning group what the
// mask lets a named user have: after the unite the owning group still gets nothing, and the ACL
// (mask included) is the one the file had.
TEST_F(SafeWrite, AReplacedFileKeepsItsAcl)
{
    if (!HasCommand("setfacl") || !HasCommand("getfacl"))
        GTEST_SKIP() << "setfacl and getfacl are missing (Debian package acl)";
    const std::string base = dir / "F";
    MakeSet(base, {kPiece, 300});
    WriteFile(base, std::string("the old file"));
    ::chmod(base.c_str(), 0600);
    int status = 0;
    const std::string set = Output("setfacl -m g::---,u:65534:r--,m::r-- '" + base + "' 2>&1", status);
    if (status != 0)
        GTEST_SKIP() << "the file system keeps no ACL here: " << set;
    const std::string before = AclOf(base);
    ASSERT_FALSE(Unite(Piece(base, 0)));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(ReadFile(base).size(), kPiece + 300);
    EXPECT_EQ(AclOf(base), before);
    struct stat united {};
    ASSERT_EQ(::stat(base.c_str(), &united), 0);
    EXPECT_EQ(united.st_mode & 0777, 0640u);  // the group bits are the mask
}

// The extended attributes of the user's own are kept; where the file system keeps none, there is
// nothing to test.
TEST_F(SafeWrite, AReplacedFileKeepsItsExtendedAttributes)
{
    const std::string base = dir / "F";
    MakeSet(base, {kPiece, 300});
    WriteFile(base, std::string("the old file"));
    if (::setxattr(base.c_str(), "user.note", "kept", 4, 0) != 0)
        GTEST_SKIP() << "the file system keeps no user extended attributes here: " << std::strerror(errno);
    ASSERT_FALSE(Unite(Piece(base, 0)));
    ASSERT_EQ(host.boxes.size(), 1u);
    char value[16] = {};
    ASSERT_EQ(::getxattr(base.c_str(), "user.note", value, sizeof value), 4) << std::strerror(errno);
    EXPECT_EQ(std::string(value, 4), "kept");
}

// A replaced file of another user stays that user's where the process may give files away, and
// keeps its mode, group and privacy.
TEST_F(SafeWrite, AReplacedFileKeepsItsOwnerWhereThatMayBeSet)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root (CAP_CHOWN)";
    const std::string base = dir / "F";
    MakeSet(base, {kPiece, 300});
    WriteFile(base, std::string("another user's file"));
    ASSERT_EQ(::chown(base.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(base.c_str(), 0600), 0);
    ASSERT_FALSE(Unite(Piece(base, 0)));
    ASSERT_EQ(host.boxes.size(), 1u);
    struct stat united {};
    ASSERT_EQ(::stat(base.c_str(), &united), 0);
    EXPECT_EQ(united.st_uid, 65534u);
    EXPECT_EQ(united.st_gid, 65534u);
    EXPECT_EQ(united.st_mode & 0777, 0600u);
}

// Raises SIGHUP at the write numbered AT, as a logout would.
class HangUpAtWrite : public files::NativeFiles {
public:
    explicit HangUpAtWrite(long at) : m_at(at) {}
    files::OsError WriteSome(files::FileHandle handle, const void* buffer, std::size_t count,
                              std::size_t& done) override
    {
        if (++m_writes == m_at)
            ::raise(SIGHUP);
        return NativeFiles::WriteSome(handle, buffer, count, done);
    }

private:
    long m_at;
    long m_writes = 0;
};

// A run started with SIGHUP ignored (nohup) goes on through a hang-up to its done box.
TEST_F(SafeWrite, ARunStartedToIgnoreAHangUpGoesOn)
{
    const std::string source = dir / "src";
    WriteFile(source, PatternBytes(250000));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGHUP, SIG_IGN);
        HangUpAtWrite calls(3);
        files::NativeFiles::Override use(calls);
        try {
            if (Separate(source))
                _exit(3);
        } catch (const CStopException& e) {
            files::EndForStop(e.m_signal);  // as the framework's guard does
        }
        _exit(host.boxes.size() == 1 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(Piece(source, 2)).size(), 50000u);
}

}  // namespace
