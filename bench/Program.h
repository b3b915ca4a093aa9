#pragma once
// The real program on an X server, driven as a user drives it.

#include <string>

namespace bench {

struct Environment;

// The real program PROGRAM separating SOURCE (in the folder DIR) at "1.44M", timed from a
// synthetic click on "Start" to its done box, against split and against the bare loop
// (FloorLoop.cpp, making its files as COMMIT says). Prints "ratio separate_1.44M_program" and
// "ratio separate_1.44M_program_over_floor" (with "_a11y" with accessibility on), the medians of
// the rounds' ratios with their spread, and the X server's CPU time.
void CompareProgram(const Environment& env, const std::string& program, const std::string& dir,
                    const std::string& source, int rounds, const std::string& commit);

}  // namespace bench
