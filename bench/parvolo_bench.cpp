// Measures the separate and unite operations on the path the pages take, with the real progress
// window, against GNU split and cat on the same files in the same run, and prints ratios of the
// medians (ours / peer): below 1 is faster than the peer. Also the peak resident memory of single
// runs and the start-up time of the program against a bare Qt window of the same size.
//
//   parvolo_bench [--rounds N] [--mib M]
//
// It prints and never fails a build. The files go to /dev/shm (tmpfs); the 5 GiB sparse source
// for the memory figure goes to $TMPDIR or /tmp.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>

#include "CWinApp.h"
#include "ParvoloApp.h"
#include "ProgressDlg.h"
#include "Pieces.h"
#include "Separate.h"
#include "Unite.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Drives the operations as the pages do, with the real progress window; the outcome box is
// counted instead of shown, since nobody is there to dismiss it.
class BenchHost : public SeparateHost {
public:
    BenchHost(std::string path, int choice) : m_path(std::move(path)), m_choice(choice) {}
    UINT lastKind = 0;

    CString ReadPathText() override { return CString(m_path); }
    int ReadSizeChoice() override { return m_choice; }
    int ReadCustomSize() override { return kCustomSizeOutOfRange; }
    int ShowMessage(const CString&, const CString&, UINT kind) override
    {
        lastKind = kind;
        return IDOK;
    }
    std::unique_ptr<ProgressView> ShowProgress() override { return std::make_unique<CProgressDlg>(); }

private:
    std::string m_path;
    int m_choice;
};

bool RunOurs(const std::string& operation, const std::string& path, int choice)
{
    BenchHost host(path, choice);
    if (operation == "separate")
        SeparateFile(host);
    else
        UniteFiles(host);
    return host.lastKind == (MB_OK | MB_ICONEXCLAMATION);
}

// Starts ARGS with standard output to OUTPUT (when given) and waits; returns the child's usage.
bool Spawn(const std::vector<std::string>& args, const std::string& output = {}, struct rusage* usage = nullptr)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty())
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return false;
    int status = 0;
    struct rusage ignored {};
    if (wait4(child, &status, 0, usage ? usage : &ignored) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Seconds(const std::function<bool()>& run)
{
    const auto start = Clock::now();
    if (!run()) {
        std::fprintf(stderr, "a run failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs OURS and PEER once each untimed, then ROUNDS times each, alternating, and prints the ratio
// of the medians.
void Compare(const char* name, int rounds, const std::function<bool()>& ours, const std::function<bool()>& peer)
{
    Seconds(ours);
    Seconds(peer);
    std::vector<double> a, b;
    for (int i = 0; i < rounds; ++i) {
        a.push_back(Seconds(ours));
        b.push_back(Seconds(peer));
    }
    std::printf("ratio %s %.3f\n", name, Median(a) / Median(b));
    std::fprintf(stderr, "  %s: ours %.3f s, peer %.3f s (medians of %d)\n", name, Median(a), Median(b), rounds);
    std::fflush(stdout);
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

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc >= 3 && std::string(argv[1]) == "--startup")
        return Startup(argc, argv);
    QApplication app(argc, argv);
    if (argc == 5 && std::string(argv[1]) == "--child")
        return RunOurs(argv[2], argv[3], std::atoi(argv[4])) ? 0 : 1;

    int rounds = 7;
    std::size_t mib = 1024;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--rounds")
            rounds = std::atoi(argv[i + 1]);
        else if (std::string(argv[i]) == "--mib")
            mib = static_cast<std::size_t>(std::atol(argv[i + 1]));
    }

    std::string dirPattern = "/dev/shm/parvolo-bench-XXXXXX";
    if (!mkdtemp(dirPattern.data()))
        return 1;
    const fs::path dir = dirPattern;
    const std::string source = (dir / "source").string();
    MakeRandom(source, mib << 20);
    const std::string original = (dir / "original").string();
    fs::copy_file(source, original);

    struct Size {
        const char* name;
        int choice;
        UINT bytes;
    };
    for (const Size size : {Size{"1.44M", IDC_SIZE_1440K, 1457664}, Size{"zip", IDC_SIZE_ZIP, 100000000}}) {
        RemovePieces(source);
        const std::string bytes = std::to_string(size.bytes);
        Compare((std::string("separate_") + size.name).c_str(), rounds,
                [&] { return RunOurs("separate", source, size.choice); },
                [&] { return Spawn({"split", "-b", bytes, "-d", "-a", "4", source, source + "."}); });
        const std::string first = FormatPieceName(CString(source), 0).str();
        std::vector<std::string> cat = {"cat"};
        for (const std::string& name : PieceNames(source))
            cat.push_back(name);
        Compare((std::string("unite_") + size.name).c_str(), rounds,
                [&] { return RunOurs("unite", first, 0); }, [&] { return Spawn(cat, source); });
        std::printf("peak_rss_mib separate_%s %.1f\n", size.name,
                    PeakMiB({Self(), "--child", "separate", source, std::to_string(size.choice)}));
        std::printf("peak_rss_mib unite_%s %.1f\n", size.name, PeakMiB({Self(), "--child", "unite", first, "0"}));
        std::fflush(stdout);
    }
    if (!Spawn({"cmp", "-s", source, original}))
        std::printf("error: the united file differs from the source\n");
    fs::remove_all(dir);

    // Memory while separating 5 GiB, on disk: flat against 1 GiB.
    const char* tmp = std::getenv("TMPDIR");
    std::string bigPattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/parvolo-bench-XXXXXX";
    if (mkdtemp(bigPattern.data())) {
        for (int gib : {1, 5}) {
            const std::string big = bigPattern + "/sparse";
            { std::FILE* f = std::fopen(big.c_str(), "wb"); std::fclose(f); }
            fs::resize_file(big, static_cast<std::uintmax_t>(gib) << 30);
            std::printf("peak_rss_mib separate_%dGiB_sparse %.1f\n", gib,
                        PeakMiB({Self(), "--child", "separate", big, std::to_string(IDC_SIZE_ZIP)}));
            RemovePieces(big);
            fs::remove(big);
        }
        fs::remove_all(bigPattern);
    }

    // Start-up to a painted main window, against a bare window of the same size.
    std::string size;
    {
        std::string sizeFile = (fs::temp_directory_path() / "parvolo-bench-size").string();
        Spawn({Self(), "--startup", "ours"}, sizeFile);
        FILE* in = std::fopen(sizeFile.c_str(), "r");
        int w = 0, h = 0;
        if (in && std::fscanf(in, "%d %d", &w, &h) == 2)
            size = std::to_string(w) + " " + std::to_string(h);
        if (in)
            std::fclose(in);
        fs::remove(sizeFile);
    }
    const std::string w = size.substr(0, size.find(' ')), h = size.substr(size.find(' ') + 1);
    Compare("startup", std::max(rounds, 9), [&] { return Spawn({Self(), "--startup", "ours"}, "/dev/null"); },
            [&] { return Spawn({Self(), "--startup", "bare", w, h}, "/dev/null"); });
    Compare("startup_vs_window_with_text", std::max(rounds, 9),
            [&] { return Spawn({Self(), "--startup", "ours"}, "/dev/null"); },
            [&] { return Spawn({Self(), "--startup", "text", w, h}, "/dev/null"); });
    return 0;
}
