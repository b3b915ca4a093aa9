// Makes each file-system call of a whole separate run and a whole unite run fail in turn, with
// each of a few errors, and checks what the user would be left with every time.

#include <chrono>
#include <random>
#include <thread>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "../support/Descriptors.h"
#include "../support/Files.h"
#include "../support/FolderContents.h"
#include "../support/OsErrors.h"
#include "../support/RecordingHost.h"
#include "../support/TempDir.h"
#include "files/CFile.h"
#include "files/NativeFiles.h"
#include "Separate.h"
#include "Unite.h"

namespace {

namespace fs = std::filesystem;

// The exit code of a Windows process that TerminateProcess ended in the kill campaign.
constexpr unsigned kKilledCode = 9;

// Lets every primitive call through but the one numbered FAIL_AT (counted from 1), which fails
// with ERROR; with FAIL_REMOVALS every removal after it fails too. A failing close still closes,
// as it does on Linux.
class FaultAtCall : public files::NativeFiles {
public:
    FaultAtCall(long failAt, files::OsError error, bool failRemovals = false, bool stop = false)
        : m_failAt(failAt), m_error(error), m_failRemovals(failRemovals), m_stop(stop)
    {
    }

    long calls = 0;
    std::string firedOn;  // which call failed, empty when none did

    files::OsError OpenFolder(const char* name, files::FileHandle& folder) override
    {
        return Fault("open folder", [&] { return NativeFiles::OpenFolder(name, folder); });
    }
    files::OsError Stat(files::FileHandle folder, const char* name, bool followLinks,
                         files::FileFacts& facts) override
    {
        return Fault("stat", [&] { return NativeFiles::Stat(folder, name, followLinks, facts); });
    }
    files::OsError OpenForReading(files::FileHandle folder, const char* name, bool followLinks,
                                   files::FileHandle& handle) override
    {
        return Fault("open for reading",
                     [&] { return NativeFiles::OpenForReading(folder, name, followLinks, handle); });
    }
    files::OsError CreateUnnamed(files::FileHandle folder, files::FileHandle like,
                                  files::FileHandle& handle) override
    {
        return Fault("create unnamed", [&] { return NativeFiles::CreateUnnamed(folder, like, handle); });
    }
    files::OsError CreateTemporary(files::FileHandle folder, const char* name, files::FileHandle like,
                                    files::FileHandle& handle) override
    {
        return Fault("create", [&] { return NativeFiles::CreateTemporary(folder, name, like, handle); });
    }
    files::OsError OpenForWriting(files::FileHandle folder, const char* name, files::FileHandle& handle) override
    {
        return Fault("open for writing", [&] { return NativeFiles::OpenForWriting(folder, name, handle); });
    }
    files::OsError Describe(files::FileHandle handle, files::FileFacts& facts) override
    {
        return Fault("describe", [&] { return NativeFiles::Describe(handle, facts); });
    }
    files::OsError Lock(files::FileHandle handle, bool exclusive) override
    {
        return Fault("lock", [&] { return NativeFiles::Lock(handle, exclusive); });
    }
    files::OsError GetLength(files::FileHandle handle, std::uint64_t& length) override
    {
        return Fault("length", [&] { return NativeFiles::GetLength(handle, length); });
    }
    files::OsError ReadSome(files::FileHandle handle, void* buffer, std::size_t count, std::size_t& done) override
    {
        return Fault("read", [&] { return NativeFiles::ReadSome(handle, buffer, count, done); });
    }
    files::OsError WriteSome(files::FileHandle handle, const void* buffer, std::size_t count,
                              std::size_t& done) override
    {
        return Fault("write", [&] { return NativeFiles::WriteSome(handle, buffer, count, done); });
    }
    files::OsError FinishWriting(files::FileHandle handle) override
    {
        return Fault("finish writing", [&] { return NativeFiles::FinishWriting(handle); });
    }
    files::OsError WaitForDisk(files::FileHandle folder, const char* name) override
    {
        return Fault("wait for disk", [&] { return NativeFiles::WaitForDisk(folder, name); });
    }
    files::OsError Close(files::FileHandle handle) override
    {
        const files::OsError result = NativeFiles::Close(handle);
        return Fault("close", [&] { return result; });
    }
    files::OsError Commit(files::FileHandle folder, files::FileHandle file, const char* temporary,
                           const char* name, files::FileHandle replaced, CString& keptAs) override
    {
        return Fault("commit", [&] { return NativeFiles::Commit(folder, file, temporary, name, replaced, keptAs); });
    }
    files::OsError ListNames(files::FileHandle folder, const char* prefix, std::vector<CString>& names) override
    {
        return Fault("list names", [&] { return NativeFiles::ListNames(folder, prefix, names); });
    }
    files::OsError TakeAccess(files::FileHandle file, files::FileHandle bitsFrom,
                               files::FileHandle replaced) override
    {
        return Fault("take access", [&] { return NativeFiles::TakeAccess(file, bitsFrom, replaced); });
    }
    files::OsError Remove(files::FileHandle folder, const char* name) override
    {
        if (m_failRemovals && calls >= m_failAt) {
            ++calls;
            removalFailed = true;
            return m_error;
        }
        return Fault("remove", [&] { return NativeFiles::Remove(folder, name); });
    }
    // With STOP, the call numbered FAIL_AT does its work and then a stop is requested, as a signal
    // would: the next file call of the framework takes it.
    int TakeStopRequest() override { return std::exchange(m_stopRequested, 0); }

