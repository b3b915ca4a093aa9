// Measures the Windows program's separate and unite under Wine against a bare Win32 copy loop
// built by the same toolchain and run in the same process (so under the same Wine prefix and
// server): the loop reads and writes the same 50000-byte blocks into the same pieces, flushes each
// file (FlushFileBuffers) and closes it. Ours runs as the pages run it: the main window up, a real
// "Working..." window for each run, the outcome box counted instead of shown. A third contender,
// the engine with no window, tells the window's share from the files library's. Prints
//   ratio CASE_wine OURS/PEER        medians of alternated rounds; below 1 is faster
//   gui_over_engine CASE_wine X      ours with its window over the engine alone
//   window_ms CASE_wine X            time inside the progress window's calls (median)
//   flush_ms CASE_wine X             time inside FlushFileBuffers in the copy loop (median)
//   seconds CASE_wine OURS ENGINE PEER
//   bar_move_ms_wine OURS BARE       one move of the bar: SetPercent against PBM_SETPOS on the
//                                    system's progress bar in a bare window of its own
// and never fails a build: bash bench/wine.sh runs it.
//
//   parvolo_wine_bench FOLDER MIB ROUNDS

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchHost.h"
#include "files/CFile.h"
#include "gui/CWinApp.h"
#include "gui/CWnd.h"
#include "OperationHost.h"
#include "ParvoloApp.h"
#include "Pieces.h"
#include "ProgressDlg.h"
#include "resource.h"
#include "Separate.h"
#include "Unite.h"

