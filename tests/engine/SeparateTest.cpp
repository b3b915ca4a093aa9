#ifndef _WIN32
#include <unistd.h>
#endif

#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../support/Descriptors.h"
#include "../support/FileErrors.h"
#include "../support/Files.h"
#include "../support/FolderContents.h"
#include "../support/OsErrors.h"
#include "../support/RecordingHost.h"
#include "../support/TempDir.h"
#include "files/CFile.h"
#include "files/NativeFiles.h"
#include "Messages.h"
#include "Separate.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> Listing(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

class SeparateTest : public testing::Test {
protected:
    TempDir dir;
    RecordingHost host;

    std::string Source(std::size_t length)
    {
        const std::string path = dir / "source.bin";
        WriteFile(path, PatternBytes(length));
        host.path = path;
        return path;
    }
    void UseCustom(const std::string& text)
    {
        host.sizeChoice = SizeChoice::custom;
        host.customText = text;
    }
};

struct RoundTrip {
    const char* name;
    SizeChoice choice;
    const char* custom;
    std::size_t pieceSize;
    std::size_t length;
};

class SeparateRoundTrip : public SeparateTest, public testing::WithParamInterface<RoundTrip> {};

// Each piece holds its slice of the source; together they are the source; the last one holds the
// rest, empty for an exact multiple; the done box counts them all.
TEST_P(SeparateRoundTrip, PiecesAreTheSourceSliced)
{
    const RoundTrip& c = GetParam();
    const std::string source = Source(c.length);
    host.sizeChoice = c.choice;
    host.customText = c.custom;
    const int descriptors = OpenDescriptorCount();

    SeparateFile(host);

    const std::size_t pieces = c.length / c.pieceSize + 1;
    ASSERT_EQ(host.Boxes(), (std::vector<std::string>{Box(std::to_string(pieces) + " Files Created Successfully !",
                                                          "Separation Sucessfull !", kDoneBox)}));
    EXPECT_TRUE(host.boxes[0].progressUp);
    EXPECT_FALSE(host.progressUp);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);

    const std::vector<char> original = ReadFile(source);
    EXPECT_EQ(original, PatternBytes(c.length)) << "the source must stay unchanged";
    std::vector<char> joined;
    for (std::size_t i = 0; i < pieces; ++i) {
        const std::vector<char> piece = ReadFile(FormatPieceName(CString(source), i).str());
        const std::size_t expected = i + 1 < pieces ? c.pieceSize : c.length % c.pieceSize;
        ASSERT_EQ(piece.size(), expected) << "piece " << i;
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(joined, original);
    EXPECT_EQ(Listing(dir.path()).size(), pieces + 1) << "no piece beyond the count";
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SeparateRoundTrip,
    testing::Values(RoundTrip{"720K", SizeChoice::floppy720K, "", 730112, 2 * 730112 + 4321},
                    RoundTrip{"1200K", SizeChoice::floppy1200K, "", 1213952, 3000000},
                    RoundTrip{"1440K", SizeChoice::floppy1440K, "", 1457664, 3000000},
                    RoundTrip{"1440KExact", SizeChoice::floppy1440K, "", 1457664, 1457664},
                    RoundTrip{"1440KOneMore", SizeChoice::floppy1440K, "", 1457664, 1457665},
                    RoundTrip{"Zip", SizeChoice::zip100M, "", 100000000, 100000000 + 77777},
                    RoundTrip{"CustomMultipleOfBlock", SizeChoice::custom, "100000", 100000, 250000},
                    RoundTrip{"CustomThreeSizes", SizeChoice::custom, "150000", 150000, 450000},
                    RoundTrip{"CustomOdd", SizeChoice::custom, "123457", 123457, 1000003},
                    RoundTrip{"CustomLeadingZero", SizeChoice::custom, "0100001", 100001, 300000}),
    [](const testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

// The bar climbs in whole blocks of the piece size and stops short of 100; the last piece moves
// just as a full one, though the reads past the end return nothing.
TEST_F(SeparateTest, TheBarClimbsPerPieceAndStartsAgainAtZero)
{
    struct Preset {
        SizeChoice choice;
        UINT size;
        std::size_t blocks;
        int last;
    };
    for (const Preset preset : {Preset{SizeChoice::floppy720K, 730112, 14, 95}, Preset{SizeChoice::floppy1200K, 1213952, 24, 98},
                                Preset{SizeChoice::floppy1440K, 1457664, 29, 99}, Preset{SizeChoice::zip100M, 100000000, 1999, 99}}) {
        RecordingHost run;
        const std::string source = dir / "sparse";
        fs::remove(source);
        WriteFile(source, std::string());
        fs::resize_file(source, preset.size + 1);
        run.path = source;
        run.sizeChoice = preset.choice;

        SeparateFile(run);

        EXPECT_EQ(run.Statuses(), (std::vector<std::string>{"Creating File:  1", "Creating File:  2"}));
        for (const std::vector<int>& bar : run.BarsPerPiece()) {
            ASSERT_EQ(bar.size(), preset.blocks) << preset.size;
            for (std::size_t k = 1; k <= bar.size(); ++k)
                EXPECT_EQ(bar[k - 1], static_cast<int>(100.0 * 50000.0 * k / preset.size)) << k;
            EXPECT_EQ(bar.back(), preset.last);
        }
        // Each piece starts from an empty bar, before its status text.
        const auto first = std::find(run.events.begin(), run.events.end(), "status Creating File:  1");
        ASSERT_NE(first, run.events.begin());
        EXPECT_EQ(*(first - 1), "percent 0");
        for (int i = 0; i < 2; ++i)
            fs::remove(FormatPieceName(CString(source), i).str());
    }
}

TEST_F(SeparateTest, ShowsTheWindowOnlyAfterTheChecksAndTheBoxBeforeItGoes)
{
    Source(250000);
    UseCustom("100000");
    host.onBox = [&] {
        // Every file is closed while the done box is up: each opens again.
        for (int i = 0; i < 3; ++i) {
            CFile piece;
            EXPECT_TRUE(piece.Open(FormatPieceName(CString(host.path), i), CFile::modeRead)) << i;
        }
        CFile source;
        EXPECT_TRUE(source.Open(host.path.c_str(), CFile::modeRead));
    };
    SeparateFile(host);
    EXPECT_EQ(host.Statuses(), (std::vector<std::string>{"Creating File:  1", "Creating File:  2",
                                                         "Creating File:  3"}));
    const std::vector<std::string> head(host.events.begin(), host.events.begin() + 4);
    EXPECT_EQ(head, (std::vector<std::string>{"path", "size choice", "custom size", "progress up"}));
    EXPECT_EQ(host.events.back(), "progress down");
    EXPECT_EQ(host.events[host.events.size() - 2], "box 3 Files Created Successfully !");
    EXPECT_EQ(host.progressWindows, 1);
}

struct InputError {
    const char* name;
    std::ptrdiff_t length;  // -1: no source file at all
    SizeChoice choice;
    const char* custom;
    const char* text;
    const char* caption;
    UINT kind;
};

class SeparateInputErrors : public SeparateTest, public testing::WithParamInterface<InputError> {};

// An input error ends the run with one box, before any window is shown or any file created.
TEST_P(SeparateInputErrors, EndWithOneBoxAndLeaveNothing)
{
    const InputError& c = GetParam();
    if (c.length >= 0)
        Source(static_cast<std::size_t>(c.length));
    else
        host.path = dir / "missing.bin";
    host.sizeChoice = c.choice;
    host.customText = c.custom;
    const std::set<std::string> before = Listing(dir.path());

    SeparateFile(host);

    EXPECT_EQ(host.Boxes(), (std::vector<std::string>{Box(c.text, c.caption, c.kind)}));
    EXPECT_EQ(host.progressWindows, 0);
    EXPECT_EQ(Listing(dir.path()), before);
}

constexpr UINT kStop = kErrorBox;
constexpr const char* kNotFound = "File Not Found.  Please Select Another.";
constexpr const char* kInvalid = "Invalid Characters Entered For Custom Size.";
constexpr const char* kRange = "Size Out of Range.  Must between 100000 and 999999999.";
constexpr const char* kShort = "File Size is Less than Disk Size.  There is no need to Separate file.";

INSTANTIATE_TEST_SUITE_P(
    Cases, SeparateInputErrors,
    testing::Values(
        InputError{"Missing", -1, SizeChoice::floppy1440K, "", kNotFound, "Error", kStop},
        // The source is opened before any size is examined.
        InputError{"MissingWithBadCustom", -1, SizeChoice::custom, "12a456", kNotFound, "Error", kStop},
        InputError{"InvalidCustom", 5000000, SizeChoice::custom, "12a456", kInvalid, "Error", kStop},
        InputError{"BlankInCustom", 5000000, SizeChoice::custom, " 123456", kInvalid, "Error", kStop},
        InputError{"ShortCustom", 5000000, SizeChoice::custom, "12345", kRange, "Error", kStop},
        InputError{"EmptyCustom", 5000000, SizeChoice::custom, "", kRange, "Error", kStop},
        InputError{"SmallCustom", 5000000, SizeChoice::custom, "099999", kRange, "Error", kStop},
        // The size checks come before the length check.
        InputError{"InvalidCustomShortSource", 10, SizeChoice::custom, "12a456", kInvalid, "Error", kStop},
        InputError{"ShorterThanPiece", 1457663, SizeChoice::floppy1440K, "", kShort, "Parvolo Version 4.0", kPlainBox},
        InputError{"ShorterThanCustom", 99999, SizeChoice::custom, "100000", kShort, "Parvolo Version 4.0", kPlainBox},
        InputError{"Empty720K", 0, SizeChoice::floppy720K, "", kShort, "Parvolo Version 4.0", kPlainBox},
        InputError{"Empty1200K", 0, SizeChoice::floppy1200K, "", kShort, "Parvolo Version 4.0", kPlainBox},
        InputError{"Empty1440K", 0, SizeChoice::floppy1440K, "", kShort, "Parvolo Version 4.0", kPlainBox},
        InputError{"EmptyZip", 0, SizeChoice::zip100M, "", kShort, "Parvolo Version 4.0", kPlainBox},
        InputError{"EmptyCustom100000", 0, SizeChoice::custom, "100000", kShort, "Parvolo Version 4.0", kPlainBox},
        InputError{"NoChoice", 5000000, SizeChoice::none, "", kRange, "Error", kStop}),
    [](const testing::TestParamInfo<InputError>& info) { return std::string(info.param.name); });

TEST_F(SeparateTest, ASourceHeldByAnotherOpenIsNotFound)
{
    Source(300000);
    CFile holder;
    ASSERT_TRUE(holder.Open(host.path.c_str(), CFile::modeRead));
    SeparateFile(host);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, kNotFound);
}

TEST_F(SeparateTest, AnExistingLongerPieceIsCutToTheNewLength)
{
    Source(250000);
    UseCustom("100000");
    WriteFile(dir / "source.bin.0002", PatternBytes(900000, 7));
    SeparateFile(host);
    EXPECT_EQ(fs::file_size(dir / "source.bin.0002"), 50000u);
}

// A piece whose name is taken by a folder: the first write of data into it raises, the window is
// closed by the time the error arrives, and the pieces before it stay.
// A folder under the name of a piece, the empty last piece of an exact multiple included, can be
// neither replaced nor removed: the run is refused before anything is written, naming it.
TEST_F(SeparateTest, APieceNameThatCannotBeReplacedIsRefusedBeforeAnythingIsWritten)
{
    for (const std::size_t length : {250000u, 200000u}) {
        for (const char* const piece : {"source.bin.0001", "source.bin.0002"}) {
            RecordingHost run;
            run.path = Source(length);
            run.sizeChoice = SizeChoice::custom;
            run.customText = "100000";
            fs::create_directory(dir / piece);
            const int descriptors = OpenDescriptorCount();
            if (const auto error = FileErrorOf([&] { SeparateFile(run); })) {
                EXPECT_EQ(error->m_strFileName.str(), dir / piece);
                EXPECT_NE(error->GetErrorMessage().str().find(piece), std::string::npos);
            }
            EXPECT_EQ(OpenDescriptorCount(), descriptors);
            EXPECT_TRUE(run.boxes.empty());
            EXPECT_FALSE(run.progressUp);
            EXPECT_TRUE(run.Statuses().empty()) << "something was written";
            EXPECT_EQ(dir.Names(), (std::vector<std::string>{"source.bin", piece}));
            fs::remove(dir / piece);
        }
    }
}

// NOTE: POSIX only: on Windows the source is locked without sharing, so no other program can change
// it during the run.
#ifndef _WIN32
// Changes the source under a run: at the NTH read of it, SOURCE is cut to LENGTH bytes or grown
// by as many.
// An older piece 0000 that another program has in use for a moment is tried again, as a piece of a
// unite is, and then replaced by the new set.
TEST_F(SeparateTest, AnOlderPieceZeroHeldForAMomentIsTriedAgain)
{
    const std::string source = Source(250000);
    UseCustom("100000");
    const std::string first = FormatPieceName(CString(source), 0).str();
    WriteFile(first, std::string("older piece"));
    RefuseWriting calls("source.bin.0000", 3);
    files::NativeFiles::Override use(calls);

    SeparateFile(host);

    EXPECT_EQ(host.Boxes(), (std::vector<std::string>{Box("3 Files Created Successfully !", "Separation Sucessfull !",
                                                          kDoneBox)}));
    EXPECT_EQ(calls.refused, 3);
    const std::vector<char> bytes = PatternBytes(250000);
    EXPECT_EQ(ReadFile(first), std::vector<char>(bytes.begin(), bytes.begin() + 100000));
}

class ChangeAtRead : public files::NativeFiles {
public:
    ChangeAtRead(std::string source, int nth, std::uintmax_t length) : m_source(std::move(source)), m_nth(nth), m_length(length) {}
    files::OsError ReadSome(files::FileHandle handle, void* buffer, std::size_t count, std::size_t& done) override
    {
        files::FileFacts facts;
        NativeFiles::Describe(handle, facts);
        files::FileFacts source;
        NativeFiles::Stat(files::kNoFile, m_source.c_str(), true, source);
        if (facts.identity == source.identity && ++m_reads == m_nth)
            fs::resize_file(m_source, m_length);
        return NativeFiles::ReadSome(handle, buffer, count, done);
    }

private:
    std::string m_source;
    int m_nth;
    std::uintmax_t m_length;
    int m_reads = 0;
};

// A source that changes while it is cut gives no set: a read that ends before the length measured
// at the start, or data after the last piece, is a file error of the source.
TEST_F(SeparateTest, ASourceThatChangesUnderTheRunIsAFileError)
{
    struct Case {
        const char* what;
        int nth;
        std::uintmax_t length;
        int cause;
    };
    for (const Case c : {Case{"shrunk", 3, 160000, CFileException::endOfFile},
                         Case{"grown", 3, 300000, CFileException::fileChanged}}) {
        TempDir folder;
        RecordingHost run;
        run.path = folder / "source.bin";
        WriteFile(run.path, PatternBytes(250000));
        run.sizeChoice = SizeChoice::custom;
        run.customText = "100000";
        ChangeAtRead calls(run.path, c.nth, c.length);
        files::NativeFiles::Override use(calls);
        try {
            SeparateFile(run);
            ADD_FAILURE() << c.what << ": expected a file error";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_strFileName.str(), run.path) << c.what;
            EXPECT_EQ(e.m_cause, c.cause) << c.what;
            EXPECT_NE(e.GetErrorMessage().str().find("source.bin"), std::string::npos);
        }
        EXPECT_TRUE(run.boxes.empty()) << c.what;
    }
}

