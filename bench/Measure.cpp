#include "Measure.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "Processes.h"

namespace bench {

namespace {

// The time that runs of ours spent inside the progress window so far (a clock reading costs some
// 20 ns, some 1 ms a gigabyte).
double g_windowSeconds = 0;

// What the run going on reported of its own time (ReportSeconds); NaN while it reported nothing.
double g_reportedSeconds = NAN;

// Waits until the listener's file of events ENV.events has not grown for 100 ms, that is, until
// the bus has handed on what the run made; at most a second.
void WaitForBus(const Environment& env)
{
    using namespace std::chrono_literals;
    const auto size = [&] {
        std::error_code error;
        const std::uintmax_t bytes = std::filesystem::file_size(env.events, error);
        return error ? 0 : bytes;
    };
    std::uintmax_t last = size();
    auto since = Clock::now();
    for (const auto deadline = since + 1s; Clock::now() < deadline;) {
        std::this_thread::sleep_for(20ms);
        if (const std::uintmax_t now = size(); now != last) {
            last = now;
            since = Clock::now();
        } else if (Clock::now() - since >= 100ms) {
            return;
        }
    }
}

}  // namespace

double Median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

RoundRatios RatiosOfRounds(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        ratios.push_back(a[i] / b[i]);
    if (ratios.empty())
        return {NAN, NAN, NAN};
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    return {Median(ratios), *low, *high};
}

void PrintRatio(const char* kind, const std::string& name, const RoundRatios& ratios)
{
    std::printf("%s %s %.3f spread %.3f %.3f\n", kind, name.c_str(), ratios.median, ratios.low, ratios.high);
}

void ReportSeconds(double seconds)
{
    g_reportedSeconds = seconds;
}

void CountWindowTime(double seconds)
{
    g_windowSeconds += seconds;
}

double Environment::XServerCpu() const
{
    return OnX() ? CpuSeconds(xserver) : 0;
}

double Environment::BusCpu() const
{
    if (!a11y)
        return 0;
    double total = 0;
    for (pid_t p : DescendantsBut(busRoot, getpid()))
        if (p != xserver)
            total += CpuSeconds(p);
    return total;
}

long Environment::Events() const
{
    if (events.empty())
        return 0;
    std::ifstream in(events);
    long lines = 0;
    for (std::string line; std::getline(in, line);)
        lines += line.rfind("event ", 0) == 0;
    return lines;
}

Sample Measure(const Environment& env, const std::function<bool()>& run, bool windowed)
{
    Sample s;
    const double x0 = env.XServerCpu(), b0 = env.BusCpu();
    const long e0 = env.Events();
    const double w0 = g_windowSeconds;
    g_reportedSeconds = NAN;
    const auto start = Clock::now();
    s.ok = run();
    s.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!std::isnan(g_reportedSeconds))
        s.seconds = g_reportedSeconds;
    s.window = g_windowSeconds - w0;
    if (env.a11y && windowed && !env.events.empty())
        WaitForBus(env);
    s.xserver = env.XServerCpu() - x0;
    s.bus = env.BusCpu() - b0;
    s.events = env.Events() - e0;
    return s;
}