namespace {

double Now()
{
    static const double frequency = [] {
        LARGE_INTEGER f{};
        ::QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t{};
    ::QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / frequency;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::wstring Wide(const std::string& text)
{
    std::wstring wide;
    for (const char c : text)
        wide.push_back(static_cast<unsigned char>(c));  // the names here are ASCII
    return wide;
}

double g_windowSeconds = 0;

// The real progress window, with the time spent in its calls counted.
class TimedWindow final : public ProgressView {
public:
    TimedWindow()
    {
        const double start = Now();
        m_window = std::make_unique<CProgressDlg>();
        g_windowSeconds += Now() - start;
    }
    ~TimedWindow() override
    {
        const double start = Now();
        m_window.reset();
        g_windowSeconds += Now() - start;
    }
    void SetStatusText(CString text) override
    {
        const double start = Now();
        m_window->SetStatusText(std::move(text));
        g_windowSeconds += Now() - start;
    }
    void SetPercent(float percent) override
    {
        const double start = Now();
        m_window->SetPercent(percent);
        g_windowSeconds += Now() - start;
    }

private:
    std::unique_ptr<CProgressDlg> m_window;
};

bool RunOurs(bool separate, const std::string& path, SizeChoice choice, bool window)
{
    BenchHost host(path, choice, [window]() -> std::unique_ptr<ProgressView> {
        if (window)
            return std::make_unique<TimedWindow>();
        return std::make_unique<NoWindow>();
    });
    try {
        if (separate)
            SeparateFile(host);
        else
            UniteFiles(host);
    } catch (const CFileException& error) {
        std::printf("error: %s\n", error.GetErrorMessage().str().c_str());
        return false;
    }
    return host.lastKind == kDoneBox;
}

double g_flushSeconds = 0;

// The bare loop: blocks of kChunkBytes, each written file flushed, then closed.
class CopyLoop {
public:
    CopyLoop() : m_block(kChunkBytes) {}

    bool Separate(const std::string& source, DWORD pieceBytes)
    {
        const HANDLE in = Open(source, GENERIC_READ, OPEN_EXISTING);
        if (in == INVALID_HANDLE_VALUE)
            return false;
        LARGE_INTEGER length{};
        ::GetFileSizeEx(in, &length);
        const long long count = length.QuadPart / pieceBytes + 1;
        bool ok = true;
        for (long long n = 0; n < count && ok; ++n) {
            const HANDLE out = Open(PieceName(source, n), GENERIC_WRITE, CREATE_ALWAYS);
            if (out == INVALID_HANDLE_VALUE)
                return ::CloseHandle(in), false;
            for (DWORD left = pieceBytes; left > 0 && ok;) {
                DWORD got = 0;
                ok = ::ReadFile(in, m_block.data(), std::min<DWORD>(left, kChunkBytes), &got, nullptr);
                if (!ok || got == 0)
                    break;
                DWORD put = 0;
                ok = ::WriteFile(out, m_block.data(), got, &put, nullptr) && put == got;
                left -= got;
            }
            ok = Finish(out) && ok;
        }
        ::CloseHandle(in);
        return ok;
    }

    bool Unite(const std::string& target)
    {
        const HANDLE out = Open(target, GENERIC_WRITE, CREATE_ALWAYS);
        if (out == INVALID_HANDLE_VALUE)
            return false;
        bool ok = true;
        for (long long n = 0; ok; ++n) {
            const HANDLE in = Open(PieceName(target, n), GENERIC_READ, OPEN_EXISTING);
            if (in == INVALID_HANDLE_VALUE)
                break;
            DWORD got = 0;
            while ((ok = ::ReadFile(in, m_block.data(), kChunkBytes, &got, nullptr)) && got > 0) {
                DWORD put = 0;
                ok = ::WriteFile(out, m_block.data(), got, &put, nullptr) && put == got;
                if (!ok)
                    break;
            }
            ::CloseHandle(in);
        }
        return Finish(out) && ok;
    }

private:
    static HANDLE Open(const std::string& name, DWORD access, DWORD disposition)
    {
        return ::CreateFileW(Wide(name).c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    static std::string PieceName(const std::string& path, long long n)
    {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%04lld", n);
        return path + suffix;
    }
    static bool Finish(HANDLE file)
    {
        const double start = Now();
        const bool flushed = ::FlushFileBuffers(file);
        g_flushSeconds += Now() - start;
        return ::CloseHandle(file) && flushed;
    }

    std::vector<char> m_block;
};

// FNV-1a of the file's bytes, to see that a unite gave the source back.
unsigned long long Digest(const std::string& name)
{
    const HANDLE file = ::CreateFileW(Wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    unsigned long long hash = 1469598103934665603ull;
    std::vector<unsigned char> block(1 << 20);
    DWORD got = 0;
    while (file != INVALID_HANDLE_VALUE &&
           ::ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &got, nullptr) && got > 0)
        for (DWORD i = 0; i < got; ++i)
            hash = (hash ^ block[i]) * 1099511628211ull;
    if (file != INVALID_HANDLE_VALUE)
        ::CloseHandle(file);
    return hash;
}

bool MakeSource(const std::string& name, long long bytes)
{
    const HANDLE file = ::CreateFileW(Wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::vector<unsigned char> block(1 << 20);
    unsigned state = 12345;
    bool ok = true;
    for (long long left = bytes; left > 0 && ok;) {
        for (unsigned char& byte : block)
            byte = static_cast<unsigned char>((state = state * 1664525u + 1013904223u) >> 24);
        const DWORD now = static_cast<DWORD>(std::min<long long>(left, static_cast<long long>(block.size())));
        DWORD put = 0;
        ok = ::WriteFile(file, block.data(), now, &put, nullptr) && put == now;
        left -= now;
    }
    return ::CloseHandle(file) && ok;
}

void RemovePieces(const std::string& path)
{
    for (long long n = 0;; ++n) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%04lld", n);
        if (!::DeleteFileW(Wide(path + suffix).c_str()))
            break;
    }
}

// The milliseconds that one move of a progress bar takes, over MOVES moves of one step each.
template <class Move>
double MoveMilliseconds(Move move)
{
    constexpr int kMoves = 200;
    const double start = Now();
    for (int i = 0; i < kMoves; ++i)
        move(i % 100 + 1);
    return (Now() - start) * 1000 / kMoves;
}

void CompareBarMoves()
{
    double ours = 0;
    {
        CProgressDlg progress;
        ours = MoveMilliseconds([&](int percent) { progress.SetPercent(static_cast<float>(percent)); });
    }
    const HWND window = ::CreateWindowExW(0, L"STATIC", L"bare", WS_POPUP | WS_VISIBLE | WS_CAPTION, 100, 100, 300, 80,
                                          nullptr, nullptr, nullptr, nullptr);
    const HWND bar = ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 5, 20, 250, 20,
                                       window, nullptr, nullptr, nullptr);
    ::UpdateWindow(window);
    const double bare = MoveMilliseconds([&](int percent) { ::SendMessageW(bar, PBM_SETPOS, percent, 0); });
    ::DestroyWindow(window);
    std::printf("bar_move_ms_wine %.2f %.2f\n", ours, bare);
    std::fflush(stdout);
}

struct Sample {
    double seconds = 0;
    double window = 0;
    double flush = 0;
};

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: parvolo_wine_bench FOLDER MIB ROUNDS\n");
        return 2;
    }
    const std::string folder = argv[1];
    const long long bytes = std::atoll(argv[2]) * 1024 * 1024;
    const int rounds = std::max(1, std::atoi(argv[3]));
    const std::string source = folder + "\\source.bin";
    if (!MakeSource(source, bytes)) {
        std::printf("error: no source of %s MiB in %s\n", argv[2], folder.c_str());
        return 1;
    }
    const unsigned long long digest = Digest(source);

    // The program as it runs: its application object and its main window, whose progress window
    // each run of ours shows.
    CParvoloApp app;
    AfxWinInit("parvolo");
    app.InitInstance();

    struct Size {
        const char* name;
        SizeChoice choice;
        DWORD bytes;
    };
    CompareBarMoves();
    CopyLoop loop;
    for (const Size size : {Size{"1.44M", SizeChoice::floppy1440K, 1457664}, Size{"100MZip", SizeChoice::zip100M, 100000000}}) {
        if (bytes < static_cast<long long>(size.bytes)) {
            std::printf("skip separate_%s_wine and unite_%s_wine: the source is smaller than a piece\n", size.name,
                        size.name);
            continue;
        }
        for (const bool separate : {true, false}) {
            const std::string label = std::string(separate ? "separate_" : "unite_") + size.name + "_wine";
            // The contenders: ours with its window, the engine alone, the copy loop (the peer).
            std::vector<Sample> samples[3];
            bool ok = true;
            for (int round = -1; round < rounds && ok; ++round) {
                for (int contender = 0; contender < 3 && ok; ++contender) {
                    if (separate)
                        RemovePieces(source);
                    g_windowSeconds = 0;
                    g_flushSeconds = 0;
                    const double start = Now();
                    if (contender == 2)
                        ok = separate ? loop.Separate(source, size.bytes) : loop.Unite(source);
                    else
                        ok = RunOurs(separate, source + (separate ? "" : ".0000"), size.choice, contender == 0);
                    const Sample sample{Now() - start, g_windowSeconds, g_flushSeconds};
                    // Every contender's unite gives the source back (checked once, untimed).
                    if (ok && !separate && round < 0)
                        ok = Digest(source) == digest;
                    if (!ok)
                        std::printf("error %s: a run of contender %d failed\n", label.c_str(), contender);
                    if (round >= 0)
                        samples[contender].push_back(sample);
                }
            }
            if (!ok)
                continue;
            const auto median = [&](int contender, double Sample::*field) {
                std::vector<double> values;
                for (const Sample& sample : samples[contender])
                    values.push_back(sample.*field);
                return Median(values);
            };
            const double ours = median(0, &Sample::seconds);
            const double engine = median(1, &Sample::seconds);
            const double peer = median(2, &Sample::seconds);
            std::printf("ratio %s %.3f\n", label.c_str(), ours / peer);
            std::printf("gui_over_engine %s %.3f\n", label.c_str(), ours / engine);
            std::printf("window_ms %s %.1f\n", label.c_str(), median(0, &Sample::window) * 1000);
            std::printf("flush_ms %s %.1f\n", label.c_str(), median(2, &Sample::flush) * 1000);
            std::printf("seconds %s %.3f %.3f %.3f\n", label.c_str(), ours, engine, peer);
            std::fflush(stdout);
        }
        RemovePieces(source);
    }
    app.m_pMainWnd->DestroyWindow();
    ::DeleteFileW(Wide(source).c_str());
    return 0;
}