#endif  // !_WIN32

// An older piece is replaced, never written: a piece name that is another name of some other file
// (a hard link) gets the new piece, and the other file keeps its bytes.
TEST_F(SeparateTest, AnOlderPieceThatIsAHardLinkOfAnotherFileLeavesThatFileAlone)
{
    const std::string source = Source(250000);
    const std::string other = dir / "other";
    WriteFile(other, PatternBytes(1000, 77));
    fs::create_hard_link(other, source + ".0001");
    UseCustom("100000");
    SeparateFile(host);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(ReadFile(other), PatternBytes(1000, 77));
    const std::vector<char> bytes = ReadFile(source);
    EXPECT_EQ(ReadFile(source + ".0001"), std::vector<char>(bytes.begin() + 100000, bytes.begin() + 200000));
}

// Fails the commit of the new piece 0000 with a hardware error, and then the move of the older
// piece 0001 back to its name as another program's lock would.
class PieceZeroAndItsWayBackFail : public files::NativeFiles {
public:
    files::OsError Commit(files::FileHandle folder, files::FileHandle file, const char* temporary, const char* name,
                          files::FileHandle replaced, CString& keptAs) override
    {
        if (std::string_view(name).ends_with(".0000"))
            return kSweepErrors[1];
        return NativeFiles::Commit(folder, file, temporary, name, replaced, keptAs);
    }
    files::OsError MoveBack(files::FileHandle folder, const char* kept, const char* name) override
    {
        if (std::string_view(name).ends_with(".0001"))
            return kHeldError;
        return NativeFiles::MoveBack(folder, kept, name);
    }
};

