#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../support/Descriptors.h"
#include "../support/FileErrors.h"
#include "../support/Files.h"
#include "../support/OsErrors.h"
#include "../support/RecordingHost.h"
#include "../support/TempDir.h"
#include "files/CFile.h"
#include "files/NativeFiles.h"
#include "Separate.h"
#include "Unite.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kNotFound = "File Not Found.  Please Select Another.";

class UniteTest : public testing::Test {
public:
    TempDir dir;
    RecordingHost host;
    CFile holder;  // another open of a piece, where a test needs one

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
                                                              "Uniting Successfull !", kDoneBox)}));
        EXPECT_TRUE(host.boxes[0].progressUp);
        EXPECT_FALSE(host.progressUp);
    }

    void ExpectNotFound()
    {
        EXPECT_EQ(host.Boxes(), (std::vector<std::string>{Box(kNotFound, "Error", kErrorBox)}));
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

// A set may share files with itself, as a deduplicating tool leaves the zero pieces of a disk
// image: names that are hard links of piece 0000, which the run holds, or of one another are read
// like any piece.
TEST_F(UniteTest, PiecesThatAreOneFileUnderSeveralNamesAreRead)
{
    const std::vector<char> zeros(100000, '\0');
    WriteFile(Piece(0), zeros);
    fs::create_hard_link(Piece(0), Piece(1));
    fs::create_hard_link(Piece(0), Piece(2));
    const std::vector<char> tail = PatternBytes(70000, 5);
    WriteFile(Piece(3), tail);
    fs::create_hard_link(Piece(3), Piece(4));
    Unite(Piece(1));
    ExpectDone(5);
    std::vector<char> joined;
    for (int i = 0; i < 3; ++i)
        joined.insert(joined.end(), zeros.begin(), zeros.end());
    for (int i = 0; i < 2; ++i)
        joined.insert(joined.end(), tail.begin(), tail.end());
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

// Fails the opens of one name for reading with an error, as a piece that exists and cannot be
// read would; FAILURES times, or for ever when it is negative.
class RefusePiece : public files::NativeFiles {
public:
    RefusePiece(std::string name, files::OsError error, int failures = -1)
        : m_name(std::move(name)), m_error(error), m_failures(failures)
    {
    }
    int refused = 0;
    files::OsError OpenForReading(files::FileHandle folder, const char* name, bool followLinks,
                                   files::FileHandle& handle) override
    {
        if (fs::path(name).filename() == fs::path(m_name).filename() && (m_failures < 0 || refused < m_failures)) {
            ++refused;
            return m_error;
        }
        return NativeFiles::OpenForReading(folder, name, followLinks, handle);
    }

private:
    std::string m_name;
    files::OsError m_error;
    int m_failures;
};

#ifdef _WIN32
constexpr files::OsError kAccessDenied = 5;     // ERROR_ACCESS_DENIED
constexpr files::OsError kIoError = 1117;       // ERROR_IO_DEVICE
constexpr files::OsError kSharingViolation = 32;  // ERROR_SHARING_VIOLATION
#else
constexpr files::OsError kAccessDenied = EACCES;
constexpr files::OsError kIoError = EIO;
constexpr files::OsError kSharingViolation = EWOULDBLOCK;
#endif

struct UnopenedPiece {
    const char* name;
    std::function<void(UniteTest&)> spoil;   // spoils piece 0002 of a set of four
    std::optional<files::OsError> refusal;  // or the error its opens fail with
};

class UniteUnopenedPiece : public UniteTest, public testing::WithParamInterface<UnopenedPiece> {};

// Only a missing piece ends a set. A piece that exists and does not open is a file error of that
// piece: no done box, and the file that was under the united file's name stays as it was.
TEST_P(UniteUnopenedPiece, IsAFileErrorAndTheOldFileStays)
{
    MakeSet({100000, 100000, 100000, 100});
    WriteFile(Base(), std::string("the user's own file"));
    if (GetParam().spoil)
        GetParam().spoil(*this);
    RefusePiece calls(Piece(2), GetParam().refusal.value_or(0));
    std::optional<files::NativeFiles::Override> use;
    if (GetParam().refusal)
        use.emplace(calls);
    if (const auto error = FileErrorOf([&] { Unite(Piece(0)); })) {
        EXPECT_EQ(error->m_strFileName.str(), Piece(2));
    }
    use.reset();
    holder.Close();
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_FALSE(host.progressUp);
    EXPECT_EQ(ReadFile(Base()), Bytes("the user's own file"));
    EXPECT_EQ(dir.Names().size(), 5u) << "nothing new is left";
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, UniteUnopenedPiece,
    testing::Values(
        // Open in another CFile (locked, or without sharing on Windows) for longer than a piece in
        // use is tried again.
        UnopenedPiece{"HeldByAnotherOpen",
                      [](UniteTest& t) { ASSERT_TRUE(t.holder.Open(t.Piece(2).c_str(), CFile::modeRead)); }, {}},
        UnopenedPiece{"AFolder", [](UniteTest& t) { fs::remove(t.Piece(2)); fs::create_directory(t.Piece(2)); }, {}},
        UnopenedPiece{"AccessRefused", nullptr, kAccessDenied},
        UnopenedPiece{"AnInputOutputError", nullptr, kIoError}),
    [](const testing::TestParamInfo<UnopenedPiece>& info) { return std::string(info.param.name); });

// A piece that another program has in use for a moment is tried again, and the run goes on.
TEST_F(UniteTest, APieceHeldForAMomentIsTriedAgain)
{
    const std::vector<char> joined = MakeSet({100000, 100000, 100});
    RefusePiece calls(Piece(1), kSharingViolation, 3);
    files::NativeFiles::Override use(calls);
    Unite(Piece(0));
    ExpectDone(3);
    EXPECT_EQ(calls.refused, 3);
    EXPECT_EQ(ReadFile(Base()), joined);
}

// A united file that another program has in use for a moment is tried again as a piece is, and
// then replaced; one locked for longer than that is a file error of its own, and keeps its bytes.
TEST_F(UniteTest, AUnitedFileHeldForAMomentIsTriedAgain)
{
    const std::vector<char> joined = MakeSet({100000, 100});
    WriteFile(Base(), std::string("older"));
    {
        RefuseWriting calls("file.bin", 3);
        files::NativeFiles::Override use(calls);
        Unite(Piece(1));
        ExpectDone(2);
        EXPECT_EQ(calls.refused, 3);
    }
    EXPECT_EQ(ReadFile(Base()), joined);

    WriteFile(Base(), std::string("older"));
    RecordingHost again;
    again.path = Piece(1);
    RefuseWriting calls("file.bin", 1000);
    files::NativeFiles::Override use(calls);
    const std::optional<CFileException> error = FileErrorOf([&] { UniteFiles(again); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->m_strFileName.str(), Base());
    EXPECT_TRUE(error->IsInUse());
    // Tried every 50 ms for 2 s, and no longer.
    EXPECT_GE(calls.refused, 20);
    EXPECT_LE(calls.refused, 60);
    EXPECT_EQ(ReadFile(Base()), Bytes("older"));
}

// Fails the Nth write into any file.
class FailNthWrite : public files::NativeFiles {
public:
    explicit FailNthWrite(int nth) : m_nth(nth) {}
    files::OsError WriteSome(files::FileHandle handle, const void* buffer, std::size_t count, std::size_t& done) override
    {
        if (++m_writes == m_nth)
#ifdef _WIN32
            return 112;  // ERROR_DISK_FULL
#else
            return ENOSPC;
#endif
        return NativeFiles::WriteSome(handle, buffer, count, done);
    }

private:
    int m_nth;
    int m_writes = 0;
};

// A run that fails part way (here a full disk) leaves the file that was there exactly as it was,
// and nothing else; a run that succeeds replaces it whole, and leaves nothing beside it.
TEST_F(UniteTest, AnExistingFileIsReplacedOnlyByAWholeOne)
{
    const std::vector<char> joined = MakeSet({100000, 100000, 100});
    const std::vector<char> old = PatternBytes(250000, 42);
    WriteFile(Base(), old);
    {
        FailNthWrite calls(3);
        files::NativeFiles::Override use(calls);
        EXPECT_THROW(Unite(Piece(1)), CFileException);
    }
    EXPECT_EQ(ReadFile(Base()), old);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"file.bin", "file.bin.0000", "file.bin.0001", "file.bin.0002"}));

    host = RecordingHost();
    Unite(Piece(1));
    ExpectDone(3);
    EXPECT_EQ(ReadFile(Base()), joined);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"file.bin", "file.bin.0000", "file.bin.0001", "file.bin.0002"}));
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
// window is closed by the time the error arrives, and the folder and the pieces are unchanged.
TEST_F(UniteTest, AUnitedFileThatCannotBeCreatedRaisesAtTheFirstWrite)
{
    const std::vector<char> joined = MakeSet({100000, 100});
    fs::create_directory(Base());
    if (const auto error = FileErrorOf([&] { Unite(Piece(0)); })) {
        EXPECT_FALSE(host.progressUp);
        EXPECT_EQ(host.progressWindows, 1);
        EXPECT_EQ(error->m_strFileName.str(), Base());
    }
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_TRUE(fs::is_directory(Base()));
    EXPECT_EQ(fs::file_size(Piece(0)), 100000u);
}

}  // namespace
