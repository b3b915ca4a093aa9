#pragma once
// Counts this process's open file descriptors, to show that an operation leaks none.

#include <filesystem>

inline int OpenDescriptorCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}