// A separate over an older set that fails in its naming step puts the older set back; where one
// older piece cannot go back, the error names it and where its bytes are, nothing more is put
// back (no older piece 0000 beside new pieces), and nothing is removed: the older pieces that
// stay aside are no temporaries any more, which the next run would take away.
TEST_F(SeparateTest, AnOlderPieceThatCannotBePutBackIsNamedAndNothingIsRemoved)
{
    const std::string source = Source(250000);
    std::vector<std::vector<char>> older;
    for (long long i = 0; i < 5; ++i) {
        older.push_back(PatternBytes(100000, static_cast<std::uint32_t>(i + 40)));
        WriteFile(FormatPieceName(CString(source.c_str()), i).str(), older.back());
    }
    UseCustom("100000");
    PieceZeroAndItsWayBackFail calls;
    std::optional<CFileException> error;
    {
        files::NativeFiles::Override use(calls);
        try {
            SeparateFile(host);
        } catch (const CFileException& e) {
            error = e;
        }
    }
    ASSERT_TRUE(error);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(error->m_cause, CFileException::notPutBack);
    EXPECT_EQ(error->m_strFileName.str(), source + ".0001");
    const std::string message = error->GetErrorMessage().str();
    EXPECT_NE(message.find(source + ".0001"), std::string::npos) << message;

    FolderFiles files = Snapshot(dir.path());
    ASSERT_FALSE(error->m_strKeptAs.IsEmpty());
    const std::string keptAs = fs::path(error->m_strKeptAs.str()).filename().string();
    EXPECT_NE(message.find(keptAs), std::string::npos) << message;
    EXPECT_EQ(files[keptAs], older[1]);
    EXPECT_FALSE(files.count("source.bin.0000"));
    EXPECT_FALSE(files.count("source.bin.0001"));
    for (long long i = 2; i < 5; ++i)
        EXPECT_EQ(files[FormatPieceName("source.bin", i).str()], older[static_cast<std::size_t>(i)]) << i;
    // Older piece 0000 stays aside too, under a name of the same kind.
    std::vector<std::string> aside;
    for (const auto& [name, bytes] : files) {
        if (name.rfind(".parvolo-", 0) == 0)
            aside.push_back(name);
    }
    ASSERT_EQ(aside.size(), 2u);
    EXPECT_TRUE(files[aside[0]] == older[0] || files[aside[1]] == older[0]);

    // The next run makes the new set and leaves the older bytes where the error said they are.
    SeparateFile(host);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].kind, kDoneBox);
    files = Snapshot(dir.path());
    EXPECT_EQ(files[keptAs], older[1]);
    EXPECT_EQ(files.count(aside[0]) + files.count(aside[1]), 2u);
}

