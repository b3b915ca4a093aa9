// The real program as it starts: a file size limit must reach it as a failed write (a full disk
// to the user), so it ignores SIGXFSZ, which would otherwise kill it without a word.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Whether the process PID ignores SIGNAL, from its SigIgn mask; nullopt once it is gone.
std::optional<bool> Ignores(pid_t pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigIgn:", 0) == 0)
            return ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) != 0;
    }
    return std::nullopt;
}

TEST(ProgramStart, TheProgramIgnoresTheFileSizeSignal)
{
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        signal(SIGXFSZ, SIG_DFL);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(PARVOLO_PROGRAM, PARVOLO_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    // The program sets it first thing; until it has run its start, the child ignores nothing.
    bool ignored = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!ignored && std::chrono::steady_clock::now() < deadline) {
        const std::optional<bool> now = Ignores(program, SIGXFSZ);
        if (!now)
            break;
        ignored = *now;
        if (!ignored)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(program, SIGKILL);
    int status = 0;
    waitpid(program, &status, 0);
    EXPECT_TRUE(ignored);
}

}  // namespace
