// Measures the separate and unite operations on the path the pages take, with the real progress
// window, against GNU split and cat on the same files in the same run, and against the floor of
// the copy rule: a bare loop that moves the same bytes in the same blocks with the same
// durability (FloorLoop.cpp, a program of its own). Each round runs ours, the loop, the same
// operation with no window at all (the engine alone) and the peer, in turn; on an X server at
// "1.44M" also the floor under the window's rule that each visible change is on the server before
// its call returns (Floor.h). It prints ours over the peer ("ratio CASE_ENV"), over the loop
// ("ratio CASE_ENV_over_floor"), over the window's floor ("ratio CASE_ENV_over_window_floor") and
// the loop over the peer ("ratio CASE_ENV_floor_over_peer"), each the median of the rounds'
// ratios with their spread. Also the peak resident memory of single runs, the start-up time of
// the program against a bare Qt window of the same size and against one with a line of text, and
// on an X server the real program timed from a click on "Start" to its done box.
//
//   parvolo_bench [--rounds N] [--mib M] [--env offscreen|x11|a11y] [--program PATH]
//                 [--commit inplace|rename|rename-named] [--only PART]
//
// --commit is the loop's way of making its files (FloorLoop.cpp; rename by default, the engine's
// way: each file made as a temporary file and linked to its name when whole). --only runs only the
// parts whose name holds PART: updates, separate_1.44M, unite_1.44M, separate_zip, unite_zip,
// memory, program, startup.
//
// The environment names the display the run is on (bench/run.sh sets each one up): offscreen, an
// X server (its process in PARVOLO_BENCH_XSERVER_PID, so that its CPU time is counted), or that X
// server with an accessibility bus and a listener on it (the bus's processes and the listener are
// the other descendants of the process in PARVOLO_BENCH_A11Y_ROOT; PARVOLO_BENCH_A11Y_EVENTS
// names the file where the listener writes a line for each event it gets).
//
// With PARVOLO_BENCH_EACH_ROUND set it also writes each contender's seconds of every round to the
// standard error. It prints and never fails a build. The files go to /dev/shm (tmpfs), or to
// $PARVOLO_BENCH_SHM; the 5 GiB sparse source for the memory figure goes to $TMPDIR or /tmp.
//
// Its parts: Runs (the operations as the pages run them), Floor (the floor under the window),
// Measure (timed runs, medians and the comparison of contenders), Processes (children and /proc
// accounting), Updates (the window's updates alone), Startup, and Program with X11Driver (the real
// program on an X server).

#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Floor.h"
#include "gui/qt/DisplayEnvironment.h"
#include "Measure.h"
#include "Pieces.h"
#include "Processes.h"
#include "Program.h"
#include "Runs.h"
#include "Startup.h"
#include "Updates.h"

