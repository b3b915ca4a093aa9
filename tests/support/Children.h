#pragma once
// Waits on child processes with a limit: a child that hangs fails its test within seconds,
// saying what was waited for, instead of holding the test until CTest's limit.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

inline constexpr std::chrono::seconds kChildPatience{30};

// The wait status of child PID once it has ended, or nothing when it is still running after
// LIMIT; it is then killed and reaped, so that nothing outlives the test.
inline std::optional<int> WaitForChild(pid_t pid, std::chrono::milliseconds limit = kChildPatience)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return status;
        if (ended < 0 && errno != EINTR)
            return std::nullopt;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Whether FD has something to read (or its writer has gone) within LIMIT.
inline bool ReadableWithin(int fd, std::chrono::milliseconds limit = kChildPatience)
{
    pollfd wait{fd, POLLIN, 0};
    return poll(&wait, 1, static_cast<int>(limit.count())) == 1;
}
