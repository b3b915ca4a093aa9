#pragma once
// Other processes for the benchmark: starting them, waiting for them, and what they cost, read
// from /proc.

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

// Starts ARGS with standard output to OUTPUT (when given) in the folder FOLDER (when given).
// Returns the child's process, or -1 when it could not be started.
pid_t Start(const std::vector<std::string>& args, const std::string& output = {}, const std::string& folder = {});

// Starts ARGS and waits; fills USAGE with the child's when given. True when it ended with status 0.
bool Spawn(const std::vector<std::string>& args, const std::string& output = {}, struct rusage* usage = nullptr);

// The peak resident memory of one run of ARGS, in MiB; -1 when the run failed.
double PeakMiB(const std::vector<std::string>& args);

// This program's own file, to run it again as a child.
std::string Self();

// User and system time of process PID so far, in seconds; 0 when it has ended.
double CpuSeconds(pid_t pid);

// The descendants of ROOT, leaving out PID itself and its own descendants.
std::vector<pid_t> DescendantsBut(pid_t root, pid_t pid);

}  // namespace bench
