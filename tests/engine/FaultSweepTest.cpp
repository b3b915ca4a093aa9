// Makes each file-system call of a whole separate run and a whole unite run fail in turn, with
// each of a few errors, and checks what the user would be left with every time.

#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "CFile.h"
#include "NativeFile.h"
#include "Separate.h"
#include "Unite.h"
#include "../support/Descriptors.h"
#include "../support/Files.h"
#include "../support/OsErrors.h"
#include "../support/RecordingHost.h"
#include "../support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Lets every primitive call through but the one numbered FAIL_AT (counted from 1), which fails
// with ERROR; with FAIL_REMOVALS every removal after it fails too. A failing close still closes,
// as it does on Linux.
class FaultAtCall : public native::NativeFiles {
public:
    FaultAtCall(long failAt, native::OsError error, bool failRemovals = false)
        : m_failAt(failAt), m_error(error), m_failRemovals(failRemovals)
    {
    }

    long calls = 0;
    std::string firedOn;  // which call failed, empty when none did

    native::OsError Look(const char* name, bool followLinks, native::FileFacts& facts) override
    {
        return Fault("look", [&] { return NativeFiles::Look(name, followLinks, facts); });
    }
    native::OsError OpenForReading(const char* name, bool followLinks, native::FileHandle& handle) override
    {
        return Fault("open for reading", [&] { return NativeFiles::OpenForReading(name, followLinks, handle); });
    }
    native::OsError CreateNew(const char* name, native::FileHandle like, native::FileHandle& handle) override
    {
        return Fault("create", [&] { return NativeFiles::CreateNew(name, like, handle); });
    }
    native::OsError OpenForWriting(const char* name, native::FileHandle& handle) override
    {
        return Fault("open for writing", [&] { return NativeFiles::OpenForWriting(name, handle); });
    }
    native::OsError Describe(native::FileHandle handle, native::FileFacts& facts) override
    {
        return Fault("describe", [&] { return NativeFiles::Describe(handle, facts); });
    }
    native::OsError Hold(native::FileHandle handle, bool exclusive) override
    {
        return Fault("hold", [&] { return NativeFiles::Hold(handle, exclusive); });
    }
    native::OsError SetLength(native::FileHandle handle, std::uint64_t length) override
    {
        return Fault("set length", [&] { return NativeFiles::SetLength(handle, length); });
    }
    native::OsError GetLength(native::FileHandle handle, std::uint64_t& length) override
    {
        return Fault("length", [&] { return NativeFiles::GetLength(handle, length); });
    }
    native::OsError ReadSome(native::FileHandle handle, void* buffer, std::size_t count, std::size_t& done) override
    {
        return Fault("read", [&] { return NativeFiles::ReadSome(handle, buffer, count, done); });
    }
    native::OsError WriteSome(native::FileHandle handle, const void* buffer, std::size_t count,
                              std::size_t& done) override
    {
        return Fault("write", [&] { return NativeFiles::WriteSome(handle, buffer, count, done); });
    }
    native::OsError Flush(native::FileHandle handle) override
    {
        return Fault("flush", [&] { return NativeFiles::Flush(handle); });
    }
    native::OsError FinishWriting(native::FileHandle handle) override
    {
        return Fault("finish writing", [&] { return NativeFiles::FinishWriting(handle); });
    }
    native::OsError WaitForMedium(const char* name) override
    {
        return Fault("wait for medium", [&] { return NativeFiles::WaitForMedium(name); });
    }
    native::OsError Close(native::FileHandle handle) override
    {
        const native::OsError result = NativeFiles::Close(handle);
        return Fault("close", [&] { return result; });
    }
    native::OsError Rename(const char* from, const char* to) override
    {
        return Fault("rename", [&] { return NativeFiles::Rename(from, to); });
    }
    native::OsError Remove(const char* name) override
    {
        if (m_failRemovals && calls >= m_failAt) {
            ++calls;
            removalFailed = true;
            return m_error;
        }
        return Fault("remove", [&] { return NativeFiles::Remove(name); });
    }

    bool removalFailed = false;

private:
    // A length set right after the hold is the open's own truncation.
    template <typename Call>
    native::OsError Fault(const char* call, Call real)
    {
        const std::string previous = std::exchange(m_previous, call);
        if (++calls != m_failAt)
            return real();
        firedOn = (m_previous == "set length" && previous == "hold") ? "open's set length" : call;
        return m_error;
    }

    long m_failAt;
    native::OsError m_error;
    bool m_failRemovals;
    std::string m_previous;
};

struct Outcome {
    std::optional<CFileException> error;
    RecordingHost host;
    std::string firedOn;
    long calls = 0;
    bool removalFailed = false;
};

constexpr std::size_t kPiece = 100000;
const std::vector<std::size_t> kSetLengths = {kPiece, kPiece, 50000};

