#pragma once
// Another program may have a file in use for a moment (a viewer, an indexer, a virus scanner that
// has just seen a download): on Windows it is open without sharing, on Linux it is locked with
// flock. What meets such a file tries again, every kInUseRetry for up to kInUseWait, before it
// reports the file as in use: the operations' opens (engine/Opening.cpp) and the renames of the
// Windows primitives.

#include <chrono>
#include <thread>

namespace files {

inline constexpr std::chrono::milliseconds kInUseRetry(50);
inline constexpr std::chrono::milliseconds kInUseWait(2000);

// Calls ATTEMPT until IN_USE(result) is false or kInUseWait has passed; returns the last result.
template <typename Attempt, typename InUse>
auto RetryWhileInUse(Attempt attempt, InUse inUse) -> decltype(attempt())
{
    const auto giveUp = std::chrono::steady_clock::now() + kInUseWait;
    for (;;) {
        auto result = attempt();
        if (!inUse(result) || std::chrono::steady_clock::now() >= giveUp)
            return result;
        std::this_thread::sleep_for(kInUseRetry);
    }
}

}  // namespace files
