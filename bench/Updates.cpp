#include "Updates.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "Measure.h"
#include "ProgressDlg.h"
#include "gui/qt/DrawnControls.h"

namespace bench {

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

}  // namespace bench
