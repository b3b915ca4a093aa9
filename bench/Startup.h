#pragma once
// Start-up: the program's main window against a bare window of the same size and one with a line
// of text, each in a child of its own, timed until its first paint.

namespace bench {

struct Environment;

// In a child (argv: SELF --startup ours|bare|text [WIDTH HEIGHT]): starts the program's main
// window the way the program does, or a bare window of the given size, and ends as soon as it
// has been painted.
int Startup(int argc, char** argv);

// Prints "ratio startup_ENV" and "ratio startup_vs_window_with_text_ENV".
void CompareStartup(const Environment& env, int rounds);

}  // namespace bench
