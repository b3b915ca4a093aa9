#include "Opening.h"

#include <chrono>
#include <thread>

namespace {

constexpr std::chrono::milliseconds kHeldRetry(50);
constexpr std::chrono::milliseconds kHeldWait(2000);

}  // namespace

bool OpenWhenFree(CFile& file, const CString& name, UINT openFlags, CFileException& error, const CFolder* folder,
                  const CFile* permissionsOf)
{
    const auto giveUp = std::chrono::steady_clock::now() + kHeldWait;
    while (!file.Open(name, openFlags, &error, permissionsOf, folder)) {
        if (!error.IsInUse() || std::chrono::steady_clock::now() >= giveUp)
            return false;
        std::this_thread::sleep_for(kHeldRetry);
    }
    return true;
}