    files::OsError RenameToFree(files::FileHandle folder, const char* from, const char* to) override
    {
        return Fault("rename to free", [&] { return NativeFiles::RenameToFree(folder, from, to); });
    }
    files::OsError ReadMark(files::FileHandle handle, Mark& mark) override
    {
        return Fault("read mark", [&] { return NativeFiles::ReadMark(handle, mark); });
    }
    files::OsError MoveAside(files::FileHandle folder, const char* name, files::FileHandle locked,
                              const char* kept) override
    {
        return Fault("move aside", [&] { return NativeFiles::MoveAside(folder, name, locked, kept); });
    }
    files::OsError MoveBack(files::FileHandle folder, const char* kept, const char* name) override
    {
        return Fault("move back", [&] { return NativeFiles::MoveBack(folder, kept, name); });
    }
    files::OsError KeepTemporary(files::FileHandle folder, files::FileHandle file, const char* temporary) override
    {
        return Fault("keep temporary", [&] { return NativeFiles::KeepTemporary(folder, file, temporary); });
    }

    bool removalFailed = false;
    // The process is killed (SIGKILL) just before the call numbered FAIL_AT, instead of a failure.
    bool killAtFault = false;

private:
    template <typename Call>
    files::OsError Fault(const char* call, Call real)
    {
        if (++calls != m_failAt)
            return real();
        firedOn = call;
        if (killAtFault) {
#ifdef _WIN32
            ::TerminateProcess(::GetCurrentProcess(), kKilledCode);
#else
            ::raise(SIGKILL);
#endif
        }
        if (m_stop) {
            m_stopRequested = SIGTERM;
            return real();
        }
        return m_error;
    }