// Lets no more than LIMIT new files be open at once, as a process's limit of open files would.
class FewOpenFiles : public files::NativeFiles {
public:
    explicit FewOpenFiles(int limit) : m_limit(limit) {}
    int mostOpen = 0;
    files::OsError CreateUnnamed(files::FileHandle folder, files::FileHandle like, files::FileHandle& handle) override
    {
        const files::OsError error = NativeFiles::CreateUnnamed(folder, like, handle);
        return Count(error, handle);
    }
    files::OsError CreateTemporary(files::FileHandle folder, const char* name, files::FileHandle like,
                                    files::FileHandle& handle) override
    {
        const files::OsError error = NativeFiles::CreateTemporary(folder, name, like, handle);
        return Count(error, handle);
    }
    files::OsError Close(files::FileHandle handle) override
    {
        m_open.erase(handle);
        return NativeFiles::Close(handle);
    }

private:
    files::OsError Count(files::OsError error, files::FileHandle handle)
    {
        if (error != 0)
            return error;
        if (static_cast<int>(m_open.size()) >= m_limit) {
            NativeFiles::Close(handle);
            return kTooManyOpenFiles;
        }
        m_open.insert(handle);
        mostOpen = std::max(mostOpen, static_cast<int>(m_open.size()));
        return 0;
    }
    int m_limit;
    std::set<files::FileHandle> m_open;
};

