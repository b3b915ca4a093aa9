// Measures what the progress window's two updates cost on the platform in use, the way a run of
// "1.44M" pieces drives them: per piece a reset to 0, a new status line, and 29 bar changes.
//   parvolo_progress_cost [PIECES]   (QT_QPA_PLATFORM picks the platform; offscreen by default)

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "CWinApp.h"
#include "ParvoloApp.h"
#include "ProgressDlg.h"

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    const int pieces = argc > 1 ? std::atoi(argv[1]) : 2000;

    CParvoloApp app;
    AfxWinInit("parvolo");
    app.InitInstance();
    qint64 statusNanoseconds = 0;
    qint64 percentNanoseconds = 0;
    qint64 slowestPercent = 0;
    qint64 slowestStatus = 0;
    long percentChanges = 0;
    {
        CProgressDlg progress;
        QElapsedTimer clock;
        CString status;
        for (int piece = 1; piece <= pieces; ++piece) {
            clock.start();
            progress.SetPercent(0);
            percentNanoseconds += clock.nsecsElapsed();
            ++percentChanges;
            status.Format("Creating File:  %d", piece);
            clock.start();
            progress.SetStatusText(status);
            statusNanoseconds += clock.nsecsElapsed();
            slowestStatus = std::max(slowestStatus, clock.nsecsElapsed());
            const double size = 1457664.0;
            for (long left = 1457664 - 50000, k = 1; k <= 29; left -= 50000, ++k) {
                clock.start();
                progress.SetPercent(static_cast<float>((1.0 - left / size) * 100.0));
                percentNanoseconds += clock.nsecsElapsed();
                slowestPercent = std::max(slowestPercent, clock.nsecsElapsed());
                ++percentChanges;
            }
        }
    }
    app.m_pMainWnd->DestroyWindow();
    std::printf("platform %s: SetPercent %.1f us per change (%ld changes, slowest %.1f us), "
                "SetStatusText %.1f us per call (%d calls, slowest %.1f us)\n",
                qPrintable(QGuiApplication::platformName()), percentNanoseconds / 1000.0 / percentChanges,
                percentChanges, slowestPercent / 1000.0, statusNanoseconds / 1000.0 / pieces, pieces,
                slowestStatus / 1000.0);
    return 0;
}
