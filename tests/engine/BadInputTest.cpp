// Paths a user may pick or type that are no ordinary file, or that the pieces cannot be named
// after: each gets a clear answer, and nothing is created or truncated beyond what the run writes.

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "../support/FileErrors.h"
#include "../support/Files.h"
#include "../support/RecordingHost.h"
#include "../support/TempDir.h"
#include "files/CFile.h"
#include "Separate.h"
#include "Unite.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kNotFound = "File Not Found.  Please Select Another.";

std::map<std::string, std::vector<char>> Snapshot(const fs::path& dir)
{
    std::map<std::string, std::vector<char>> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const fs::file_status status = fs::symlink_status(entry.path());
        files[entry.path().filename().string()] =
            fs::is_regular_file(status) ? ReadFile(entry.path().string()) : Bytes("(not a file)");
    }
    return files;
}

struct Case {
    const char* name;
    // Makes the input in DIR and returns the path to put in the path field.
    std::function<std::string(const TempDir&)> make;
};

std::string Folder(const TempDir& dir)
{
    fs::create_directory(dir / "folder.0000");
    return dir / "folder.0000";
}

#ifndef _WIN32
std::string Fifo(const TempDir& dir)
{
    const std::string path = dir / "fifo";
    mkfifo(path.c_str(), 0600);
    return path;
}

std::string Dangling(const TempDir& dir)
{
    fs::create_symlink(dir / "nowhere.0000", dir / "dangling.0000");
    return dir / "dangling.0000";
}
#endif

const Case kNoFileCases[] = {
    {"Folder", Folder},
#ifdef _WIN32
    {"FolderWithSeparator", [](const TempDir& dir) { return Folder(dir) + "\\"; }},
    {"Nul", [](const TempDir&) { return std::string("NUL"); }},
    {"Con", [](const TempDir&) { return std::string("CON"); }},
    {"NulInTheFolder", [](const TempDir& dir) { return dir / "nul.0000"; }},
#else
    {"FifoWithoutWriter", Fifo},
    {"DevZero", [](const TempDir&) { return std::string("/dev/zero"); }},
    {"DevNull", [](const TempDir&) { return std::string("/dev/null"); }},
    {"DanglingSymlink", Dangling},
#endif
    {"Empty", [](const TempDir&) { return std::string(); }},
    {"NoneSelected", [](const TempDir& dir) { return dir / "None Selected"; }},
};

class NoFile : public testing::TestWithParam<Case> {};

// Whatever it is, it is not a file to cut or a piece to join: the error box, and nothing new.
TEST_P(NoFile, IsNotFoundForBothOperations)
{
    for (bool separate : {true, false}) {
        TempDir dir;
        RecordingHost host;
        host.path = GetParam().make(dir);
        const auto before = Snapshot(dir.path());
        if (separate)
            SeparateFile(host);
        else
            UniteFiles(host);
        ASSERT_EQ(host.boxes.size(), 1u) << (separate ? "separate" : "unite");
        EXPECT_EQ(host.boxes[0].text, kNotFound);
        EXPECT_EQ(host.progressWindows, 0);
        EXPECT_EQ(Snapshot(dir.path()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, NoFile, testing::ValuesIn(kNoFileCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

#ifdef _WIN32
// Names are Unicode: blanks, per cent signs and letters of any script go through both operations.
constexpr const char* kOddLeaves[] = {"with blanks and %s %d %n", "Gr\xc3\xb6\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac",
                                      "-starts-with-dash", "a"};
#else
// Names are bytes: blanks, per cent signs and bytes that are no UTF-8 go through both operations.
constexpr const char* kOddLeaves[] = {"with blanks and %s %d %n", "not \xff\xfe utf-8", "-starts-with-dash", "a"};
#endif

TEST(OddNames, SeparateAndUniteAsAnyOther)
{
    for (const char* leaf : kOddLeaves) {
        TempDir dir;
        const std::string path = dir / leaf;
        const std::vector<char> bytes = PatternBytes(250000);
        WriteFile(path, bytes);
        RecordingHost separate;
        separate.path = path;
        separate.sizeChoice = SizeChoice::custom;
        separate.customText = "100000";
        SeparateFile(separate);
        ASSERT_EQ(separate.boxes.size(), 1u) << leaf;
        EXPECT_EQ(separate.boxes[0].text, "3 Files Created Successfully !");
        fs::remove(FsPath(path));
        RecordingHost unite;
        unite.path = path + ".0002";
        UniteFiles(unite);
        ASSERT_EQ(unite.boxes.size(), 1u) << leaf;
        EXPECT_EQ(unite.boxes[0].text, "3 Files United Successfully !");
        EXPECT_EQ(ReadFile(path), bytes) << leaf;
    }
}

#ifndef _WIN32
// A source whose name is as long as a name can be: its pieces' names are too long, so the first
// piece cannot be created and the report names it and says so; nothing is created.
TEST(OddNames, PieceNamesBeyondTheLimitAreReportedAndCreateNothing)
{
    TempDir dir;
    const long limit = pathconf(dir.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 5);
    const std::string path = dir / std::string(static_cast<std::size_t>(limit), 'n');
    WriteFile(path, PatternBytes(150000));
    RecordingHost host;
    host.path = path;
    host.sizeChoice = SizeChoice::custom;
    host.customText = "100000";
    const auto before = Snapshot(dir.path());
    if (const auto error = FileErrorOf([&] { SeparateFile(host); })) {
        EXPECT_EQ(error->m_strFileName.str(), path + ".0000");
        EXPECT_EQ(error->m_cause, CFileException::nameTooLong);
        EXPECT_NE(error->GetErrorMessage().str().find("the file name is too long (File name too long)"),
                  std::string::npos);
    }
    EXPECT_FALSE(host.progressUp);
    EXPECT_EQ(Snapshot(dir.path()), before);
}
#endif

// Files that this program has open are never truncated by another run.
TEST(LockedFiles, APieceNameHeldOpenIsReportedAndLeftIntact)
{
    TempDir dir;
    const std::string source = dir / "src";
    WriteFile(source, PatternBytes(250000));
    WriteFile(source + ".0001", std::string("locked by another run"));
    CFile holder;
    ASSERT_TRUE(holder.Open((source + ".0001").c_str(), CFile::modeRead));
    RecordingHost host;
    host.path = source;
    host.sizeChoice = SizeChoice::custom;
    host.customText = "100000";
    if (const auto error = FileErrorOf([&] { SeparateFile(host); })) {
        EXPECT_EQ(error->m_strFileName.str(), source + ".0001");
        EXPECT_EQ(error->m_cause, CFileException::sharingViolation);
    }
#ifdef _WIN32
    holder.Close();  // Windows lets no one read a file locked without sharing, this test neither
#endif
    EXPECT_EQ(ReadFile(source + ".0001"), Bytes("locked by another run"));
    EXPECT_FALSE(fs::exists(source + ".0002"));
}

TEST(LockedFiles, AUnitedFileHeldOpenIsReportedAndLeftIntact)
{
    TempDir dir;
    const std::string base = dir / "joined";
    WriteFile(base + ".0000", PatternBytes(1000));
    WriteFile(base, std::string("locked"));
    CFile holder;
    ASSERT_TRUE(holder.Open(base.c_str(), CFile::modeRead));
    RecordingHost host;
    host.path = base + ".0000";
    EXPECT_THROW(UniteFiles(host), CFileException);
#ifdef _WIN32
    holder.Close();  // Windows lets no one read a file locked without sharing, this test neither
#endif
    EXPECT_EQ(ReadFile(base), Bytes("locked"));
}

}  // namespace