// A set is kept without its names until it is whole, which holds every piece open; where the
// process may not keep that many, the pieces finished wait closed under temporary names, and the
// set is the same.
TEST_F(SeparateTest, ASetLargerThanTheOpenFilesAllowWaitsClosedAndIsTheSame)
{
    const std::string source = Source(12 * 100000 + 5);
    UseCustom("100000");
    FewOpenFiles calls(4);
    {
        files::NativeFiles::Override use(calls);
        SeparateFile(host);
    }
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "13 Files Created Successfully !");
    EXPECT_EQ(calls.mostOpen, 4);
    const std::vector<char> bytes = ReadFile(source);
    std::vector<char> joined;
    for (long long i = 0; i < 13; ++i) {
        const std::vector<char> piece = ReadFile(source + FormatPieceName("", i).str());
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(joined, bytes);
}

// FewOpenFiles, where another program makes a file under the name TAKEN just before the new piece
// of that name would take it.
class AnotherProgramTakesTheName : public FewOpenFiles {
public:
    AnotherProgramTakesTheName(int limit, std::string taken) : FewOpenFiles(limit), m_taken(std::move(taken)) {}
    files::OsError Commit(files::FileHandle folder, files::FileHandle file, const char* temporary, const char* name,
                          files::FileHandle replaced, CString& keptAs) override
    {
        TakeIfNamed(name);
        return FewOpenFiles::Commit(folder, file, temporary, name, replaced, keptAs);
    }
    files::OsError MoveBack(files::FileHandle folder, const char* kept, const char* name) override
    {
        TakeIfNamed(name);
        return FewOpenFiles::MoveBack(folder, kept, name);
    }

private:
    void TakeIfNamed(const char* name)
    {
        if (m_taken.ends_with(name))
            WriteFile(m_taken, PatternBytes(10, 3));
    }
    std::string m_taken;
};

