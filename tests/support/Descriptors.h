#pragma once
// Counts this process's open file descriptors (on Windows its open file handles), to show that
// an operation leaks none.

#ifdef _WIN32
#include <windows.h>

// The handles of disk files: handle values are multiples of 4, the lowest free one first, and a
// test process holds a few dozen. (GetProcessHandleCount is not there to ask: Wine answers 0. The
// system's own handles, which its libraries open as they are first used, are no files.)
inline int OpenDescriptorCount()
{
    int count = 0;
    for (ULONG_PTR value = 4; value < 0x1000; value += 4) {
        const HANDLE handle = reinterpret_cast<HANDLE>(value);
        DWORD flags = 0;
        if (GetHandleInformation(handle, &flags) && GetFileType(handle) == FILE_TYPE_DISK)
            ++count;
    }
    return count;
}
#else
#include <filesystem>

inline int OpenDescriptorCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}
#endif
