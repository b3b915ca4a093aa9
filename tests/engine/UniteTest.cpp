#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "CFile.h"
#include "Separate.h"
#include "Unite.h"
#include "../support/Descriptors.h"
#include "../support/Files.h"
#include "../support/RecordingHost.h"
#include "../support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kNotFound = "File Not Found.  Please Select Another.";

class UniteTest : public testing::Test {
protected:
    TempDir dir;
    RecordingHost host;

    std::string Base() const { return dir / "file.bin"; }
    std::string Piece(long long number) const { return FormatPieceName(CString(Base()), number).str(); }

    // Writes pieces of the given lengths and returns what they hold, joined.
    std::vector<char> MakeSet(const std::vector<std::size_t>& lengths)
    {
        std::vector<char> joined;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            const std::vector<char> bytes = PatternBytes(lengths[i], static_cast<std::uint32_t>(i + 3));
            WriteFile(Piece(static_cast<long long>(i)), bytes);
            joined.insert(joined.end(), bytes.begin(), bytes.end());
        }
        return joined;
    }

    void Unite(const std::string& selected)
    {
        host.path = selected;
        UniteFiles(host);
    }

    void ExpectDone(long long count)
    {
        ASSERT_EQ(host.Boxes(), (std::vector<std::string>{Box(std::to_string(count) + " Files United Successfully !",
                                                              "Uniting Successfull !", MB_OK | MB_ICONEXCLAMATION)}));
        EXPECT_TRUE(host.boxes[0].progressUp);
        EXPECT_FALSE(host.progressUp);
    }

    void ExpectNotFound()
    {
        EXPECT_EQ(host.Boxes(), (std::vector<std::string>{Box(kNotFound, "Error", MB_OK | MB_ICONSTOP)}));
        EXPECT_EQ(host.progressWindows, 0);
    }
};

// Any piece of a set made by the separate operation gives back the source, byte for byte.
TEST_F(UniteTest, AnyPieceOfASeparatedSetGivesBackTheSource)
{
    const std::vector<char> original = PatternBytes(3000000, 9);
    WriteFile(Base(), original);
    RecordingHost separate;
    separate.path = Base();
    SeparateFile(separate);
    fs::remove(Base());

    for (long long selected : {0, 1, 2}) {
        RecordingHost run;
        run.path = Piece(selected);
        UniteFiles(run);
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(run.boxes[0].text, "3 Files United Successfully !");
        EXPECT_EQ(ReadFile(Base()), original) << "selected piece " << selected;
        EXPECT_EQ(run.Statuses(), (std::vector<std::string>{"Reading File:  1", "Reading File:  2",
                                                            "Reading File:  3"}));
    }
    EXPECT_EQ(fs::file_size(Piece(1)), 1457664u) << "pieces are only read";
}

// The bar shows k of N block reads of each piece, N being one more than the whole blocks.
TEST_F(UniteTest, TheBarCountsTheBlockReadsOfEachPiece)
{
    const std::vector<char> joined = MakeSet({1457664, 100000, 130000, 30000, 0});
    const int descriptors = OpenDescriptorCount();
    Unite(Piece(0));
    ExpectDone(5);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    EXPECT_EQ(ReadFile(Base()), joined);

    const std::vector<std::vector<int>> bars = host.BarsPerPiece();
    ASSERT_EQ(bars.size(), 5u);
    ASSERT_EQ(bars[0].size(), 30u);
    for (int k = 1; k <= 30; ++k)
        EXPECT_EQ(bars[0][k - 1], 100 * k / 30);
    EXPECT_EQ(bars[0][2], 10);
    EXPECT_EQ(bars[1], (std::vector<int>{33, 66, 100}));
    EXPECT_EQ(bars[2], (std::vector<int>{33, 66, 100}));
    EXPECT_EQ(bars[3], (std::vector<int>{100}));
    EXPECT_EQ(bars[4], (std::vector<int>{100}));
}

TEST_F(UniteTest, TheSetEndsAtTheFirstMissingNumber)
{
    const std::vector<char> joined = MakeSet({100000, 70000});
    WriteFile(Piece(3), PatternBytes(5000));
    Unite(Piece(1));
    ExpectDone(2);
    EXPECT_EQ(ReadFile(Base()), joined);
}

