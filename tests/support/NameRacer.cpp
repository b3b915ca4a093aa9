// Another program that puts a file under a name while a run is about to give that name to its
// own file (tests/engine/media/rename-race.sh):
//
//   parvolo_name_racer FOLDER NAME FROM-TO SEED DONE_FILE
//
// Prints "ready" once it is running, then waits (up to 20 s) until a hidden temporary file of a run
// is in FOLDER, then a random time between FROM and TO microseconds, then creates NAME there with
// O_EXCL, holding it open. Prints "missed" when NAME appears before any temporary file was seen
// (the run was over between two looks at the folder, as a busy machine may make it). Prints
// "late" when the name was taken already (the run was first). Otherwise it waits (up to 30 s)
// until DONE_FILE exists, the run being over, and prints "kept" when its file still has its
// name, or "replaced" when something else is under the name (the run's rename put its own file
// in its place). Status 2 on any other outcome, saying why.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

bool HasTemporary(const char* folder)
{
    DIR* dir = ::opendir(folder);
    if (!dir)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, ".parvolo-", 9) == 0) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

int Fail(const char* what)
{
    std::fprintf(stderr, "parvolo_name_racer: %s\n", what);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6)
        return Fail("usage: parvolo_name_racer FOLDER NAME FROM-TO SEED DONE_FILE");
    const char* folder = argv[1];
    const std::string name = std::string(folder) + "/" + argv[2];
    std::puts("ready");
    std::fflush(stdout);

    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(20);
    while (!HasTemporary(folder)) {
        struct stat named {};
        if (::lstat(name.c_str(), &named) == 0) {
            std::puts("missed");
            return 0;
        }
        if (Clock::now() > giveUp)
            return Fail("no temporary file of a run appeared in the folder within 20 s");
    }
    const Clock::time_point begun = Clock::now();
    char* to = nullptr;
    const long from = std::strtol(argv[3], &to, 10);
    const long until = *to == '-' ? std::strtol(to + 1, nullptr, 10) : from;
    std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)));
    const char* done = argv[5];
    // A busy wait: a sleep would round the delay up to the scheduler's tick.
    const Clock::time_point fire =
        begun + std::chrono::microseconds(std::uniform_int_distribution<long>(from, until)(random));
    while (Clock::now() < fire) {
    }
    const int file = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (file < 0) {
        if (errno != EEXIST)
            return Fail(std::strerror(errno));
        std::puts("late");
        return 0;
    }
    if (::write(file, "racer\n", 6) != 6)
        return Fail("could not write its own file");

    const Clock::time_point patience = Clock::now() + std::chrono::seconds(30);
    while (::access(done, F_OK) != 0) {
        if (Clock::now() > patience)
            return Fail("the run was not over within 30 s");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // By identity, not by the link count: the FUSE library keeps a replaced file that is still
    // open under a hidden name of its own.
    struct stat own {};
    struct stat named {};
    if (::fstat(file, &own) != 0)
        return Fail(std::strerror(errno));
    const bool kept = ::lstat(name.c_str(), &named) == 0 && named.st_dev == own.st_dev && named.st_ino == own.st_ino;
    std::puts(kept ? "kept" : "replaced");
    ::close(file);
    return 0;
}
