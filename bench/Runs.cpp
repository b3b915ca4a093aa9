/*
 * The program's operations run inside this process through a BenchHost, and the kind of box it
 * last recorded decides whether a run succeeded. The bare loop runs as a child instead, and the
 * time it prints is read back from its output file and passed on with ReportSeconds. TimedWindow
 * wraps the real progress window to add up the time its calls take, apart from the run's total.
 * The remaining functions prepare and clear the files that the runs work on.
 */
#include "Runs.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

#include "BenchHost.h"
#include "Measure.h"
#include "Pieces.h"
#include "Processes.h"
#include "ProgressDlg.h"
#include "Separate.h"
#include "Unite.h"

namespace bench {

namespace {

namespace fs = std::filesystem;

// The real progress window, with the time spent in its calls counted (CountWindowTime).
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
        // Destroyed by hand so that closing the window falls inside the timed span; the member's
        // own destruction would come after Count.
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
        CountWindowTime(std::chrono::duration<double>(Clock::now() - start).count());
    }

    std::unique_ptr<CProgressDlg> m_window;
};

}  // namespace

bool RunWith(const std::string& operation, const std::string& path, SizeChoice choice, const ViewMaker& makeView)
{
    BenchHost host(path, choice, makeView);
    // Any OPERATION other than "separate" is run as a unite.
    if (operation == "separate")
        SeparateFile(host);
    else
        UniteFiles(host);
    return host.lastKind == kDoneBox;
}

bool RunLoop(const std::vector<std::string>& args, const std::string& output)
{
    std::vector<std::string> command = {PARVOLO_FLOOR_LOOP};
    command.insert(command.end(), args.begin(), args.end());
    command.push_back("--time");
    if (!Spawn(command, output))
        return false;
    double seconds = 0;
    std::FILE* in = std::fopen(output.c_str(), "r");
    // The output must begin with the time, as in "seconds 0.25". Anything else makes the run count
    // as failed, and no time is reported.
    const bool read = in && std::fscanf(in, "seconds %lf", &seconds) == 1;
    if (in)
        std::fclose(in);
    if (read)
        ReportSeconds(seconds);
    return read;
}

bool RunOurs(const std::string& operation, const std::string& path, SizeChoice choice, bool window)
{
    if (window)
        return RunWith(operation, path, choice, [] { return std::make_unique<TimedWindow>(); });
    return RunWith(operation, path, choice, [] { return std::make_unique<NoWindow>(); });
}

std::vector<std::string> PieceNames(const std::string& base)
{
    std::vector<std::string> names;
    // Stops at the first gap: with pieces 0, 1 and 3 on disk it returns 0 and 1, so RemovePieces
    // leaves 3 where it is.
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
    // 131072 words of 8 bytes, a block of 1 MiB.
    std::vector<std::uint64_t> block(1 << 17);
    FILE* out = std::fopen(path.c_str(), "wb");
    for (std::size_t done = 0; done < bytes;) {
        for (std::uint64_t& word : block)
            word = random();
        // The last write is cut to what remains: 2.5 MiB go out as 1, 1 and 0.5. Since blocks are
        // filled whole and the seed is fixed, a shorter file is a prefix of a longer one.
        const std::size_t n = std::min(bytes - done, block.size() * sizeof(std::uint64_t));
        std::fwrite(block.data(), 1, n, out);
        done += n;
    }
    std::fclose(out);
}

}  // namespace bench