bool Compare(const Environment& env, const std::string& name, int rounds, const std::vector<Contender>& contenders,
             const std::function<void()>& before)
{
    const std::string label = name + "_" + env.name;
    std::vector<std::vector<Sample>> samples(contenders.size());
    // Every other round runs them in the opposite order, so that no contender always comes right
    // after the same one (the peer's process leaves the machine otherwise than ours does).
    for (int round = -1; round < rounds; ++round) {
        for (std::size_t k = 0; k < contenders.size(); ++k) {
            const std::size_t i = round % 2 != 0 ? contenders.size() - 1 - k : k;
            if (before)
                before();
            const Sample s = Measure(env, contenders[i].run, i == 0);
            if (!s.ok) {
                std::printf("error %s: a run of %s failed\n", label.c_str(), contenders[i].what);
                std::fflush(stdout);
                return false;
            }
            if (round >= 0)
                samples[i].push_back(s);
        }
    }
    const auto median = [&](std::size_t i, double Sample::*field) {
        std::vector<double> values;
        for (const Sample& s : samples[i])
            values.push_back(s.*field);
        return Median(values);
    };
    // CPU times are counted in clock ticks (10 ms): their mean over the rounds is finer.
    const auto mean = [&](std::size_t i, double Sample::*field) {
        double total = 0;
        for (const Sample& s : samples[i])
            total += s.*field;
        return total / static_cast<double>(samples[i].size());
    };
    // Each round's seconds of contender I.
    const auto seconds = [&](std::size_t i) {
        std::vector<double> values;
        for (const Sample& s : samples[i])
            values.push_back(s.seconds);
        return values;
    };
    // Each round's seconds of ours with FIELD added (SIGN 1) or taken away (-1).
    const auto oursWith = [&](double Sample::*field, double sign) {
        std::vector<double> values;
        for (const Sample& s : samples[0])
            values.push_back(s.seconds + sign * (s.*field));
        return values;
    };
    const auto find = [&](Contender::Role role) {
        for (std::size_t i = 0; i < contenders.size(); ++i)
            if (contenders[i].role == role)
                return std::optional<std::size_t>(i);
        return std::optional<std::size_t>();
    };
    // NOTE: What ours adds to a floor is a few percent, less than what a busy machine changes from
    // one round to the next: every ratio is the median of each round's ours over that round's
    // other, which runs right before or after it.
    const std::size_t peer = contenders.size() - 1;
    PrintRatio("ratio", label, RatiosOfRounds(seconds(0), seconds(peer)));
    if (const std::optional<std::size_t> loop = find(Contender::Role::Loop)) {
        PrintRatio("ratio", label + "_over_floor", RatiosOfRounds(seconds(0), seconds(*loop)));
        PrintRatio("ratio", label + "_floor_over_peer", RatiosOfRounds(seconds(*loop), seconds(peer)));
    }
    if (const std::optional<std::size_t> floor = find(Contender::Role::WindowFloor)) {
        PrintRatio("ratio", label + "_over_window_floor", RatiosOfRounds(seconds(0), seconds(*floor)));
        // The floor's own time in its changes, beside the window's time in its calls (window_ms).
        std::printf("floor_ms %s %.1f\n", label.c_str(), median(*floor, &Sample::window) * 1000);
        std::printf("floor_xserver_cpu_ms %s %.1f\n", label.c_str(), mean(*floor, &Sample::xserver) * 1000);
    }
    if (const std::optional<std::size_t> engine = find(Contender::Role::Engine)) {
        PrintRatio("gui_over_engine", label, RatiosOfRounds(seconds(0), seconds(*engine)));
        // Where the difference lies: inside the window's calls, or in the copying around them.
        std::printf("window_ms %s %.1f\n", label.c_str(), median(0, &Sample::window) * 1000);
        PrintRatio("outside_window_over_engine", label,
                   RatiosOfRounds(oursWith(&Sample::window, -1), seconds(*engine)));
    }
    if (env.OnX()) {
        std::printf("xserver_cpu_ms %s %.1f\n", label.c_str(), mean(0, &Sample::xserver) * 1000);
        PrintRatio("ratio_with_xserver", label, RatiosOfRounds(oursWith(&Sample::xserver, 1), seconds(peer)));
    }
    if (env.a11y) {
        std::vector<double> events;
        for (const Sample& s : samples[0])
            events.push_back(static_cast<double>(s.events));
        std::printf("a11y_bus_cpu_ms %s %.1f\n", label.c_str(), mean(0, &Sample::bus) * 1000);
        std::printf("a11y_events %s %.0f\n", label.c_str(), Median(events));
    }
    if (std::getenv("PARVOLO_BENCH_EACH_ROUND")) {
        for (std::size_t i = 0; i < contenders.size(); ++i) {
            std::fprintf(stderr, "  rounds %s %s:", label.c_str(), contenders[i].what);
            for (const Sample& s : samples[i])
                std::fprintf(stderr, " %.3f", s.seconds);
            std::fprintf(stderr, "\n");
        }
    }
    std::fprintf(stderr, "  %s:", label.c_str());
    for (std::size_t i = 0; i < contenders.size(); ++i)
        std::fprintf(stderr, " %s %.3f s", contenders[i].what, median(i, &Sample::seconds));
    std::fprintf(stderr, " (medians of %d)\n", rounds);
    std::fflush(stdout);
    return true;
}

}  // namespace bench