std::vector<char> Joined()
{
    std::vector<char> all;
    for (std::size_t i = 0; i < kSetLengths.size(); ++i) {
        const std::vector<char> bytes = PatternBytes(kSetLengths[i], static_cast<std::uint32_t>(i + 5));
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return all;
}

bool IsPrefix(const std::vector<char>& part, const std::vector<char>& whole)
{
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

std::map<std::string, std::vector<char>> Snapshot(const fs::path& dir)
{
    std::map<std::string, std::vector<char>> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files[entry.path().filename().string()] = ReadFile(entry.path().string());
    return files;
}

// What the user had under the united file's name before the unite: it must survive every failure.
std::vector<char> OldUnited() { return PatternBytes(7777, 99); }

enum class Operation { separate, unite };

// A fresh folder with the input of OPERATION: the source for separate; for unite its pieces and
// an older file under the united file's name.
void Prepare(const TempDir& dir, Operation operation)
{
    const std::vector<char> all = Joined();
    if (operation == Operation::separate) {
        WriteFile(dir / "src", all);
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

Outcome RunWithFault(const TempDir& dir, Operation operation, long failAt, int error, bool failRemovals = false)
{
    Outcome outcome;
    outcome.host.sizeChoice = SizeChoice::custom;
    outcome.host.customText = "100000";
    outcome.host.path = operation == Operation::separate ? dir / "src" : dir / "src.0001";
    FaultAtCall calls(failAt, error, failRemovals);
    {
        native::NativeFiles::Override use(calls);
        try {
            if (operation == Operation::separate)
                SeparateFile(outcome.host);
            else
                UniteFiles(outcome.host);
        } catch (const CFileException& e) {
            outcome.error = e;
        }
    }
    outcome.firedOn = calls.firedOn;
    outcome.calls = calls.calls;
    outcome.removalFailed = calls.removalFailed;
    return outcome;
}

bool IsNewUnitedFile(const std::string& name) { return name.rfind(".parvolo-", 0) == 0; }

// What is on disk after a run that may have stopped part-way: for separate, the source as it was
// and pieces 0000..j, all but the last complete, the last a prefix of its bytes; for unite, the
// pieces as they were and under the united file's name either the whole (after success) or the
// older file exactly as it was (after a failure). A new united file that was never named is gone,
// unless its removal failed too (LEFT_NEW_FILE). SUCCEEDED: the run ended with its done box, or
// its bytes are all in place and only the last wait for the medium failed.
void ExpectOnlyWhatAStoppedRunLeaves(const TempDir& dir, Operation operation, bool succeeded, bool leftNewFile,
                                     const std::string& where)
{
    const std::vector<char> all = Joined();
    std::map<std::string, std::vector<char>> files = Snapshot(dir.path());
    if (operation == Operation::separate) {
        ASSERT_EQ(files["src"], all) << where << ": the source changed";
        files.erase("src");
        std::size_t offset = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string name = FormatPieceName("src", static_cast<long long>(i)).str();
            ASSERT_TRUE(files.count(name)) << where << ": pieces are not numbered from 0000 up";
            const std::vector<char> expected(all.begin() + offset, all.begin() + offset + kSetLengths[i]);
            if (i + 1 < files.size())
                EXPECT_EQ(files[name], expected) << where << ": " << name;
            else
                EXPECT_TRUE(IsPrefix(files[name], expected)) << where << ": " << name;
            offset += kSetLengths[i];
        }
        return;
    }
    std::size_t offset = 0;
    for (std::size_t i = 0; i < kSetLengths.size(); ++i) {
        const std::string name = FormatPieceName("src", static_cast<long long>(i)).str();
        EXPECT_EQ(files[name], std::vector<char>(all.begin() + offset, all.begin() + offset + kSetLengths[i]))
            << where << ": piece " << name << " changed";
        offset += kSetLengths[i];
        files.erase(name);
    }
    EXPECT_EQ(files["src"], succeeded ? all : OldUnited()) << where << ": the united file";
    files.erase("src");
    std::size_t newFiles = 0;
    for (auto file = files.begin(); file != files.end();) {
        if (leftNewFile && IsNewUnitedFile(file->first)) {
            EXPECT_TRUE(IsPrefix(file->second, all)) << where << ": " << file->first;
            file = files.erase(file);
            ++newFiles;
        } else {
            ++file;
        }
    }
    EXPECT_LE(newFiles, 1u) << where;
    EXPECT_TRUE(files.empty()) << where << ": unexpected file " << files.begin()->first;
}

bool IsOpenCall(const std::string& call)
{
    return call == "look" || call == "open for reading" || call == "create" || call == "open for writing" ||
           call == "describe" || call == "hold" || call == "open's set length";
}

// A failed open leaves no file behind: a piece that could not be created does not exist, so every
// piece there is complete.
void ExpectAFailedOpenCreatedNothing(const TempDir& dir, Operation operation, const std::string& where)
{
    if (operation != Operation::separate)
        return;  // the united file is covered by ExpectOnlyWhatAStoppedRunLeaves
    for (std::size_t i = 0; i < kSetLengths.size(); ++i) {
        const std::string name = FormatPieceName(CString(dir / "src"), static_cast<long long>(i)).str();
        if (fs::exists(name)) {
            EXPECT_EQ(fs::file_size(name), kSetLengths[i]) << where << ": " << name;
        }
    }
}

class FaultSweep : public testing::TestWithParam<Operation> {};

TEST_P(FaultSweep, EveryCallCanFailAndLeavesNothingBroken)
{
    const Operation operation = GetParam();
    TempDir clean;
    Prepare(clean, operation);
    const Outcome baseline = RunWithFault(clean, operation, 0, 0);
    ASSERT_FALSE(baseline.error);
    ASSERT_EQ(baseline.host.boxes.size(), 1u);
    const std::map<std::string, std::vector<char>> finished = Snapshot(clean.path());

    long faulted = 0;
    std::set<std::string> faultedCalls;
    // A unite is swept once more with every removal after the fault failing too, so that the
    // removal of the new united file is faulted as well.
    const std::vector<bool> removalFaults =
        operation == Operation::unite ? std::vector<bool>{false, true} : std::vector<bool>{false};
    for (const bool failRemovals : removalFaults) {
        for (const native::OsError error : kSweepErrors) {
            for (long n = 1; n <= baseline.calls; ++n) {
                TempDir dir;
                Prepare(dir, operation);
                const int descriptors = OpenDescriptorCount();
                const Outcome outcome = RunWithFault(dir, operation, n, error, failRemovals);
                const std::string text = native::ErrorText(error).str();
                const std::string where = "call " + std::to_string(n) + " (" + outcome.firedOn + ") failing with " +
                                          text + (failRemovals ? ", removals failing too" : "");
                ++faulted;
                faultedCalls.insert(outcome.firedOn);
                if (outcome.removalFailed)
                    faultedCalls.insert("remove");

                EXPECT_EQ(OpenDescriptorCount(), descriptors) << where << ": a descriptor leaked";
                EXPECT_FALSE(outcome.host.progressUp) << where << ": the progress window stayed";
                if (native::IsInterrupted(error)) {
                    // Interrupted calls are tried again and change nothing.
                    EXPECT_FALSE(outcome.error) << where;
                    EXPECT_EQ(outcome.host.events, baseline.host.events) << where;
                    EXPECT_EQ(Snapshot(dir.path()), finished) << where;
                    continue;
                }
                if (outcome.error) {
                    const std::string message = outcome.error->GetErrorMessage().str();
                    EXPECT_TRUE(outcome.host.boxes.empty()) << where;
                    EXPECT_FALSE(outcome.error->m_strFileName.IsEmpty()) << where;
                    EXPECT_NE(message.find(outcome.error->m_strFileName.str()), std::string::npos) << message;
                    EXPECT_NE(message.find(text), std::string::npos) << message;
                } else {
                    EXPECT_EQ(outcome.host.boxes.size(), 1u) << where;
                }
                // Only the wait after the rename can fail once the united file has its name: its
                // bytes are all there, only whether they reached the medium is in doubt.
                const bool done = outcome.host.boxes.size() == 1 && outcome.host.boxes[0].kind == (MB_OK | MB_ICONEXCLAMATION);
                const bool succeeded = done || (outcome.error && outcome.firedOn == "wait for medium");
                ExpectOnlyWhatAStoppedRunLeaves(dir, operation, succeeded, outcome.removalFailed, where);
                if (IsOpenCall(outcome.firedOn))
                    ExpectAFailedOpenCreatedNothing(dir, operation, where);

                // The next run without a fault succeeds and gives the whole result.
                for (const auto& entry : fs::directory_iterator(dir.path())) {
                    if (IsNewUnitedFile(entry.path().filename().string()))
                        fs::remove(entry.path());
                }
                const Outcome again = RunWithFault(dir, operation, 0, 0);
                EXPECT_FALSE(again.error) << where << ": the run after it failed";
                EXPECT_EQ(Snapshot(dir.path()), finished) << where << ": the run after it";
            }
        }
    }
    // The looks before the opens, the write-backs and the one wait before the done box, and for
    // the united file its flush, its rename and the removal of a file that was not named, are
    // among them.
    std::vector<std::string> expected = {"look", "open for reading", "describe", "hold", "length", "read",
                                         "write", "close", "create", "wait for medium"};
    if (operation == Operation::separate)
        expected.push_back("finish writing");
    else
        expected.insert(expected.end(), {"open for writing", "flush", "rename", "remove"});
    for (const std::string& call : expected)
        EXPECT_TRUE(faultedCalls.count(call)) << call << " was never faulted";
    std::cout << "calls faulted and survived: " << faulted << " over " << baseline.calls
              << " calls of the run\n";
}

INSTANTIATE_TEST_SUITE_P(Operations, FaultSweep, testing::Values(Operation::separate, Operation::unite),
                         [](const testing::TestParamInfo<Operation>& info) {
                             return std::string(info.param == Operation::separate ? "Separate" : "Unite");
                         });

}  // namespace
