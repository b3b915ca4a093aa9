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

// Times one RUN (which returns whether it did its work) on ENV.
Sample Measure(const Environment& env, const std::function<bool()>& run);

struct Contender {
    // Ours comes first and the peer last; between them may come the floor (Floor.h) and the
    // engine with no window.
    enum class Role { Other, Engine, Floor };

    const char* what;
    std::function<bool()> run;
    Role role = Role::Other;
};

// Runs each contender once untimed, then ROUNDS times each, in turn (forwards and backwards by
// turns), and prints the ratio of the medians of the first to the last (the peer), and of the
// first to the engine and to the floor when they run (to the floor: the median of the rounds'
// ratios). Returns false when a run failed, having said so.
bool Compare(const Environment& env, const std::string& name, int rounds, const std::vector<Contender>& contenders);

}  // namespace bench