// A free name of the new set that another program takes while the run writes is never replaced:
// the run is a file error naming it, the older set stays whole, and the other program's file too,
// whether the finished pieces stay open or wait closed.
TEST_F(SeparateTest, AFreeNameTakenMeanwhileLeavesTheOlderSetAndTheOtherFile)
{
    for (const int limit : {100, 2}) {
        TempDir folder;
        const std::string source = folder / "source.bin";
        WriteFile(source, PatternBytes(250000));
        host = RecordingHost();
        host.path = source;
        UseCustom("100000");
        // An older set of one piece: piece 0001 takes a free name, the first that waits closed.
        WriteFile(FormatPieceName(CString(source.c_str()), 0).str(), PatternBytes(100000, 40));
        const FolderFiles before = Snapshot(folder.path());
        AnotherProgramTakesTheName calls(limit, source + ".0001");
        std::optional<CFileException> error;
        {
            files::NativeFiles::Override use(calls);
            try {
                SeparateFile(host);
            } catch (const CFileException& e) {
                error = e;
            }
        }
        ASSERT_TRUE(error) << limit;
        EXPECT_EQ(error->m_cause, CFileException::nameTaken) << error->GetErrorMessage().str();
        EXPECT_EQ(error->m_strFileName.str(), source + ".0001");
        FolderFiles expected = before;
        expected["source.bin.0001"] = PatternBytes(10, 3);
        EXPECT_EQ(Snapshot(folder.path()), expected) << limit;
    }
}

