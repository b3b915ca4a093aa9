/*
 * Children are launched through posix_spawnp and measured by what the kernel tells of them: the
 * usage from wait4 for a finished child, the stat files under /proc for running processes. Spawn
 * is Start followed by a blocking wait, and PeakMiB is Spawn with one field of the usage read out.
 * A child from Start alone is left for the caller to wait for. The /proc readers see processes
 * that may end at any moment, so a missing stat file gives a fallback value instead of an error.
 */
#include "Processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

extern char** environ;

namespace bench {

pid_t Start(const std::vector<std::string>& args, const std::string& output, const std::string& folder)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty())
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added, so a relative OUTPUT is opened from the
    // caller's folder, before the child moves to FOLDER.
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> argv;
    // The pointers reach into the strings of ARGS, which outlive the spawn. ARGS must hold at
    // least the program's name, as argv[0] is what gets looked up.
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? child : -1;
}

bool Spawn(const std::vector<std::string>& args, const std::string& output, struct rusage* usage)
{
    const pid_t child = Start(args, output);
    if (child < 0)
        return false;
    int status = 0;
    struct rusage ignored {};
    // wait4 gives the usage of this one child, where getrusage would add up the children waited
    // for so far.
    if (wait4(child, &status, 0, usage ? usage : &ignored) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double PeakMiB(const std::vector<std::string>& args)
{
    struct rusage usage {};
    if (!Spawn(args, {}, &usage))
        return -1;
    // Linux counts ru_maxrss in KiB, so 51200 becomes 50.0.
    return usage.ru_maxrss / 1024.0;
}

std::string Self()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

double CpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return 0;
    // The fields after the command's name, which is in parentheses and may hold blanks: the
    // state is the first of them, user and system time the 12th and 13th.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    double user = 0, system = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i == 12)
            user = std::stod(field);
        if (i == 13)
            system = std::stod(field);
    }
    // Both times are in clock ticks: at 100 ticks a second, 250 user and 50 system make 3.0
    // seconds.
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

namespace {

pid_t ParentOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return -1;
    // The search is from the end because the command's name may itself hold a closing parenthesis.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || close + 4 > line.size())
        return -1;
    return static_cast<pid_t>(std::atol(line.c_str() + close + 4));  // ") S PPID"
}

}  // namespace

std::vector<pid_t> DescendantsBut(pid_t root, pid_t pid)
{
    std::map<pid_t, pid_t> parents;
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            // Entries that are not numbers, such as "self", turn into 0 and are skipped.
            const pid_t p = static_cast<pid_t>(std::atol(entry->d_name));
            if (p > 0)
                parents[p] = ParentOf(p);
        }
        closedir(proc);
    }
    std::vector<pid_t> found;
    for (const auto& [p, parent] : parents) {
        bool inside = false;
        // Climbs from P towards the root process. Meeting PID first ends the climb, which leaves
        // out its whole subtree. With ROOT 10, its children 20 and 40, and 30 under 20, a PID of
        // 20 leaves just 40. The table is not read in one instant, so reused numbers could form a
        // ring; the 64 steps bound that. An unknown parent is -1 and ends the climb too.
        for (pid_t up = p, steps = 0; up > 1 && steps < 64; up = parents.count(up) ? parents[up] : -1, ++steps) {
            if (up == pid)
                break;
            if (parents.count(up) && parents[up] == root) {
                inside = true;
                break;
            }
        }
        if (inside && p != pid)
            found.push_back(p);
    }
    return found;
}

}  // namespace bench
