// Names and files that would make a run lose or leak data, on every platform: a united file that
// is also a piece, the wait until the data is on the disk (syncfs; Windows: FlushFileBuffers)
// before the done box, and a united file that could not be created.
// What is POSIX's by nature is in SafeWritePosixTest.cpp.

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/Files.h"
#include "../support/RecordingHost.h"
#include "../support/TempDir.h"
#include "files/CFile.h"
#include "files/NativeFiles.h"
#include "SafeWrite.h"
#include "Separate.h"
#include "Unite.h"

namespace {

namespace fs = std::filesystem;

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

    const std::optional<CFileException> error = Unite(Piece(base, 0));
    ExpectReportedFor(error, host, base);
    if (error) {
        EXPECT_EQ(error->GetErrorMessage().str(), "Could not open \"" + base + "\": it is one of the pieces.");
    }
    for (long long i = 0; i < 3; ++i)
        EXPECT_EQ(ReadFile(Piece(base, i)), before[static_cast<std::size_t>(i)]) << "piece " << i;
}

INSTANTIATE_TEST_SUITE_P(Links, UnitedIsAPiece, testing::ValuesIn(kSameFileCases),
                         [](const testing::TestParamInfo<SameFileCase>& info) { return std::string(info.param.name); });

// ---- A file that exists and may not be written ----------------------------------------------

// Refuses every open for writing of a file that exists, as Linux does with fs.protected_regular
// on for a file that another user planted in a sticky, world-writable folder.
class RefuseExistingForWriting : public files::NativeFiles {
public:
    files::OsError OpenForWriting(files::FileHandle, const char*, files::FileHandle&) override
    {
#ifdef _WIN32
        return 5;  // ERROR_ACCESS_DENIED
#else
        return EACCES;
#endif
    }
};

// A piece or a united file that exists and that the system refuses to let the program write is a
// file error naming it, and keeps its bytes: neither separate nor unite goes around the refusal.
TEST_F(SafeWrite, AnExistingFileThatMayNotBeWrittenIsReportedAndKeepsItsBytes)
{
    const std::string source = dir / "diary.txt";
    WriteFile(source, PatternBytes(250000));
    WriteFile(Piece(source, 1), std::string("planted"));
    const std::string base = dir / "letter";
    MakeSet(base, {kPiece, 10});
    WriteFile(base, std::string("planted"));

    RefuseExistingForWriting calls;
    files::NativeFiles::Override use(calls);
    const std::optional<CFileException> separated = Separate(source);
    ExpectReportedFor(separated, host, Piece(source, 1));
    EXPECT_EQ(separated->m_cause, CFileException::accessDenied);
    EXPECT_EQ(ReadFile(Piece(source, 1)), Bytes("planted"));

    host = RecordingHost();
    const std::optional<CFileException> united = Unite(Piece(base, 0));
    ExpectReportedFor(united, host, base);
    EXPECT_EQ(united->m_cause, CFileException::accessDenied);
    EXPECT_EQ(ReadFile(base), Bytes("planted"));
}

// ---- 6. The done box means the data is on the disk ------------------------------------------

#ifdef _WIN32
constexpr files::OsError kDiskFailed = 23;  // ERROR_CRC
#else
constexpr files::OsError kDiskFailed = EIO;
#endif

// Records, per file, the calls that write it, start its write-back, flush, close and rename it,
// and the waits for the disk; FAIL names the call to fail and FAIL_NUMBER which of them
// (counted from 1), failing with FAIL_ERROR.
class FlushRecorder : public files::NativeFiles {
public:
    std::vector<std::string> events;
    std::string fail;
    int failNumber = 1;
    files::OsError failError = 0;