using namespace bench;
namespace fs = std::filesystem;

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

    int rounds = 61;
    std::size_t mib = 128;
    Environment env;
    std::string program;
    std::string commit = "rename";
    std::string only;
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
        else if (option == "--commit")
            commit = argv[i + 1];
        else if (option == "--only")
            only = argv[i + 1];
    }
    const auto wanted = [&](const std::string& part) { return part.find(only) != std::string::npos; };
    if (const char* x = std::getenv("PARVOLO_BENCH_XSERVER_PID"); x && env.name != "offscreen")
        env.xserver = static_cast<pid_t>(std::atol(x));
    if (const char* events = std::getenv("PARVOLO_BENCH_A11Y_EVENTS"); events && env.name == "a11y") {
        env.a11y = true;
        env.events = events;
        if (const char* root = std::getenv("PARVOLO_BENCH_A11Y_ROOT"))
            env.busRoot = static_cast<pid_t>(std::atol(root));
    }

    // The cost of single updates is the mean of some 30000 calls a round: a few rounds do.
    if (wanted("updates"))
        CompareUpdates(env, std::min(rounds, 21));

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

    std::unique_ptr<BareWindow> bare;
    if (env.OnX())
        bare = std::make_unique<BareWindow>();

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
        // On an X server at "1.44M" also the floor of the window's rule, that each visible change
        // is on the server before its call returns (Floor.h).
        const bool floor = env.OnX() && size.choice == SizeChoice::floppy1440K && bare && bare->Ok();
        const auto contenders = [&](const std::string& operation, const std::string& path, SizeChoice choice,
                                    Contender peer) {
            std::vector<Contender> list = {{"ours", [=] { return RunOurs(operation, path, choice); }}};
            std::vector<std::string> loop = {operation, path};
            if (operation == "separate")
                loop.push_back(bytes);
            loop.insert(loop.end(), {"--commit", commit});
            const std::string output = (dir / "loop-output").string();
            list.push_back({"floor", [=] { return RunLoop(loop, output); }, Contender::Role::Loop});
            if (floor) {
                const std::vector<bool> changes = RecordVisibleChanges(operation, path, choice);
                const std::string label = operation + "_" + size.name + "_" + env.name;
                if (changes.empty()) {
                    std::printf("error %s: the changes of a run with the window could not be recorded\n", label.c_str());
                } else {
                    std::printf("floor_changes %s %zd of %zu calls\n", label.c_str(),
                                std::count(changes.begin(), changes.end(), true), changes.size());
                    list.push_back({"window floor",
                                    [=, &bare] { return RunFloor(operation, path, choice, *bare, changes); },
                                    Contender::Role::WindowFloor});
                }
            }
            list.push_back({"engine", [=] { return RunOurs(operation, path, choice, false); }, Contender::Role::Engine});
            list.push_back(std::move(peer));
            return list;
        };
        // NOTE: Every run starts with no pieces, and every unite with no united file: on a tmpfs,
        // freeing what the last run made costs some 10 % of a run and swings with what the rest of
        // the machine does, and it is no part of the copy.
        const std::string separate = std::string("separate_") + size.name, unite = std::string("unite_") + size.name;
        if (wanted(separate)) {
            if (!Compare(env, separate, rounds,
                         contenders("separate", source, size.choice,
                                    {"split", [&] { return Spawn({"split", "-b", bytes, "-d", "-a", "4", source, source + "."}); }}),
                         [&] { RemovePieces(source); }))
                continue;
        } else if (!RunOurs("separate", source, size.choice, false)) {
            continue;
        }
        const std::string first = FormatPieceName(CString(source), 0).str();
        std::vector<std::string> cat = {"cat"};
        for (const std::string& name : PieceNames(source))
            cat.push_back(name);
        if (wanted(unite))
            Compare(env, unite, rounds,
                    contenders("unite", first, SizeChoice::none, {"cat", [&] { return Spawn(cat, source); }}),
                    [&] { fs::remove(source); });
        if (!env.a11y && wanted("memory")) {
            std::printf("peak_rss_mib separate_%s_%s %.1f\n", size.name, env.name.c_str(),
                        PeakMiB({Self(), "--child", "separate", source, std::to_string(static_cast<int>(size.choice))}));
            std::printf("peak_rss_mib unite_%s_%s %.1f\n", size.name, env.name.c_str(),
                        PeakMiB({Self(), "--child", "unite", first, "0"}));
        }
        std::fflush(stdout);
    }
    bare.reset();
    if (!Spawn({"cmp", "-s", source, original}))
        std::printf("error: the united file differs from the source\n");

    if (env.OnX() && !program.empty() && wanted("program")) {
        if (sourceBytes >= 1457664) {
            RemovePieces(source);
            CompareProgram(env, program, dir.string(), source, rounds, commit);
        } else {
            std::printf("skip separate_1.44M_program: a piece of 1457664 bytes is larger than the source of %zu MiB\n", mib);
        }
    }
    RemovePieces(source);
    fs::remove_all(dir);

    if (env.name == "offscreen" && wanted("memory")) {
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

    if (!env.a11y && wanted("startup"))
        CompareStartup(env, rounds);
    return 0;
}
