// Measures the separate and unite operations on the path the pages take, with the real progress
// window, against GNU split and cat on the same files in the same run, and prints ratios of the
// medians (ours / peer): below 1 is faster than the peer. Each round runs ours, the same operation
// with no window at all (the engine alone) and the peer, in turn. Also the peak resident memory of
// single runs, the start-up time of the program against a bare Qt window of the same size and
// against one with a line of text, and on an X server the real program timed from a click on
// "Start" to its done box.
//
//   parvolo_bench [--rounds N] [--mib M] [--env offscreen|x11|a11y] [--program PATH]
//
// The environment names the display the run is on (bench/run.sh sets each one up): offscreen, an
// X server (its process in PARVOLO_BENCH_XSERVER_PID, so that its CPU time is counted), or that X
// server with an accessibility bus and a listener on it (the bus's processes and the listener are
// the other descendants of the process in PARVOLO_BENCH_A11Y_ROOT; PARVOLO_BENCH_A11Y_EVENTS
// names the file where the listener writes a line for each event it gets).
//
// It prints and never fails a build. The files go to /dev/shm (tmpfs), or to $PARVOLO_BENCH_SHM;
// the 5 GiB sparse source for the memory figure goes to $TMPDIR or /tmp.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "CWinApp.h"
#include "ParvoloApp.h"
#include "Pieces.h"
#include "ProgressDlg.h"
#include "Separate.h"
#include "Unite.h"
#include "X11Driver.h"
#include "qt/DrawnControls.h"
#include "qt/DisplayEnvironment.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The time that runs of ours spent inside the progress window so far: its construction, its
// updates and its destruction (a clock reading costs some 20 ns, some 1 ms a gigabyte).
double g_windowSeconds = 0;

class TimedWindow final : public ProgressView {
public:
    TimedWindow()
    {
        const auto start = Clock::now();
        m_window = std::make_unique<CProgressDlg>();
        Count(start);
    }
    ~TimedWindow() override
    {
        const auto start = Clock::now();
        m_window.reset();
        Count(start);
    }
    void SetStatusText(CString text) override
    {
        const auto start = Clock::now();
        m_window->SetStatusText(std::move(text));
        Count(start);
    }
    void SetPercent(float percent) override
    {
        const auto start = Clock::now();
        m_window->SetPercent(percent);
        Count(start);
    }

private:
    static void Count(Clock::time_point start)
    {
        g_windowSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }

    std::unique_ptr<CProgressDlg> m_window;
};

// Drives the operations as the pages do, with the real progress window or with none; the outcome
// box is counted instead of shown, since nobody is there to dismiss it.
class BenchHost : public SeparateHost {
public:
    BenchHost(std::string path, SizeChoice choice, bool window) : m_path(std::move(path)), m_choice(choice), m_window(window) {}
    UINT lastKind = 0;

    CString ReadPathText() override { return CString(m_path); }
    SizeChoice ReadSizeChoice() override { return m_choice; }
    PieceSize ReadCustomSize() override { return kCustomSizeOutOfRange; }
    int ShowMessage(const CString&, const CString&, UINT kind) override
    {
        lastKind = kind;
        return IDOK;
    }
    std::unique_ptr<ProgressView> ShowProgress() override
    {
        if (m_window)
            return std::make_unique<TimedWindow>();
        return std::make_unique<NoWindow>();
    }

private:
    class NoWindow final : public ProgressView {
        void SetStatusText(CString) override {}
        void SetPercent(float) override {}
    };

    std::string m_path;
    SizeChoice m_choice;
    bool m_window;
};

bool RunOurs(const std::string& operation, const std::string& path, SizeChoice choice, bool window = true)
{
    BenchHost host(path, choice, window);
    if (operation == "separate")
        SeparateFile(host);
    else
        UniteFiles(host);
    return host.lastKind == (MB_OK | MB_ICONEXCLAMATION);
}

// Starts ARGS with standard output to OUTPUT (when given) in the folder FOLDER (when given).
pid_t Start(const std::vector<std::string>& args, const std::string& output = {}, const std::string& folder = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty())
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? child : -1;
}

