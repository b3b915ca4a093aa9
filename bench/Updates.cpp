/*
 * A thousand pieces' worth of progress updates are replayed on a real progress window, with each
 * call timed by itself. Every round does this twice, first with the window's own bar and then with
 * a PlainBar laid over it, and index 0 or 1 of the result arrays tells the two apart. The X
 * server's CPU time is taken as a difference across a whole pass, so it covers percent and status
 * calls together. Medians over the rounds are printed for the calls, means for the server.
 */
#include "Updates.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "gui/qt/QtBridge.h"
#include "Measure.h"
#include "ProgressDlg.h"
#include "resource.h"

namespace bench {

namespace {

// The peer of the progress bar's own way to the screen: a bar of the same blocks, laid over it
// in the same window, that shows each change as a Qt widget does, with a repaint of the changed
// blocks through a paint event.
class PlainBar final : public QWidget {
public:
    explicit PlainBar(QWidget& over) : QWidget(over.parentWidget())
    {
        setGeometry(over.geometry());
        // Promises Qt that each paint covers its whole area, so no background is filled in
        // beforehand; paintEvent keeps this by filling the event's rectangle first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        show();
        raise();
    }

    void SetPercent(float percent)
    {
        const int position = std::clamp(static_cast<int>(percent), 0, 100);
        if (position == m_position)
            return;
        // Taking the lower and the higher position lets a fall back to 0 repaint the blocks to be
        // cleared. At width 200 and height 18 a step is 14 pixels: 50 and 51 percent both show 8
        // blocks, so nothing is painted, while 57 shows 9 and repaints the 14 pixels from x = 112.
        const int from = Blocks(std::min(m_position, position));
        const int to = Blocks(std::max(m_position, position));
        // Stored before the repaint, which calls paintEvent at once and draws from this value.
        m_position = position;
        if (from != to)
            repaint(QRect(from * Step(), 0, (to - from) * Step(), height()));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().window());
        for (int block = 0; block < Blocks(m_position); ++block)
            painter.fillRect(QRect(block * Step(), 0, BlockWidth(), height()) & event->rect(), palette().highlight());
    }

private:
    int BlockWidth() const { return std::max(2, height() * 2 / 3); }
    int Step() const { return BlockWidth() + 2; }
    // Rounds up, so a block appears as soon as the position reaches its first pixel.
    int Blocks(int position) const { return (width() * position / 100 + Step() - 1) / Step(); }

    int m_position = 0;
};

}  // namespace

void CompareUpdates(const Environment& env, int rounds)
{
    constexpr int kPieces = 1000;
    std::vector<double> percent[2], status[2], server[2];
    // Round -1 warms up both ways, and its figures are dropped.
    for (int round = -1; round < rounds; ++round) {
        for (int plain = 0; plain < 2; ++plain) {
            CProgressDlg progress;
            // Declared after the progress window so that it is destroyed first. The window's
            // widgets are its Qt parents and would otherwise delete it before this pointer does.
            std::unique_ptr<PlainBar> plainBar;
            if (plain) {
                QWidget* bar = WidgetOf(progress.GetDlgItem(IDC_PROGRESS));
                if (!bar)
                    return;
                plainBar = std::make_unique<PlainBar>(*bar);
            }
            const auto setPercent = [&](float value) {
                if (plainBar)
                    plainBar->SetPercent(value);
                else
                    progress.SetPercent(value);
            };
            double percentSeconds = 0, statusSeconds = 0;
            long percentCalls = 0;
            const double x0 = env.XServerCpu();
            CString text;
            for (int piece = 1; piece <= kPieces; ++piece) {
                auto start = Clock::now();
                setPercent(0);
                percentSeconds += std::chrono::duration<double>(Clock::now() - start).count();
                ++percentCalls;
                text.Format("Creating File:  %d", piece);
                start = Clock::now();
                progress.SetStatusText(text);
                statusSeconds += std::chrono::duration<double>(Clock::now() - start).count();
                // 1457664 bytes hold 29 whole blocks of 50000 with 7664 left over. The first move
                // is to about 3.43 percent and the last to about 99.47, so the bar does not reach
                // 100 before the next reset.
                for (long left = 1457664 - 50000, k = 1; k <= 29; left -= 50000, ++k) {
                    start = Clock::now();
                    setPercent(static_cast<float>((1.0 - left / 1457664.0) * 100.0));
                    percentSeconds += std::chrono::duration<double>(Clock::now() - start).count();
                    ++percentCalls;
                }
            }
            if (round >= 0) {
                percent[plain].push_back(percentSeconds * 1e6 / static_cast<double>(percentCalls));
                status[plain].push_back(statusSeconds * 1e6 / kPieces);
                // A pass makes 30 percent calls and one status call per piece, so the server's
                // time is divided by 31000.
                server[plain].push_back((env.XServerCpu() - x0) * 1e6 / static_cast<double>(percentCalls + kPieces));
            }
        }
    }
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