TEST_F(UniteTest, LeftOverPiecesAreJoinedToo)
{
    const std::vector<char> joined = MakeSet({100000, 100000, 100000, 100000, 1234});
    Unite(Piece(2));
    ExpectDone(5);
    EXPECT_EQ(ReadFile(Base()), joined);
}

TEST_F(UniteTest, AnExistingLongerFileEndsExactlyAsLongAsThePieces)
{
    const std::vector<char> joined = MakeSet({100000, 50000});
    WriteFile(Base(), PatternBytes(5000000, 77));
    Unite(Piece(0));
    ExpectDone(2);
    EXPECT_EQ(ReadFile(Base()), joined);
}

TEST_F(UniteTest, TheSelectedFileIsOnlyOpenedNeverRead)
{
    const std::vector<char> joined = MakeSet({100000, 100000, 1});
    WriteFile(Piece(9999), std::string("not a piece of this set"));
    Unite(Piece(9999));
    ExpectDone(3);
    EXPECT_EQ(ReadFile(Base()), joined);
}

TEST_F(UniteTest, APieceHeldByAnotherOpenEndsTheSetLikeAMissingOne)
{
    const std::vector<char> joined = MakeSet({100000, 100000, 100000});
    CFile holder;
    ASSERT_TRUE(holder.Open(Piece(2).c_str(), CFile::modeRead));
    Unite(Piece(0));
    ExpectDone(2);
    EXPECT_EQ(ReadFile(Base()), std::vector<char>(joined.begin(), joined.begin() + 200000));
}

// A set of more than ten thousand pieces goes on past .9999 with five digits.
TEST_F(UniteTest, ASetGoesOnPastTenThousandPieces)
{
    for (long long i = 0; i < 10003; ++i)
        WriteFile(Piece(i), i >= 9998 ? std::to_string(i) : std::string());
    Unite(Piece(1234));
    ExpectDone(10003);
    EXPECT_EQ(ReadFile(Base()), Bytes("99989999100001000110002"));
}

TEST_F(UniteTest, AMissingSelectionCreatesNothing)
{
    MakeSet({100000});
    Unite(dir / "missing.0000");
    ExpectNotFound();
    EXPECT_FALSE(fs::exists(dir / "missing"));
    host.boxes.clear();
    Unite("");
    ExpectNotFound();
}

// A selection that is no piece of a set (its piece 0000 does not open) must not truncate the
// file its base name happens to name.
TEST_F(UniteTest, ASelectionWithoutPieceZeroLeavesTheBaseFileIntact)
{
    WriteFile(dir / "report", std::string("the real report"));
    WriteFile(dir / "report.draft", std::string("a draft"));
    Unite(dir / "report.draft");
    ExpectNotFound();
    EXPECT_EQ(ReadFile(dir / "report"), Bytes("the real report"));
    EXPECT_EQ(ReadFile(dir / "report.draft"), Bytes("a draft"));
}

TEST_F(UniteTest, ASelectedNameShorterThanFiveCharactersCreatesNothing)
{
    WriteFile(dir / "abc", std::string("abc"));
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    Unite("abc");
    fs::current_path(previous);
    ExpectNotFound();
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The united file's name is taken by a folder: the window comes up, the first write raises, the
// window is gone by the time the error arrives, and the folder and the pieces are unchanged.
TEST_F(UniteTest, AUnitedFileThatCannotBeCreatedRaisesAtTheFirstWrite)
{
    const std::vector<char> joined = MakeSet({100000, 100});
    fs::create_directory(Base());
    try {
        Unite(Piece(0));
        FAIL() << "expected a file error";
    } catch (const CFileException& e) {
        EXPECT_FALSE(host.progressUp);
        EXPECT_EQ(host.progressWindows, 1);
        EXPECT_EQ(e.m_strFileName.str(), Base());
    }
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_TRUE(fs::is_directory(Base()));
    EXPECT_EQ(fs::file_size(Piece(0)), 100000u);
}

}  // namespace
