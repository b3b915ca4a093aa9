// A real full disk, not a simulated one: a small tmpfs mounted in a private mount namespace of a
// child process (or, where mounting is not allowed, a file size limit in the child).

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "../support/Children.h"
#include "../support/Files.h"
#include "../support/RecordingHost.h"
#include "../support/TempDir.h"
#include "files/CFileException.h"
#include "Separate.h"
#include "Unite.h"

namespace {

namespace fs = std::filesystem;

// Mounts a tmpfs of BYTES on DIR for this process alone. False where that is not allowed.
bool MountSmallDisk(const std::string& dir, std::size_t bytes)
{
    // Gives the calling process its own mount table. It runs in the forked child, so the test
    // runner's mounts stay as they are. A process without the needed privilege gets false here.
    if (unshare(CLONE_NEWNS) != 0)
        return false;
    // A new namespace can still share mount events with the one it was copied from. Without this
    // step the small disk could also appear outside the child.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    const std::string options = "size=" + std::to_string(bytes);
    return mount("parvolo-test", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// In a child process with a disk of about BYTES in DIR, runs PREPARE and then CHECK, and returns
// what CHECK found wrong, empty when nothing. Where the child cannot mount, it limits the size of
// the files it writes after PREPARE instead.
std::string InChildOnFullDisk(const std::string& dir, std::size_t bytes, const std::function<void()>& prepare,
                              const std::function<std::string()>& check)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "no pipe";
    // The child works on copies of the parent's memory, so nothing PREPARE or CHECK changes there
    // reaches the parent. Only the files, the pipe and the exit status do.
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // The mount comes before PREPARE because a tmpfs hides what the folder held before.
        const bool mounted = MountSmallDisk(dir, bytes);
        prepare();
        if (!mounted) {
            // The default action of SIGXFSZ kills the process. Once it is ignored, a write past
            // the limit fails with EFBIG instead.
            signal(SIGXFSZ, SIG_IGN);
            // The limit holds for each file, not for their sum, hence a third: 550 * 1024 / 3 =
            // 187733, less than a piece of 200000. It is set after PREPARE, whose 300000-byte
            // source would otherwise be cut.
            struct rlimit limit {bytes / 3, bytes / 3};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::string problem;
        try {
            problem = check();
        } catch (const std::exception& e) {
            problem = std::string("unexpected exception: ") + e.what();
        }
        [[maybe_unused]] const ssize_t ignored = write(channel[1], problem.data(), problem.size());
        // Leaves without unwinding, so the child neither runs destructors on its copies of the
        // test's objects nor goes on with the other tests.
        _exit(problem.empty() ? 0 : 1);
    }
    // While the parent holds this end open, its reads would never see the end of the file.
    close(channel[1]);
    std::string problem;
    char buffer[512];
    // Reads before waiting for the child, which could otherwise block on a full pipe. End of file,
    // an error or a timeout ends the loop.
    for (ssize_t got; ReadableWithin(channel[0]) && (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        problem.append(buffer, static_cast<std::size_t>(got));
    close(channel[0]);
    const std::optional<int> status = WaitForChild(child);
    if (!status)
        return "the child did not end within " + std::to_string(kChildPatience.count()) + " s";
    // A child killed by a signal sends no text, which would otherwise look like success.
    if (!WIFEXITED(*status))
        return "the child did not end normally";
    return problem;
}

TEST(OutOfSpace, SeparateReportsTheFullDiskAndKeepsWhatItWrote)
{
    TempDir dir;
    const std::string source = dir / "src";
    const std::vector<char> bytes = PatternBytes(300000);
    // Of 563200 bytes the source takes 300000. The 263200 left hold the first piece of 200000, but
    // not the second of 100000.
    const std::string problem = InChildOnFullDisk(
        dir.path().string(), 550 * 1024, [&] { WriteFile(source, bytes); }, [&]() -> std::string {
        if (fs::file_size(source) != bytes.size())
            return "the source did not fit";
        RecordingHost host;
        host.path = source;
        host.sizeChoice = SizeChoice::custom;
        host.customText = "200000";
        try {
            SeparateFile(host);
            return "no error for a full disk";
        } catch (const CFileException& e) {
            if (e.m_cause != CFileException::diskFull)
                return "cause " + std::to_string(e.m_cause) + ": " + e.GetErrorMessage().str();
            // Which piece fails depends on whether the mount or the size limit is in force, so the
            // name is taken from the exception.
            if (e.GetErrorMessage().str().find(e.m_strFileName.str()) == std::string::npos)
                return "the report does not name the file";
            if (host.progressUp || !host.boxes.empty())
                return "a window or a box was left";
            // Whatever was written is the source's bytes, in order.
            std::vector<char> written = ReadFile(source + ".0000");
            const std::vector<char> second = ReadFile(source + ".0001");
            written.insert(written.end(), second.begin(), second.end());
            // The length is compared first, which also keeps std::equal within the source's bytes.
            if (written.size() >= bytes.size() || !std::equal(written.begin(), written.end(), bytes.begin()))
                return "the pieces on disk are not a prefix of the source";
            if (ReadFile(source) != bytes)
                return "the source changed";
        }
        return "";
    });
    EXPECT_EQ(problem, "");
}

TEST(OutOfSpace, UniteReportsTheFullDiskAndLeavesThePieces)
{
    TempDir dir;
    const std::string base = dir / "joined";
    const std::vector<char> first = PatternBytes(200000, 1);
    const std::vector<char> second = PatternBytes(150000, 2);
    std::vector<char> joined = first;
    joined.insert(joined.end(), second.begin(), second.end());
    // The pieces take 350000 of 512000 bytes, leaving at most 162000 for a united file of 350000.
    // Under the size limit it stops at 170666.
    const std::string problem = InChildOnFullDisk(
        dir.path().string(), 500 * 1024,
        [&] {
            WriteFile(base + ".0000", first);
            WriteFile(base + ".0001", second);
        },
        [&]() -> std::string {
        if (fs::file_size(base + ".0001") != second.size())
            return "the pieces did not fit";
        RecordingHost host;
        host.path = base + ".0001";
        try {
            UniteFiles(host);
            return "no error for a full disk";
        } catch (const CFileException& e) {
            // A unite writes a single file, so the name can be checked exactly: the selected
            // piece's without its last five characters.
            if (e.m_cause != CFileException::diskFull || e.m_strFileName.str() != base)
                return "unexpected report: " + e.GetErrorMessage().str();
            if (host.progressUp || !host.boxes.empty())
                return "a window or a box was left";
            if (ReadFile(base + ".0000") != first || ReadFile(base + ".0001") != second)
                return "a piece changed";
            const std::vector<char> united = ReadFile(base);
            if (united.size() >= joined.size() || !std::equal(united.begin(), united.end(), joined.begin()))
                return "the united file is not a prefix of the pieces";
        }
        return "";
    });
    EXPECT_EQ(problem, "");
}

}  // namespace
