// The real program as it starts: a file size limit must reach it as a failed write (a full disk
// to the user), so it ignores SIGXFSZ, which would otherwise kill it without a word; and with no
// window system to show its windows on it says what is missing and ends with status 1, where Qt
// would abort.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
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

struct Ending {
    int status = -1;  // the exit status; -1 when the program was killed by a signal or never ended
    std::string errors;  // what it wrote to its standard error
};

// Runs the program with only the variables of ENVIRONMENT set (and PATH), for at most 30 seconds.
Ending RunWith(const std::map<std::string, std::string>& environment)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return {};
    const pid_t program = fork();
    if (program == 0) {
        ::dup2(pipe[1], STDERR_FILENO);
        ::close(pipe[0]);
        ::close(pipe[1]);
        clearenv();
        setenv("PATH", "/usr/bin:/bin", 1);
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        execl(PARVOLO_PROGRAM, PARVOLO_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(pipe[1]);
    Ending ending;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(program, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended == 0) {
        kill(program, SIGKILL);
        waitpid(program, &status, 0);
    } else if (WIFEXITED(status)) {
        ending.status = WEXITSTATUS(status);
    }
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        ending.errors.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    return ending;
}

TEST(ProgramStart, WithoutAnyWindowSystemItSaysWhatIsMissing)
{
    struct Case {
        std::map<std::string, std::string> environment;
        std::string expected;  // the whole report
    };
    const std::string runtime = ::testing::TempDir();
    const Case cases[] = {
        {{}, "parvolo: no window system to show the windows on: no Wayland display (WAYLAND_DISPLAY is not set); "
             "no X display (DISPLAY is not set).\n"},
        {{{"XDG_RUNTIME_DIR", runtime}, {"WAYLAND_DISPLAY", "parvolo-test-gone"}, {"DISPLAY", "unix:/nowhere"}},
         "parvolo: no window system to show the windows on: no Wayland display answers at \"parvolo-test-gone\" "
         "(WAYLAND_DISPLAY); no X display answers at \"unix:/nowhere\" (DISPLAY).\n"},
        {{{"WAYLAND_DISPLAY", "wayland-1"}},
         "parvolo: no window system to show the windows on: no Wayland display (XDG_RUNTIME_DIR is not set); "
         "no X display (DISPLAY is not set).\n"},
    };
    for (const Case& c : cases) {
        const Ending ending = RunWith(c.environment);
        EXPECT_EQ(ending.status, 1) << ending.errors;
        EXPECT_EQ(ending.errors, c.expected);
    }
}

}  // namespace