#ifndef _WIN32

// FewOpenFiles, and a request to stop (SIGTERM) at the write numbered AT.
class FewOpenFilesStoppedAtWrite : public FewOpenFiles {
public:
    FewOpenFilesStoppedAtWrite(int limit, long at) : FewOpenFiles(limit), m_at(at) {}
    files::OsError WriteSome(files::FileHandle handle, const void* buffer, std::size_t count,
                              std::size_t& done) override
    {
        if (++m_writes == m_at)
            ::raise(SIGTERM);
        return FewOpenFiles::WriteSome(handle, buffer, count, done);
    }

private:
    long m_at;
    long m_writes = 0;
};

// A stop request in a set larger than the open files allow, whose finished pieces wait closed
// under temporary names, ends the run as in any other: the older set under the names stays whole,
// and nothing of the run is left.
TEST_F(SeparateTest, AStopInASetLargerThanTheOpenFilesAllowLeavesTheOlderSetWhole)
{
    const std::string source = Source(12 * 100000 + 5);
    for (long long i = 0; i < 15; ++i)
        WriteFile(FormatPieceName(CString(source.c_str()), i).str(), PatternBytes(100000, static_cast<std::uint32_t>(i + 40)));
    const FolderFiles before = Snapshot(dir.path());
    UseCustom("100000");
    FewOpenFilesStoppedAtWrite calls(4, 20);
    bool stopped = false;
    {
        files::NativeFiles::Override use(calls);
        try {
            SeparateFile(host);
        } catch (const CStopException& e) {
            stopped = e.m_signal == SIGTERM;
        }
    }
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(Snapshot(dir.path()), before);
}

#endif  // !_WIN32

TEST_F(SeparateTest, ARelativePathNamesFilesInTheCurrentDirectory)
{
    WriteFile(dir / "data", PatternBytes(150000));
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    host.path = "data";
    UseCustom("100000");
    SeparateFile(host);
    fs::current_path(previous);
    EXPECT_EQ(fs::file_size(dir / "data.0000"), 100000u);
    EXPECT_EQ(fs::file_size(dir / "data.0001"), 50000u);
}

// A path is used exactly as typed: blanks, per cent signs and bytes that are not UTF-8 included.
TEST_F(SeparateTest, ThePathIsTakenAsItStands)
{
#ifdef _WIN32
    const std::string name = dir / "a b %s %d \xc3\xbf\xc3\xbe";  // Windows names are Unicode
#else
    const std::string name = dir / "a b %s %d \xff\xfe";
#endif
    WriteFile(name, PatternBytes(150000));
    host.path = name;
    UseCustom("100000");
    SeparateFile(host);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "2 Files Created Successfully !");
    EXPECT_EQ(fs::file_size(FsPath(name + ".0001")), 50000u);
}

}  // namespace