    files::OsError CreateUnnamed(files::FileHandle folder, files::FileHandle like,
                                  files::FileHandle& handle) override
    {
        const files::OsError error = NativeFiles::CreateUnnamed(folder, like, handle);
        if (error == 0)
            events.push_back("open " + std::to_string(handle));
        return error;
    }
    files::OsError CreateTemporary(files::FileHandle folder, const char* name, files::FileHandle like,
                                    files::FileHandle& handle) override
    {
        const files::OsError error = NativeFiles::CreateTemporary(folder, name, like, handle);
        if (error == 0)
            events.push_back("open " + std::to_string(handle));
        return error;
    }
    files::OsError OpenForWriting(files::FileHandle folder, const char* name, files::FileHandle& handle) override
    {
        const files::OsError error = NativeFiles::OpenForWriting(folder, name, handle);
        if (error == 0)
            events.push_back("open " + std::to_string(handle));
        return error;
    }
    files::OsError FinishWriting(files::FileHandle handle) override
    {
        return Record("finish writing", handle, [&] { return NativeFiles::FinishWriting(handle); });
    }
    files::OsError WaitForDisk(files::FileHandle folder, const char* name) override
    {
        return Record("wait", -1, [&] { return NativeFiles::WaitForDisk(folder, name); });
    }
    files::OsError Commit(files::FileHandle folder, files::FileHandle file, const char* temporary,
                           const char* name, files::FileHandle replaced, CString& keptAs) override
    {
        return Record("commit", file, [&] { return NativeFiles::Commit(folder, file, temporary, name, replaced, keptAs); });
    }
    files::OsError Close(files::FileHandle handle) override
    {
        events.push_back("close " + std::to_string(handle));
        return NativeFiles::Close(handle);
    }

private:
    template <typename Call>
    files::OsError Record(const std::string& call, files::FileHandle handle, Call real)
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

// Every written file starts the write-back of what is left once it is complete (Windows: flushes
// it), and takes its name only when all files are complete. Before the name that makes the whole
// visible (piece 0000, the united file) is given, one syncfs waits until everything written is on
// the disk; a last syncfs makes that one folder entry durable before the done box.
TEST_F(SafeWrite, TheDoneBoxComesAfterOneWaitForEverythingWritten)
{
    const std::string source = dir / "src";
    WriteFile(source, PatternBytes(250000));
    FlushRecorder calls;
    host.onBox = [&] { calls.events.push_back("box"); };
    {
        files::NativeFiles::Override use(calls);
        ASSERT_FALSE(Separate(source));
    }
    EXPECT_EQ(Kinds(calls.events, {"finish writing", "commit", "wait", "box"}),
              (std::vector<std::string>{"finish writing", "finish writing", "finish writing", "commit", "commit",
                                        "wait", "commit", "wait", "box"}));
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
        files::NativeFiles::Override use(uniting);
        UniteFiles(unite);
    }
    const std::vector<std::string> tail = Kinds(uniting.events, {"finish writing", "commit", "wait", "box"});
    EXPECT_EQ(tail, (std::vector<std::string>{"finish writing", "wait", "commit", "wait", "box"}));
    EXPECT_EQ(ReadFile(source).size(), 250000u);
}

// A write-back error shows at the start of a write-back or at a wait: each is reported as a failed
// write (the wait of the last file written there), with no done box, and an older united file
// stays as it was when the error came before the new one took its name.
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
                         Case{false, "finish writing", 1, "", true}, Case{false, "wait", 1, "", true},
                         Case{false, "commit", 1, "", true}, Case{false, "wait", 2, "", false}}) {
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
        run.sizeChoice = SizeChoice::custom;
        run.customText = std::to_string(kPiece);
        std::optional<CFileException> error;
        {
            files::NativeFiles::Override use(calls);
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
    EXPECT_EQ(error->m_cause, CFileException::isFolder);
    EXPECT_TRUE(fs::is_directory(base));
}

// ---- Pieces that are one file ------------------------------------------------------------------

// A piece name planted as another name (a hard link) of an older piece 0000, which the run keeps
// open and locked until the new set is whole, can never make one piece overwrite another: every
// piece is a new file, and each name gets its own. Windows shares no file that is open without
// sharing, not even with the program that has it open: there the name is refused before anything is
// written, and everything keeps its bytes.
TEST_F(SafeWrite, APieceNameThatIsAnotherOlderPieceIsReplacedByItsOwnPiece)
{
    const std::string source = dir / "src";
    const std::vector<char> bytes = PatternBytes(250000);
    WriteFile(source, bytes);
    WriteFile(Piece(source, 0), std::string("planted"));
    fs::create_hard_link(Piece(source, 0), Piece(source, 2));

#ifdef _WIN32
    ExpectReportedFor(Separate(source), host, Piece(source, 2));
    EXPECT_EQ(ReadFile(Piece(source, 0)), Bytes("planted"));
    EXPECT_EQ(ReadFile(Piece(source, 2)), Bytes("planted"));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"src", "src.0000", "src.0002"}));
#else
    ASSERT_FALSE(Separate(source));
    EXPECT_EQ(ReadFile(Piece(source, 0)), std::vector<char>(bytes.begin(), bytes.begin() + kPiece));
    EXPECT_EQ(ReadFile(Piece(source, 2)), std::vector<char>(bytes.begin() + 2 * kPiece, bytes.end()));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"src", "src.0000", "src.0001", "src.0002"}));
#endif
}

}  // namespace
