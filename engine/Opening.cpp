#include "Opening.h"

#include <chrono>
#include <thread>

namespace {

constexpr std::chrono::milliseconds kHeldRetry(50);
constexpr std::chrono::milliseconds kHeldWait(2000);

template <typename Open>
bool RetryWhileInUse(CFileException& error, Open open)
{
    const auto giveUp = std::chrono::steady_clock::now() + kHeldWait;
    while (!open()) {
        if (!error.IsInUse() || std::chrono::steady_clock::now() >= giveUp)
            return false;
        std::this_thread::sleep_for(kHeldRetry);
    }
    return true;
}

}  // namespace

bool OpenWhenFree(CFile& file, const CString& name, UINT openFlags, CFileException& error, const CFolder* folder)
{
    return RetryWhileInUse(error, [&] { return file.Open(name, openFlags, &error, folder) != FALSE; });
}

bool CreateWhenFree(CAtomicFile& file, const CString& name, CFileException& error, const CFolder* folder,
                    const CFile* permissionsOf)
{
    return RetryWhileInUse(error, [&] {
        return file.Create(name, CAtomicFile::modeReplace, &error, permissionsOf, folder) != FALSE;
    });
}