// Starts ARGS and waits; fills USAGE with the child's when given.
bool Spawn(const std::vector<std::string>& args, const std::string& output = {}, struct rusage* usage = nullptr)
{
    const pid_t child = Start(args, output);
    if (child < 0)
        return false;
    int status = 0;
    struct rusage ignored {};
    if (wait4(child, &status, 0, usage ? usage : &ignored) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// ---------------------------------------------------------------------------------------------
// CPU time of the processes that serve ours: the X server, the accessibility bus and its listener

// User and system time of process PID so far, in seconds; 0 when it is gone.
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
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

pid_t ParentOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return -1;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || close + 4 > line.size())
        return -1;
    return static_cast<pid_t>(std::atol(line.c_str() + close + 4));  // ") S PPID"
}

// The descendants of ROOT, leaving out PID itself and its own descendants.
std::vector<pid_t> DescendantsBut(pid_t root, pid_t pid)
{
    std::map<pid_t, pid_t> parents;
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            const pid_t p = static_cast<pid_t>(std::atol(entry->d_name));
            if (p > 0)
                parents[p] = ParentOf(p);
        }
        closedir(proc);
    }
    std::vector<pid_t> found;
    for (const auto& [p, parent] : parents) {
        bool inside = false;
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

struct Environment {
    std::string name = "offscreen";
    pid_t xserver = -1;
    bool a11y = false;
    pid_t busRoot = -1;  // the session whose other processes serve the accessibility bus
    std::string events;  // the listener's file of events

    bool OnX() const { return xserver > 0; }

    double XServerCpu() const { return OnX() ? CpuSeconds(xserver) : 0; }

    double BusCpu() const
    {
        if (!a11y)
            return 0;
        double total = 0;
        for (pid_t p : DescendantsBut(busRoot, getpid()))
            if (p != xserver)
                total += CpuSeconds(p);
        return total;
    }

    long Events() const
    {
        if (events.empty())
            return 0;
        std::ifstream in(events);
        long lines = 0;
        for (std::string line; std::getline(in, line);)
            lines += line.rfind("event ", 0) == 0;
        return lines;
    }
};

// What one timed run cost: its time, and the CPU time of the processes that serve it meanwhile.
struct Sample {
    bool ok = false;
    double seconds = 0;
    double window = 0;  // of that, inside the progress window
    double xserver = 0;
    double bus = 0;
    long events = 0;
};

Sample Measure(const Environment& env, const std::function<bool()>& run)
{
    Sample s;
    const double x0 = env.XServerCpu(), b0 = env.BusCpu();
    const long e0 = env.Events();
    const double w0 = g_windowSeconds;
    const auto start = Clock::now();
    s.ok = run();
    s.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    s.window = g_windowSeconds - w0;
    if (env.a11y)
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the bus catches up
    s.xserver = env.XServerCpu() - x0;
    s.bus = env.BusCpu() - b0;
    s.events = env.Events() - e0;
    return s;
}

struct Contender {
    const char* what;
    std::function<bool()> run;
};

// Runs each contender once untimed, then ROUNDS times each, in turn, and prints the ratio of the
// medians of the first to the last (the peer); a middle one is the engine with no window. Returns
// false when a run failed, having said so.
bool Compare(const Environment& env, const std::string& name, int rounds, const std::vector<Contender>& contenders)
{
    const std::string label = name + "_" + env.name;
    std::vector<std::vector<Sample>> samples(contenders.size());
    for (int round = -1; round < rounds; ++round) {
        for (std::size_t i = 0; i < contenders.size(); ++i) {
            const Sample s = Measure(env, contenders[i].run);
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
    const double ours = median(0, &Sample::seconds);
    const double peer = median(contenders.size() - 1, &Sample::seconds);
    std::printf("ratio %s %.3f\n", label.c_str(), ours / peer);
    if (contenders.size() == 3) {
        const double engine = median(1, &Sample::seconds);
        const double window = median(0, &Sample::window);
        std::printf("gui_over_engine %s %.3f\n", label.c_str(), ours / engine);
        // Where the difference lies: inside the window's calls, or in the copying around them.
        std::printf("window_ms %s %.1f\n", label.c_str(), window * 1000);
        std::vector<double> outside;
        for (const Sample& s : samples[0])
            outside.push_back(s.seconds - s.window);
        std::printf("outside_window_over_engine %s %.3f\n", label.c_str(), Median(outside) / engine);
    }
    if (env.OnX()) {
        const double x = mean(0, &Sample::xserver);
        std::printf("xserver_cpu_ms %s %.1f\n", label.c_str(), x * 1000);
        std::printf("ratio_with_xserver %s %.3f\n", label.c_str(), (ours + x) / peer);
    }
    if (env.a11y) {
        std::vector<double> events;
        for (const Sample& s : samples[0])
            events.push_back(static_cast<double>(s.events));
        std::printf("a11y_bus_cpu_ms %s %.1f\n", label.c_str(), mean(0, &Sample::bus) * 1000);
        std::printf("a11y_events %s %.0f\n", label.c_str(), Median(events));
    }
    std::fprintf(stderr, "  %s:", label.c_str());
    for (std::size_t i = 0; i < contenders.size(); ++i)
        std::fprintf(stderr, " %s %.3f s", contenders[i].what, median(i, &Sample::seconds));
    std::fprintf(stderr, " (medians of %d)\n", rounds);
    std::fflush(stdout);
    return true;
}

std::vector<std::string> PieceNames(const std::string& base)
{
    std::vector<std::string> names;
    for (long long i = 0; fs::exists(FormatPieceName(CString(base), i).str()); ++i)
        names.push_back(FormatPieceName(CString(base), i).str());
    return names;
}

void RemovePieces(const std::string& base)
{
    for (const std::string& name : PieceNames(base))
        fs::remove(name);
}

void MakeRandom(const std::string& path, std::size_t bytes)
{
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block(1 << 17);
    FILE* out = std::fopen(path.c_str(), "wb");
    for (std::size_t done = 0; done < bytes;) {
        for (std::uint64_t& word : block)
            word = random();
        const std::size_t n = std::min(bytes - done, block.size() * sizeof(std::uint64_t));
        std::fwrite(block.data(), 1, n, out);
        done += n;
    }
    std::fclose(out);
}

std::string Self()
{
    return fs::read_symlink("/proc/self/exe").string();
}

double PeakMiB(const std::vector<std::string>& args)
{
    struct rusage usage {};
    if (!Spawn(args, {}, &usage))
        return -1;
    return usage.ru_maxrss / 1024.0;
}

// ---------------------------------------------------------------------------------------------
// The progress window's two updates alone

// What one call of each update costs here, in microseconds, driven as a run of "1.44M" pieces
// drives them (per piece a reset to 0, a new status line and 29 moves), with the bar's short way
// to the screen and with a plain repaint of what changed; on X11 also the X server's CPU time for
// the same calls. Each round measures both ways, in turn.
void CompareUpdates(const Environment& env, int rounds)
{
    constexpr int kPieces = 1000;
    std::vector<double> percent[2], status[2], server[2];
    for (int round = -1; round < rounds; ++round) {
        for (int plain = 0; plain < 2; ++plain) {
            UsePlainRepaints(plain != 0);
            CProgressDlg progress;
            double percentSeconds = 0, statusSeconds = 0;
            long percentCalls = 0;
            const double x0 = env.XServerCpu();
            CString text;
            for (int piece = 1; piece <= kPieces; ++piece) {
                auto start = Clock::now();
                progress.SetPercent(0);
                percentSeconds += std::chrono::duration<double>(Clock::now() - start).count();
                ++percentCalls;
                text.Format("Creating File:  %d", piece);
                start = Clock::now();
                progress.SetStatusText(text);
                statusSeconds += std::chrono::duration<double>(Clock::now() - start).count();
                for (long left = 1457664 - 50000, k = 1; k <= 29; left -= 50000, ++k) {
                    start = Clock::now();
                    progress.SetPercent(static_cast<float>((1.0 - left / 1457664.0) * 100.0));
                    percentSeconds += std::chrono::duration<double>(Clock::now() - start).count();
                    ++percentCalls;
                }
            }
            if (round >= 0) {
                percent[plain].push_back(percentSeconds * 1e6 / static_cast<double>(percentCalls));
                status[plain].push_back(statusSeconds * 1e6 / kPieces);
                server[plain].push_back((env.XServerCpu() - x0) * 1e6 / static_cast<double>(percentCalls + kPieces));
            }
        }
    }
    UsePlainRepaints(false);
    const char* e = env.name.c_str();
    std::printf("update_us set_percent_%s %.2f\n", e, Median(percent[0]));
    std::printf("update_us set_percent_plain_repaint_%s %.2f\n", e, Median(percent[1]));
    std::printf("update_us set_status_text_%s %.2f\n", e, Median(status[0]));
    if (env.OnX()) {
        const auto mean = [](const std::vector<double>& v) {
            double total = 0;
            for (const double x : v)
                total += x / static_cast<double>(v.size());
            return total;
        };
        std::printf("xserver_update_us updates_%s %.2f\n", e, mean(server[0]));
        std::printf("xserver_update_us updates_plain_repaint_%s %.2f\n", e, mean(server[1]));
    }
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------------
// Start-up

// Ends the process once a top-level window has been painted.
class EndAfterFirstPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && widget && widget->isWindow()) {
            std::printf("%d %d\n", widget->width(), widget->height());
            std::fflush(stdout);
            QMetaObject::invokeMethod(qApp, [] { _exit(0); }, Qt::QueuedConnection);
        }
        return false;
    }
};

// In a child: starts the program's main window the way the program does, or a bare window of the
// given size, and ends as soon as it has been painted.
int Startup(int argc, char** argv)
{
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    EndAfterFirstPaint filter;
    app.installEventFilter(&filter);
    if (std::string(argv[2]) == "ours") {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        CParvoloApp parvolo;
        return AfxWinMain(argv[0]);
    }
    // "bare": an empty window; "text": the same with one line of text, which brings up the font
    // system as any window with text must.
    QWidget bare;
    bare.resize(argc > 4 ? std::atoi(argv[3]) : 400, argc > 4 ? std::atoi(argv[4]) : 300);
    QLabel* label = std::string(argv[2]) == "text" ? new QLabel("Select A File To Separate", &bare) : nullptr;
    (void)label;
    bare.show();
    return app.exec();
}

void CompareStartup(const Environment& env, int rounds)
{
    std::string size;
    {
        std::string sizeFile = (fs::temp_directory_path() / "parvolo-bench-size-XXXXXX").string();
        const int fd = mkstemp(sizeFile.data());
        if (fd >= 0)
            close(fd);
        Spawn({Self(), "--startup", "ours"}, sizeFile);
        FILE* in = std::fopen(sizeFile.c_str(), "r");
        int w = 0, h = 0;
        if (in && std::fscanf(in, "%d %d", &w, &h) == 2)
            size = std::to_string(w) + " " + std::to_string(h);
        if (in)
            std::fclose(in);
        fs::remove(sizeFile);
    }
    if (size.empty()) {
        std::printf("error startup_%s: the program's window did not come up\n", env.name.c_str());
        return;
    }
    const std::string w = size.substr(0, size.find(' ')), h = size.substr(size.find(' ') + 1);
    const auto ours = [&] { return Spawn({Self(), "--startup", "ours"}, "/dev/null"); };
    Compare(env, "startup", std::max(rounds, 9),
            {{"ours", ours}, {"bare window", [&] { return Spawn({Self(), "--startup", "bare", w, h}, "/dev/null"); }}});
    Compare(env, "startup_vs_window_with_text", std::max(rounds, 9),
            {{"ours", ours}, {"window with text", [&] { return Spawn({Self(), "--startup", "text", w, h}, "/dev/null"); }}});
}

// ---------------------------------------------------------------------------------------------
// The real program on an X server

// Where the program's path field and "Start" button are on the screen: the program's own main
// window, built here on the same screen, where the program centres it too.
bool FindControls(QPoint& path, QPoint& start)
{
    bool found = false;
    {
        CParvoloApp parvolo;
        AfxWinInit("parvolo");
        parvolo.InitInstance();
        QWidget* startButton = nullptr;
        QWidget* pathField = nullptr;
        for (QWidget* widget : QApplication::allWidgets()) {
            if (!widget->isVisible())
                continue;
            if (auto* button = qobject_cast<QPushButton*>(widget); button && button->text() == "Start")
                startButton = button;
            if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && !pathField && edit->text() == "None Selected")
                pathField = edit;
        }
        if (startButton && pathField) {
            start = startButton->mapToGlobal(startButton->rect().center());
            path = pathField->mapToGlobal(pathField->rect().center());
            found = true;
        }
        if (parvolo.m_pMainWnd)
            parvolo.m_pMainWnd->DestroyWindow();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return found;
}

// The real program separating SOURCE (in the folder DIR) at "1.44M", timed from a synthetic click
// on "Start" to its done box, against split.
void CompareProgram(const Environment& env, const std::string& program, const std::string& dir,
                    const std::string& source, int rounds)
{
    const std::string label = "separate_1.44M_program" + (env.a11y ? std::string("_a11y") : std::string());
    QPoint path, start;
    X11Driver x;
    if (!x.Ok() || !FindControls(path, start)) {
        std::printf("error %s: the program's controls were not found\n", label.c_str());
        return;
    }
    const pid_t child = Start({fs::absolute(program).string()}, {}, dir);
    const auto end = [&] {
        if (child > 0) {
            kill(child, SIGTERM);
            waitpid(child, nullptr, 0);
        }
    };
    if (child < 0 || !x.WaitForWindow("Parvolo Version 4.0", 30)) {
        std::printf("error %s: the program's window did not come up\n", label.c_str());
        end();
        return;
    }
    // The source by its name in the program's folder, typed into the path field; then one run,
    // not timed, to see that the program has it. With accessibility on, the toolkit hands each key
    // to the accessibility bus before it takes it, so the keys may still be on their way when
    // "Start" is clicked: the program then says the file is not found, and the name is typed again.
    const auto typePath = [&] {
        x.MoveTo(path.x(), path.y());
        x.Click();
        x.Key("a", true);
        for (const char c : fs::path(source).filename().string())
            x.Key(std::string(1, c).c_str());
        std::this_thread::sleep_for(std::chrono::seconds(1));
        x.MoveTo(start.x(), start.y());
    };
    bool ready = false;
    for (int attempt = 0; attempt < 3 && !ready; ++attempt) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        typePath();
        x.Click();
        std::string came;
        const unsigned long box = x.WaitForAnyWindow({"Separation Sucessfull !", "Error"}, 120, came);
        if (!box)
            break;
        x.Focus(box);
        x.Key("Return");
        x.WaitForNoWindow(came, 30);
        x.WaitForNoWindow("Working...", 30);
        ready = came != "Error";
    }
    if (!ready) {
        std::printf("error %s: the program did not take the source's name\n", label.c_str());
        end();
        return;
    }

    unsigned long box = 0;
    const auto ours = [&] {
        x.Click();
        box = x.WaitForWindow("Separation Sucessfull !", 300);
        return box != 0;
    };
    // The box is dismissed by its default button, with the keyboard focus given to it as a
    // window manager would; that and the window's going are not timed.
    const auto dismiss = [&] {
        x.Focus(box);
        x.Key("Return");
        return x.WaitForNoWindow("Separation Sucessfull !", 30) && x.WaitForNoWindow("Working...", 30);
    };
    const std::string bytes = std::to_string(1457664);
    const auto peer = [&] { return Spawn({"split", "-b", bytes, "-d", "-a", "4", source, source + "."}); };

    std::vector<double> a, b, xs;
    for (int round = 0; round < rounds; ++round) {
        const Sample s = Measure(env, ours);
        if (!s.ok || !dismiss()) {
            std::printf("error %s: no done box came, or it did not go\n", label.c_str());
            end();
            return;
        }
        const Sample p = Measure(env, peer);
        a.push_back(s.seconds);
        xs.push_back(s.xserver);
        b.push_back(p.seconds);
    }
    end();
    std::printf("ratio %s %.3f\n", label.c_str(), Median(a) / Median(b));
    double server = 0;
    for (const double v : xs)
        server += v / static_cast<double>(xs.size());
    std::printf("xserver_cpu_ms %s %.1f\n", label.c_str(), server * 1000);
    std::printf("ratio_with_xserver %s %.3f\n", label.c_str(), (Median(a) + server) / Median(b));
    std::fprintf(stderr, "  %s: ours %.3f s, split %.3f s (medians of %d)\n", label.c_str(), Median(a), Median(b), rounds);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    PrepareDisplayEnvironment();
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc >= 3 && std::string(argv[1]) == "--startup")
        return Startup(argc, argv);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    if (argc == 5 && std::string(argv[1]) == "--child")
        return RunOurs(argv[2], argv[3], static_cast<SizeChoice>(std::atoi(argv[4]))) ? 0 : 1;

    int rounds = 7;
    std::size_t mib = 1024;
    Environment env;
    std::string program;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--mib")
            mib = static_cast<std::size_t>(std::max(1L, std::atol(argv[i + 1])));
        else if (option == "--env")
            env.name = argv[i + 1];
        else if (option == "--program")
            program = argv[i + 1];
    }
    if (const char* x = std::getenv("PARVOLO_BENCH_XSERVER_PID"); x && env.name != "offscreen")
        env.xserver = static_cast<pid_t>(std::atol(x));
    if (const char* events = std::getenv("PARVOLO_BENCH_A11Y_EVENTS"); events && env.name == "a11y") {
        env.a11y = true;
        env.events = events;
        if (const char* root = std::getenv("PARVOLO_BENCH_A11Y_ROOT"))
            env.busRoot = static_cast<pid_t>(std::atol(root));
    }

    CompareUpdates(env, rounds);

    // In PARVOLO_BENCH_SHM when given (bench/run.sh gives a folder of its own, which it removes
    // however the run ends), else in /dev/shm.
    const char* shm = std::getenv("PARVOLO_BENCH_SHM");
    std::string dirPattern = std::string(shm && *shm ? shm : "/dev/shm") + "/parvolo-bench-XXXXXX";
    if (!mkdtemp(dirPattern.data()))
        return 0;
    const fs::path dir = dirPattern;
    const std::string source = (dir / "source").string();
    const std::uintmax_t sourceBytes = static_cast<std::uintmax_t>(mib) << 20;
    MakeRandom(source, sourceBytes);
    const std::string original = (dir / "original").string();
    fs::copy_file(source, original);

    struct Size {
        const char* name;
        SizeChoice choice;
        UINT bytes;
    };
    for (const Size size : {Size{"1.44M", SizeChoice::floppy1440K, 1457664}, Size{"zip", SizeChoice::zip100M, 100000000}}) {
        if (size.bytes > sourceBytes) {
            // The operation would only tell that the file needs no separating.
            std::printf("skip separate_%s_%s and unite_%s_%s: a piece of %u bytes is larger than the source of %zu MiB\n",
                        size.name, env.name.c_str(), size.name, env.name.c_str(), size.bytes, mib);
            continue;
        }
        RemovePieces(source);
        const std::string bytes = std::to_string(size.bytes);
        if (!Compare(env, std::string("separate_") + size.name, rounds,
                     {{"ours", [&] { return RunOurs("separate", source, size.choice); }},
                      {"engine", [&] { return RunOurs("separate", source, size.choice, false); }},
                      {"split", [&] { return Spawn({"split", "-b", bytes, "-d", "-a", "4", source, source + "."}); }}}))
            continue;
        const std::string first = FormatPieceName(CString(source), 0).str();
        std::vector<std::string> cat = {"cat"};
        for (const std::string& name : PieceNames(source))
            cat.push_back(name);
        Compare(env, std::string("unite_") + size.name, rounds,
                {{"ours", [&] { return RunOurs("unite", first, SizeChoice::none); }},
                 {"engine", [&] { return RunOurs("unite", first, SizeChoice::none, false); }},
                 {"cat", [&] { return Spawn(cat, source); }}});
        if (!env.a11y) {
            std::printf("peak_rss_mib separate_%s_%s %.1f\n", size.name, env.name.c_str(),
                        PeakMiB({Self(), "--child", "separate", source, std::to_string(static_cast<int>(size.choice))}));
            std::printf("peak_rss_mib unite_%s_%s %.1f\n", size.name, env.name.c_str(),
                        PeakMiB({Self(), "--child", "unite", first, "0"}));
        }
        std::fflush(stdout);
    }
    if (!Spawn({"cmp", "-s", source, original}))
        std::printf("error: the united file differs from the source\n");

    if (env.OnX() && !program.empty()) {
        if (sourceBytes >= 1457664) {
            RemovePieces(source);
            CompareProgram(env, program, dir.string(), source, rounds);
        } else {
            std::printf("skip separate_1.44M_program: a piece of 1457664 bytes is larger than the source of %zu MiB\n", mib);
        }
    }
    RemovePieces(source);
    fs::remove_all(dir);

    if (env.name == "offscreen") {
        // Memory while separating 1 and 5 GiB, on disk: flat.
        const char* tmp = std::getenv("TMPDIR");
        std::string bigPattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/parvolo-bench-XXXXXX";
        if (mkdtemp(bigPattern.data())) {
            for (int gib : {1, 5}) {
                const std::string big = bigPattern + "/sparse";
                { std::FILE* f = std::fopen(big.c_str(), "wb"); if (f) std::fclose(f); }
                std::error_code error;
                fs::resize_file(big, static_cast<std::uintmax_t>(gib) << 30, error);
                std::printf("peak_rss_mib separate_%dGiB_sparse %.1f\n", gib,
                            PeakMiB({Self(), "--child", "separate", big, std::to_string(static_cast<int>(SizeChoice::zip100M))}));
                RemovePieces(big);
                fs::remove(big, error);
            }
            fs::remove_all(bigPattern);
        }
    }

    if (!env.a11y)
        CompareStartup(env, rounds);
    return 0;
}
