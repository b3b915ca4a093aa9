// A run that is killed (SIGKILL) or asked to stop (SIGTERM, SIGHUP, SIGINT) part-way, in a child
// process: it leaves no new file under any name and no false set, and the next run in the folder
// takes away what a killed run could not and gives the whole result.

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/Children.h"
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

using Files = FolderFiles;

constexpr std::size_t kPiece = 100000;

// Sends SIGNAL to the process itself at the write numbered AT (from 1); with NAMED the system
// offers no unnamed files, so that temporaries have names.
class SignalAtWrite : public files::NativeFiles {
public:
    SignalAtWrite(int signal, long at, bool named) : m_signal(signal), m_at(at), m_named(named) {}
    files::OsError WriteSome(files::FileHandle handle, const void* buffer, std::size_t count,
                              std::size_t& done) override
    {
        if (++m_writes == m_at)
            ::raise(m_signal);
        return NativeFiles::WriteSome(handle, buffer, count, done);
    }
    files::OsError CreateUnnamed(files::FileHandle folder, files::FileHandle like,
                                  files::FileHandle& handle) override
    {
        return m_named ? kUnsupportedError : NativeFiles::CreateUnnamed(folder, like, handle);
    }

private:
    int m_signal;
    long m_at;
    bool m_named;
    long m_writes = 0;
};

enum class Operation { separate, unite };

RecordingHost HostFor(const TempDir& dir, Operation operation)
{
    RecordingHost host;
    host.path = operation == Operation::separate ? dir / "src" : dir / "src.0001";
    host.sizeChoice = SizeChoice::custom;
    host.customText = std::to_string(kPiece);
    return host;
}

void RunOperation(RecordingHost& host, Operation operation)
{
    operation == Operation::separate ? SeparateFile(host) : UniteFiles(host);
}

struct Case {
    const char* what;
    Operation operation;
    int signal;
    long atWrite;
    bool named;
    bool olderSet = true;  // separate: an older, longer set of another file stands under the names
};

class StopAndKill : public testing::TestWithParam<Case> {};

TEST_P(StopAndKill, LeavesNoNewFileAndNoFalseSet)
{
    const Case c = GetParam();
    TempDir dir;
    const std::vector<char> source = PatternBytes(4 * kPiece + 30000, 3);
    const std::vector<char> older = PatternBytes(6 * kPiece, 4);
    if (c.operation == Operation::separate) {
        // The source, and an older, longer set of another file under the pieces' names.
        WriteFile(dir / "src", source);
        for (std::size_t i = 0; c.olderSet && i < 6; ++i)
            WriteFile(FormatPieceName(CString(dir / "src"), static_cast<long long>(i)).str(),
                      std::vector<char>(older.begin() + i * kPiece, older.begin() + (i + 1) * kPiece));
    } else {
        WriteFile(dir / "src", PatternBytes(777, 5));
        for (std::size_t i = 0; i * kPiece < source.size(); ++i) {
            const std::size_t end = std::min(source.size(), (i + 1) * kPiece);
            WriteFile(FormatPieceName(CString(dir / "src"), static_cast<long long>(i)).str(),
                      std::vector<char>(source.begin() + i * kPiece, source.begin() + end));
        }
    }
    const Files before = Snapshot(dir.path());

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SignalAtWrite calls(c.signal, c.atWrite, c.named);
        files::NativeFiles::Override use(calls);
        RecordingHost host = HostFor(dir, c.operation);
        try {
            RunOperation(host, c.operation);
        } catch (const CStopException& e) {
            files::EndForStop(e.m_signal);  // as the framework's guard does
        } catch (...) {
            _exit(3);
        }
        _exit(host.boxes.size() == 1 ? 0 : 4);
    }
    const std::optional<int> ended = WaitForChild(child);
    ASSERT_TRUE(ended) << c.what << ": the run did not end within " << kChildPatience.count() << " s";
    const int status = *ended;
    ASSERT_TRUE(WIFSIGNALED(status)) << c.what << ": status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal) << c.what;

    Files after = Snapshot(dir.path());
    if (c.operation == Operation::separate) {
        EXPECT_EQ(after["src"], source) << c.what;
        const std::optional<std::vector<char>> united = UniteOf(after, "src");
        EXPECT_TRUE(!united || *united == source || *united == older) << c.what << ": a false set stands";
    } else {
        EXPECT_TRUE(after["src"] == PatternBytes(777, 5) || after["src"] == source) << c.what;
    }
    for (const auto& [name, bytes] : after) {
        // Only a killed run with named temporaries can leave one: nothing could remove it.
        const bool temporary = name.rfind(".parvolo-", 0) == 0;
        EXPECT_TRUE(before.count(name) || (temporary && c.signal == SIGKILL && c.named))
            << c.what << ": a new file " << name << " was left";
    }

    // The next run, on the same file system (one with or without unnamed files), takes away what
    // was left and gives the whole result.
    RecordingHost again = HostFor(dir, c.operation);
    {
        SignalAtWrite calls(c.signal, 0, c.named);
        files::NativeFiles::Override use(calls);
        RunOperation(again, c.operation);
    }
    ASSERT_EQ(again.boxes.size(), 1u) << c.what;
    after = Snapshot(dir.path());
    for (const auto& [name, bytes] : after)
        EXPECT_NE(name.rfind(".parvolo-", 0), 0u) << c.what << ": " << name << " stayed";
    EXPECT_EQ(UniteOf(after, "src"), source) << c.what;
    EXPECT_EQ(after["src"], source) << c.what;
    if (c.operation == Operation::separate) {
        EXPECT_FALSE(after.count("src.0005")) << c.what << ": the older set's tail stayed";
    }
}

// The writes are 50000-byte blocks: two a piece.
const Case kCases[] = {
    {"separate killed in piece 0000", Operation::separate, SIGKILL, 1, false},
    {"separate killed in piece 0002", Operation::separate, SIGKILL, 6, false},
    {"separate killed in the last piece, named", Operation::separate, SIGKILL, 9, true},
    {"separate killed in piece 0001, named", Operation::separate, SIGKILL, 3, true},
    {"separate stopped by SIGTERM in piece 0002", Operation::separate, SIGTERM, 5, false},
    {"separate stopped by SIGHUP, named", Operation::separate, SIGHUP, 7, true},
    {"separate stopped by SIGINT at the first write", Operation::separate, SIGINT, 1, false},
    {"separate killed in the last piece, no older set", Operation::separate, SIGKILL, 9, false, false},
    {"separate killed in piece 0002, named, no older set", Operation::separate, SIGKILL, 5, true, false},
    {"separate stopped by SIGTERM, no older set", Operation::separate, SIGTERM, 7, false, false},
    {"unite killed part-way", Operation::unite, SIGKILL, 4, false},
    {"unite killed part-way, named", Operation::unite, SIGKILL, 4, true},
    {"unite stopped by SIGTERM, named", Operation::unite, SIGTERM, 8, true},
    {"unite stopped by SIGINT", Operation::unite, SIGINT, 2, false},
};

INSTANTIATE_TEST_SUITE_P(Signals, StopAndKill, testing::ValuesIn(kCases), [](const testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* c = info.param.what; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

}  // namespace
