#pragma once
// Timed runs and their medians: the environment a run is on and the processes that serve it there,
// what one run cost, and the comparison of contenders in alternated rounds.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// The median of VALUES; NaN when there are none.
double Median(std::vector<double> values);

// The ratios of runs taken side by side: A[i] / B[i] for each round i, their median and how far
// they spread.
struct RoundRatios {
    double median = 0;
    double low = 0;
    double high = 0;
};
RoundRatios RatiosOfRounds(const std::vector<double>& a, const std::vector<double>& b);

// Prints "KIND NAME MEDIAN spread LOW HIGH" (KIND is "ratio" and the like).
void PrintRatio(const char* kind, const std::string& name, const RoundRatios& ratios);

// Counts SECONDS as spent inside the progress window (its construction, its updates and its
// destruction): a run's share of it is its Sample::window.
void CountWindowTime(double seconds);

// The display a run is on: offscreen, an X server (whose CPU time is counted), or that X server
// with an accessibility bus and a listener on it.
struct Environment {
    std::string name = "offscreen";
    pid_t xserver = -1;
    bool a11y = false;
    pid_t busRoot = -1;  // the session whose other processes serve the accessibility bus
    std::string events;  // the listener's file of events

    bool OnX() const { return xserver > 0; }

    double XServerCpu() const;
    // The CPU time of the accessibility bus's processes and the listener so far.
    double BusCpu() const;
    // The events the listener has got so far.
    long Events() const;
};

// What one timed run cost: its time, and the CPU time of the processes that serve it meanwhile.
struct Sample {
    bool ok = false;
    double seconds = 0;
    double window = 0;  // of that, inside the progress window (for the floor: inside its changes)
    double xserver = 0;
    double bus = 0;
    long events = 0;
};

// Tells Measure that the run going on took SECONDS by its own count (a program that times
// itself, without its start and end): the sample takes that in place of the time from outside.
void ReportSeconds(double seconds);

// Times one RUN (which returns whether it did its work) on ENV. With accessibility on and
// WINDOWED (a run that shows a window), it then waits for the bus to catch up, untimed, so that
// the bus's work and events count to this run and not to the next.
Sample Measure(const Environment& env, const std::function<bool()>& run, bool windowed = false);

struct Contender {
    // Ours comes first and the peer last; between them may come the floor of the copy rule (the
    // bare loop, FloorLoop.cpp), the floor under the window (Floor.h) and the engine with no
    // window.
    enum class Role { Other, Engine, WindowFloor, Loop };

    const char* what;
    std::function<bool()> run;
    Role role = Role::Other;
};

// Runs each contender once untimed, then ROUNDS times each, in turn (forwards and backwards by
// turns), and prints the ratios of the first to the last (the peer), to the bare loop
// ("_over_floor"), to the floor under the window ("_over_window_floor") and to the engine when
// they run, and the loop's to the peer: each the median of the rounds' ratios, with their
// spread. BEFORE, when given, runs before each run, untimed (to take away what the last one
// made). Returns false when a run failed, having said so.
bool Compare(const Environment& env, const std::string& name, int rounds, const std::vector<Contender>& contenders,
             const std::function<void()>& before = {});

}  // namespace bench