    long m_failAt;
    files::OsError m_error;
    bool m_failRemovals;
    bool m_stop;
    int m_stopRequested = 0;
};

struct Outcome {
    std::optional<CFileException> error;
    bool stopped = false;  // the run ended with CStopException
    RecordingHost host;
    std::string firedOn;
    long calls = 0;
    bool removalFailed = false;
};

constexpr std::size_t kPiece = 100000;
const std::vector<std::size_t> kSetLengths = {kPiece, kPiece, 50000};
// An older, longer set of another source under the same names, which a separate cuts over.
constexpr std::size_t kOlderPieces = 5;

std::vector<char> Joined()
{
    std::vector<char> all;
    for (std::size_t i = 0; i < kSetLengths.size(); ++i) {
        const std::vector<char> bytes = PatternBytes(kSetLengths[i], static_cast<std::uint32_t>(i + 5));
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return all;
}

std::vector<char> OlderPiece(std::size_t i) { return PatternBytes(kPiece, static_cast<std::uint32_t>(i + 50)); }

std::vector<char> OlderJoined()
{
    std::vector<char> all;
    for (std::size_t i = 0; i < kOlderPieces; ++i) {
        const std::vector<char> bytes = OlderPiece(i);
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return all;
}

using Files = FolderFiles;


// What the user had under the united file's name before the unite: it must survive every failure.
std::vector<char> OldUnited() { return PatternBytes(7777, 99); }

enum class Operation { separate, unite };

// A fresh folder with the input of OPERATION: for separate the source and an older, longer set
// of another file under the pieces' names; for unite its pieces and an older file under the
// united file's name.
void Prepare(const TempDir& dir, Operation operation)
{
    const std::vector<char> all = Joined();
    if (operation == Operation::separate) {
        WriteFile(dir / "src", all);
        for (std::size_t i = 0; i < kOlderPieces; ++i)
            WriteFile(FormatPieceName(CString(dir / "src"), static_cast<long long>(i)).str(), OlderPiece(i));
        return;
    }
    WriteFile(dir / "src", OldUnited());
    std::size_t offset = 0;
    for (std::size_t i = 0; i < kSetLengths.size(); ++i) {
        WriteFile(FormatPieceName(CString(dir / "src"), static_cast<long long>(i)).str(),
                  std::vector<char>(all.begin() + offset, all.begin() + offset + kSetLengths[i]));
        offset += kSetLengths[i];
    }
}

// How a sweep makes the run fail.
struct Sweep {
    bool failRemovals = false;  // every removal after the fault fails too
    bool stop = false;          // a stop is requested at the call instead of a failure
    bool named = false;         // the system offers no unnamed files: temporaries have names
    int newFilesOpen = 0;       // how many new files the process may keep open at once (0: any)
};

// The primitives of FaultAtCall, a system without unnamed files for NAMED, and a process that may
// keep no more than NEW_FILES_OPEN new files open at once, as a low limit of open files makes it
// (the new files are what a separate keeps open the longest).
class SweptCalls : public FaultAtCall {
public:
    SweptCalls(long failAt, files::OsError error, const Sweep& sweep)
        : FaultAtCall(failAt, error, sweep.failRemovals, sweep.stop), m_named(sweep.named),
          m_limit(sweep.newFilesOpen)
    {
    }
    files::OsError CreateUnnamed(files::FileHandle folder, files::FileHandle like,
                                  files::FileHandle& handle) override
    {
        if (m_named)
            return kUnsupportedError;
        if (Full())
            return kTooManyOpenFiles;
        const files::OsError error = FaultAtCall::CreateUnnamed(folder, like, handle);
        return Count(error, handle);
    }
    files::OsError CreateTemporary(files::FileHandle folder, const char* name, files::FileHandle like,
                                    files::FileHandle& handle) override
    {
        if (Full())
            return kTooManyOpenFiles;
        const files::OsError error = FaultAtCall::CreateTemporary(folder, name, like, handle);
        return Count(error, handle);
    }
    files::OsError Close(files::FileHandle handle) override
    {
        m_open.erase(handle);
        return FaultAtCall::Close(handle);
    }

private:
    bool Full() const { return m_limit > 0 && static_cast<int>(m_open.size()) >= m_limit; }
    files::OsError Count(files::OsError error, files::FileHandle handle)
    {
        if (error == 0)
            m_open.insert(handle);
        return error;
    }

    bool m_named;
    int m_limit;
    std::set<files::FileHandle> m_open;
};

// The run of OPERATION on the file SOURCE ("src" in its folder) and its pieces.
Outcome RunWithFaultOn(const std::string& source, Operation operation, long failAt, int error, const Sweep& sweep = {},
                       bool kill = false)
{
    Outcome outcome;
    outcome.host.sizeChoice = SizeChoice::custom;
    outcome.host.customText = "100000";
    outcome.host.path = operation == Operation::separate ? source : source + ".0001";
    SweptCalls calls(failAt, error, sweep);
    calls.killAtFault = kill;
    {
        files::NativeFiles::Override use(calls);
        try {
            if (operation == Operation::separate)
                SeparateFile(outcome.host);
            else
                UniteFiles(outcome.host);
        } catch (const CFileException& e) {
            outcome.error = e;
        } catch (const CStopException&) {
            outcome.stopped = true;
        }
    }
    outcome.firedOn = calls.firedOn;
    outcome.calls = calls.calls;
    outcome.removalFailed = calls.removalFailed;
    return outcome;
}

Outcome RunWithFault(const TempDir& dir, Operation operation, long failAt, int error, const Sweep& sweep = {},
                     bool kill = false)
{
    return RunWithFaultOn(dir / "src", operation, failAt, error, sweep, kill);
}

bool IsTemporary(const std::string& name) { return name.rfind(".parvolo-", 0) == 0; }

// What is on disk after a run that may have stopped part-way must be either what was there before
// or the whole result, and at every moment a unite of "src" gives the source of a set or nothing.
// Only where a removal failed too (REMOVALS_FAILED) may a temporary stay, or, of a separate, a new
// piece of a set without piece 0000. FINISHED is the whole result, BEFORE the folder before the
// run.
void ExpectNoFileThatLies(const TempDir& dir, Operation operation, const Files& before, const Files& finished,
                          bool removalsFailed, const std::string& where)
{
    Files files = Snapshot(dir.path());
    // The file moved to a backup name by a replace that was ended (Windows), beside its empty name,
    // is what the next run puts back under it.
    for (auto file = files.begin(); file != files.end(); ++file) {
        const std::string name = file->first;
        if (!files.count("src") && IsTemporary(name) && name.size() > 4 && name.substr(name.size() - 4) == "~src") {
            files["src"] = file->second;
            files.erase(name);
            break;
        }
    }
    const std::vector<char> all = Joined();
    if (operation == Operation::separate) {
        ASSERT_EQ(files["src"], all) << where << ": the source changed";
        const std::optional<std::vector<char>> united = UniteOf(files, "src");
        EXPECT_TRUE(!united || *united == all || *united == OlderJoined()) << where << ": a false set stands";
    } else {
        for (std::size_t i = 0; i < kSetLengths.size(); ++i) {
            const std::string name = FormatPieceName("src", static_cast<long long>(i)).str();
            EXPECT_EQ(files[name], finished.at(name)) << where << ": piece " << name << " changed";
        }
        EXPECT_TRUE(files["src"] == all || files["src"] == OldUnited()) << where << ": the united file";
    }
    if (files == finished)
        return;
    for (auto file = files.begin(); file != files.end();) {
        const bool leftOver = removalsFailed && (IsTemporary(file->first) ||
                                                 (operation == Operation::separate && !before.count(file->first)));
        file = leftOver ? files.erase(file) : std::next(file);
    }
    for (const auto& [name, bytes] : files)
        EXPECT_TRUE(before.count(name)) << where << ": a new file " << name << " was left";
    if (operation == Operation::unite) {
        EXPECT_TRUE(files == before || files == finished) << where << ": the folder changed";
    }
}

// Whether the folder of the last run made unnamed files: the worlds a campaign is to try.
std::vector<bool> Namings(const TempDir& dir)
{
    std::vector<bool> namings = {true};
    files::NativeFiles real;
    files::FileHandle folder = files::kNoFile;
    files::FileHandle unnamed = files::kNoFile;
    if (real.OpenFolder((dir / "src").c_str(), folder) != 0)
        return namings;
    if (real.CreateUnnamed(folder, files::kNoFile, unnamed) == 0) {
        real.Close(unnamed);
        namings.push_back(false);
    }
    real.Close(folder);
    return namings;
}

class FaultSweep : public testing::TestWithParam<Operation> {};

TEST_P(FaultSweep, EveryCallCanFailOrBeStoppedAndLeavesNoFileThatLies)
{
    const Operation operation = GetParam();
    TempDir clean;
    Prepare(clean, operation);
    const Files before = Snapshot(clean.path());
    const Outcome baseline = RunWithFault(clean, operation, 0, 0);
    ASSERT_FALSE(baseline.error) << baseline.error->GetErrorMessage().str();
    ASSERT_EQ(baseline.host.boxes.size(), 1u);
    const Files finished = Snapshot(clean.path());
    ASSERT_EQ(UniteOf(finished, "src"), Joined());

    long faulted = 0;
    std::set<std::string> faultedCalls;
    // Where the system makes no unnamed files (Windows), every temporary is named already.
    std::vector<bool> namings = {true};
    {
        files::NativeFiles real;
        files::FileHandle folder = files::kNoFile;
        files::FileHandle unnamed = files::kNoFile;
        ASSERT_EQ(real.OpenFolder((clean / "src").c_str(), folder), 0);
        if (real.CreateUnnamed(folder, files::kNoFile, unnamed) == 0) {
            real.Close(unnamed);
            namings.push_back(false);
        }
        real.Close(folder);
    }
    std::vector<Sweep> sweeps;
    for (const bool named : namings) {
        sweeps.push_back({false, false, named});
        sweeps.push_back({true, false, named});
        sweeps.push_back({false, true, named});
    }
    for (const Sweep& sweep : sweeps) {
        const std::vector<files::OsError> errors = sweep.stop ? std::vector<files::OsError>{0} : kSweepErrors;
        for (const files::OsError error : errors) {
            for (long n = 1; n <= baseline.calls + 8; ++n) {
                TempDir dir;
                Prepare(dir, operation);
                const int descriptors = OpenDescriptorCount();
                const Outcome outcome = RunWithFault(dir, operation, n, error, sweep);
                if (outcome.firedOn.empty())
                    break;  // past the run's last call
                const std::string text = sweep.stop ? std::string("a stop request") : files::ErrorText(error).str();
                const std::string where = "call " + std::to_string(n) + " (" + outcome.firedOn + ") " +
                                          (sweep.stop ? "followed by " : "failing with ") + text +
                                          (sweep.failRemovals ? ", removals failing too" : "") +
                                          (sweep.named ? ", named temporaries" : "");
                ++faulted;
                faultedCalls.insert(outcome.firedOn);
                if (outcome.removalFailed)
                    faultedCalls.insert("remove");

                EXPECT_EQ(OpenDescriptorCount(), descriptors) << where << ": a descriptor leaked";
                EXPECT_FALSE(outcome.host.progressUp) << where << ": the progress window stayed";
                // Once the new set is whole and on the disk, an older piece that it replaced and that
                // cannot be removed stays a temporary, which the next run's sweep takes away.
                const bool removalFailed = outcome.removalFailed || outcome.firedOn == "remove";
                auto withoutTemporaries = [&](Files files) {
                    if (removalFailed)
                        std::erase_if(files, [](const auto& file) { return IsTemporary(file.first); });
                    return files;
                };
                if (!sweep.stop && files::IsInterrupted(error)) {
                    // Interrupted calls are tried again and change nothing.
                    EXPECT_FALSE(outcome.error) << where;
                    EXPECT_EQ(outcome.host.events, baseline.host.events) << where;
                    EXPECT_EQ(withoutTemporaries(Snapshot(dir.path())), finished) << where;
                    continue;
                }
                const bool done = outcome.host.boxes.size() == 1 &&
                                  outcome.host.boxes[0].kind == kDoneBox;
                if (outcome.error) {
                    const std::string message = outcome.error->GetErrorMessage().str();
                    EXPECT_TRUE(outcome.host.boxes.empty()) << where;
                    EXPECT_FALSE(outcome.error->m_strFileName.IsEmpty()) << where;
                    EXPECT_NE(message.find(outcome.error->m_strFileName.str()), std::string::npos) << message;
                    // A change that could not be taken back because its removals failed too says
                    // so, and where the older file stays.
                    if (outcome.error->m_cause != CFileException::notPutBack || !sweep.failRemovals) {
                        EXPECT_NE(message.find(text), std::string::npos) << message;
                    }
                } else if (outcome.stopped) {
                    EXPECT_TRUE(outcome.host.boxes.empty()) << where << ": a box after a stop";
                } else {
                    EXPECT_EQ(outcome.host.boxes.size(), 1u) << where;
                }
                if (done) {
                    EXPECT_EQ(withoutTemporaries(Snapshot(dir.path())), finished)
                        << where << ": a done box over a partial result";
                }
                ExpectNoFileThatLies(dir, operation, before, finished, removalFailed, where);

                // The next run without a fault, on the same file system, succeeds, takes away what
                // a failed removal left, and gives the whole result. Older pieces that a change could
                // not put back stay where its error said, as none of the run's temporaries.
                const Outcome again = RunWithFault(dir, operation, 0, 0, Sweep{false, false, sweep.named});
                EXPECT_FALSE(again.error) << where << ": the run after it failed";
                Files after = Snapshot(dir.path());
                if (outcome.error && outcome.error->m_cause == CFileException::notPutBack) {
                    std::erase_if(after, [](const auto& file) {
                        bool older = false;
                        for (std::size_t i = 0; i < kOlderPieces; ++i)
                            older = older || file.second == OlderPiece(i);
                        return IsTemporary(file.first) && older;
                    });
                }
                EXPECT_EQ(after, finished) << where << ": the run after it";
            }
        }
    }
    // The calls must include the lstat/stat calls before the opens, the renames that commit the
    // files, the syncfs (Windows: FlushFileBuffers) wait before the done box, and the removal of
    // a temporary that never got its name.
    std::vector<std::string> expected = {"open folder", "stat", "open for reading", "describe", "lock", "length",
                                         "read", "write", "close", "create", "take access", "finish writing",
                                         "commit", "wait for disk", "list names", "remove"};
    if (namings.size() == 2)
        expected.push_back("create unnamed");
    if (operation == Operation::separate)
        expected.insert(expected.end(), {"open for writing", "move aside"});
    else
        expected.push_back("open for writing");
    for (const std::string& call : expected)
        EXPECT_TRUE(faultedCalls.count(call)) << call << " was never faulted";
    std::cout << "calls faulted and survived: " << faulted << " over " << baseline.calls
              << " calls of the run\n";
}

// The names in FILES, with their lengths, for a message.
std::string NamesOf(const Files& files)
{
    std::string names;
    for (const auto& [name, bytes] : files)
        names += " " + name + " (" + std::to_string(bytes.size()) + ")";
    return names;
}

// Every call of a separate over an older, longer set made to fail in turn, with the pieces kept
// open to the end, and where the process may keep only two new files open, so that the pieces
// finished wait closed: the folder then holds the source and either the whole older set or the
// whole new one, byte for byte, and nothing else. With unnamed files and without.
TEST(FaultSweepOverAnOlderSet, EveryFailureLeavesTheOlderSetOrTheNewSetWhole)
{
    TempDir clean;
    Prepare(clean, Operation::separate);
    const Files before = Snapshot(clean.path());
    const Outcome first = RunWithFault(clean, Operation::separate, 0, 0);
    ASSERT_FALSE(first.error) << first.error->GetErrorMessage().str();
    const Files finished = Snapshot(clean.path());
    ASSERT_EQ(UniteOf(finished, "src"), Joined());
    ASSERT_EQ(UniteOf(before, "src"), OlderJoined());

    long faulted = 0;
    std::set<std::string> faultedCalls;
    long leftNeither = 0;
    long temporaryAfterSuccess = 0;
    for (const bool named : Namings(clean)) {
        for (const int newFilesOpen : {0, 2}) {
            const Sweep sweep{false, false, named, newFilesOpen};
            const std::string world = std::string(named ? "named temporaries" : "unnamed files") +
                                      (newFilesOpen ? ", two new files open at most" : "");
            {
                TempDir dir;
                Prepare(dir, Operation::separate);
                const Outcome baseline = RunWithFault(dir, Operation::separate, 0, 0, sweep);
                ASSERT_FALSE(baseline.error) << world << ": " << baseline.error->GetErrorMessage().str();
                ASSERT_EQ(Snapshot(dir.path()), finished) << world;
            }
            for (const files::OsError error : kSweepErrors) {
                if (files::IsInterrupted(error))
                    continue;  // tried again, and nothing fails
                for (long n = 1;; ++n) {
                    TempDir dir;
                    Prepare(dir, Operation::separate);
                    const Outcome outcome = RunWithFault(dir, Operation::separate, n, error, sweep);
                    if (outcome.firedOn.empty())
                        break;  // past the run's last call
                    ++faulted;
                    faultedCalls.insert(outcome.firedOn);
                    const std::string where = "call " + std::to_string(n) + " (" + outcome.firedOn +
                                              ") failing with " + files::ErrorText(error).str() + ", " + world;
                    const bool done = outcome.host.boxes.size() == 1 && outcome.host.boxes[0].kind == kDoneBox;
                    EXPECT_TRUE(!outcome.host.boxes.empty() || outcome.error)
                        << where << ": neither a box nor a file error";
                    Files after = Snapshot(dir.path());
                    if (done && after != finished && outcome.firedOn == "remove") {
                        // The set is whole and on the disk when an older piece that it replaced
                        // cannot be removed: that temporary waits for the next run's sweep.
                        Files withoutTemporaries = after;
                        std::erase_if(withoutTemporaries, [](const auto& file) { return IsTemporary(file.first); });
                        EXPECT_EQ(withoutTemporaries, finished) << where << ": a done box over" << NamesOf(after);
                        ++temporaryAfterSuccess;
                        const Outcome again = RunWithFault(dir, Operation::separate, 0, 0, sweep);
                        EXPECT_FALSE(again.error) << where << ": the run after it failed";
                        after = Snapshot(dir.path());
                    }
                    if (after != before && after != finished) {
                        ++leftNeither;
                        ADD_FAILURE() << where << ": neither set whole, the folder holds" << NamesOf(after);
                    }
                }
            }
        }
    }
    // The older set moved aside and put back, the pieces closed on the way and named at the end,
    // the waits for the disk before and after the new piece 0000.
    for (const char* call : {"move aside", "move back", "keep temporary", "commit", "wait for disk", "remove"})
        EXPECT_TRUE(faultedCalls.count(call)) << call << " was never faulted";
    std::cout << "calls failed: " << faulted << ", leaving neither set whole: " << leftNeither
              << ", leaving a temporary beside the done set: " << temporaryAfterSuccess << "\n";
}

#ifndef _WIN32

// Runs OPERATION in DIR in a child process that is killed (SIGKILL) just before its call numbered
// KILL_AT, or, with KILL_AT 0, by the parent after DELAY; returns whether it died of the kill.
bool RunKilled(const TempDir& dir, Operation operation, long killAt, const Sweep& sweep, std::chrono::microseconds delay)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const Outcome outcome = RunWithFault(dir, operation, killAt, 0, sweep, true);
        ::_exit(outcome.error ? 3 : 0);
    }
    if (killAt == 0) {
        std::this_thread::sleep_for(delay);
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The kill campaign: a run killed just before each of its file-system calls in turn, and at
// random moments, over an older, longer set (separate) and an existing united file (unite), with
// unnamed files and without. Whatever a kill leaves is the old state or the whole result, never a
// false set, with at most temporaries beside it (a named temporary, or the one that a replace or a
// removal names for its moment); and the next run gives the whole result and leaves nothing of
// the killed one.
TEST_P(FaultSweep, EveryCallBoundaryAndRandomMomentCanBeKilled)
{
    const Operation operation = GetParam();
    TempDir clean;
    Prepare(clean, operation);
    const Files before = Snapshot(clean.path());
    const auto started = std::chrono::steady_clock::now();
    const Outcome baseline = RunWithFault(clean, operation, 0, 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_FALSE(baseline.error);
    const Files finished = Snapshot(clean.path());

    long killed = 0;
    std::mt19937 random(29);
    // A separate also where it may keep only two new files open, so that its finished pieces wait
    // closed under temporary names.
    const std::vector<int> limits = operation == Operation::separate ? std::vector<int>{0, 2} : std::vector<int>{0};
    for (const bool named : Namings(clean)) {
        for (const int newFilesOpen : limits) {
            const Sweep sweep{false, false, named, newFilesOpen};
            const long boundaries = RunWithFault(clean, operation, 0, 0, sweep).calls + 2;
            for (long n = 1; n <= boundaries + 40; ++n) {
                const bool atCall = n <= boundaries;
                const auto delay = std::chrono::microseconds(
                    atCall ? 0 : std::uniform_int_distribution<long>(0, std::max<long>(1, 2 * took.count()))(random));
                TempDir dir;
                Prepare(dir, operation);
                if (!RunKilled(dir, operation, atCall ? n : 0, sweep, delay))
                    continue;  // past the run's last call, or done before the kill
                ++killed;
                const std::string where = (atCall ? "killed before call " + std::to_string(n)
                                                  : "killed after " + std::to_string(delay.count()) + " us") +
                                          (named ? ", named temporaries" : "") +
                                          (newFilesOpen ? ", two new files open at most" : "");
                ExpectNoFileThatLies(dir, operation, before, finished, true, where);
                const Outcome again = RunWithFault(dir, operation, 0, 0, Sweep{false, false, named});
                EXPECT_FALSE(again.error) << where << ": the run after it failed";
                const Files after = Snapshot(dir.path());
                EXPECT_EQ(after, finished) << where << ": the run after it left" << NamesOf(after);
            }
        }
    }
    EXPECT_GT(killed, baseline.calls);
    std::cout << "runs killed and mended: " << killed << " over " << baseline.calls << " calls of the run\n";
}

#else

std::wstring Environment(const wchar_t* name)
{
    wchar_t value[4096] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, 4096);
    return length > 0 && length < 4096 ? std::wstring(value, length) : std::wstring();
}

// Run in a child process by EveryCallBoundaryCanBeTerminated, never on its own: the operation that
// PARVOLO_KILL_OPERATION names on PARVOLO_KILL_SOURCE, ended by TerminateProcess just before its
// call numbered PARVOLO_KILL_AT.
TEST(FaultSweepChild, DISABLED_RunUntilTerminated)
{
    const std::wstring source = Environment(L"PARVOLO_KILL_SOURCE");
    ASSERT_FALSE(source.empty());
    const Operation operation = Environment(L"PARVOLO_KILL_OPERATION") == L"unite" ? Operation::unite : Operation::separate;
    RunWithFaultOn(Utf8Name(std::filesystem::path(source)), operation, std::stol(Environment(L"PARVOLO_KILL_AT")), 0,
                   Sweep{}, true);
}

// The kill campaign on Windows: a run ended by TerminateProcess (End task, logoff) just before each
// of its file-system calls in turn, over an older, longer set (separate) and an existing united
// file (unite). Whatever it leaves is the old state or the whole result with at most temporaries
// beside it, and the next run gives the whole result and leaves nothing of the ended one.
TEST_P(FaultSweep, EveryCallBoundaryCanBeTerminated)
{
    const Operation operation = GetParam();
    TempDir clean;
    Prepare(clean, operation);
    const Files before = Snapshot(clean.path());
    const Outcome baseline = RunWithFault(clean, operation, 0, 0);
    ASSERT_FALSE(baseline.error);
    const Files finished = Snapshot(clean.path());

    wchar_t self[MAX_PATH + 1] = {};
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    long killed = 0;
    for (long n = 1; n <= baseline.calls + 2; ++n) {
        TempDir dir;
        Prepare(dir, operation);
        ::SetEnvironmentVariableW(L"PARVOLO_KILL_SOURCE", (dir.path() / "src").wstring().c_str());
        ::SetEnvironmentVariableW(L"PARVOLO_KILL_OPERATION", operation == Operation::unite ? L"unite" : L"separate");
        ::SetEnvironmentVariableW(L"PARVOLO_KILL_AT", std::to_wstring(n).c_str());
        std::wstring command = L"\"" + std::wstring(self) +
                               L"\" --gtest_also_run_disabled_tests --gtest_filter=FaultSweepChild.DISABLED_RunUntilTerminated";
        STARTUPINFOW startup {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child {};
        ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                     &child));
        ASSERT_EQ(::WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0) << "the child at call " << n;
        DWORD code = 0;
        ::GetExitCodeProcess(child.hProcess, &code);
        ::CloseHandle(child.hProcess);
        ::CloseHandle(child.hThread);
        if (code != kKilledCode)
            continue;  // past the run's last call
        ++killed;
        const std::string where = "ended before call " + std::to_string(n);
        ExpectNoFileThatLies(dir, operation, before, finished, true, where);
        const Outcome again = RunWithFault(dir, operation, 0, 0);
        EXPECT_FALSE(again.error) << where << ": the run after it failed";
        EXPECT_EQ(Snapshot(dir.path()), finished) << where << ": the run after it";
    }
    for (const wchar_t* name : {L"PARVOLO_KILL_SOURCE", L"PARVOLO_KILL_OPERATION", L"PARVOLO_KILL_AT"})
        ::SetEnvironmentVariableW(name, nullptr);
    EXPECT_GE(killed, baseline.calls);
    std::cout << "runs ended and mended: " << killed << " over " << baseline.calls << " calls of the run\n";
}

#endif  // !_WIN32

INSTANTIATE_TEST_SUITE_P(Operations, FaultSweep, testing::Values(Operation::separate, Operation::unite),
                         [](const testing::TestParamInfo<Operation>& info) {
                             return std::string(info.param == Operation::separate ? "Separate" : "Unite");
                         });

}  // namespace
