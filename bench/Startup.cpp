/*
 * The same executable plays both parts. As the parent, CompareStartup runs itself again with
 * "--startup" and has Compare measure those children; as the child, Startup opens one window and
 * ends at its first paint. An extra run of the program's window comes first, to learn its size
 * from the line the child prints, so that the peer windows can be given the same size.
 */
#include "Startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gui/CWinApp.h"
#include "Measure.h"
#include "ParvoloApp.h"
#include "Processes.h"

namespace bench {

namespace {

namespace fs = std::filesystem;

// Ends the process once a top-level window has been painted.
class EndAfterFirstPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && widget && widget->isWindow()) {
            std::printf("%d %d\n", widget->width(), widget->height());
            std::fflush(stdout);
            // A filter sees the event before the widget does, so ending here would come before the
            // painting. The queued call waits until control is back in the event loop. _exit does
            // not flush stdio, hence the fflush before it.
            QMetaObject::invokeMethod(qApp, [] { _exit(0); }, Qt::QueuedConnection);
        }
        return false;
    }
};

}  // namespace

int Startup(int argc, char** argv)
{
    // Qt is shown the program's name alone, so it does not try to read the "--startup" arguments.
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
    // The size counts when both numbers are given, which makes argc 5; otherwise the window is 400
    // by 300.
    bare.resize(argc > 4 ? std::atoi(argv[3]) : 400, argc > 4 ? std::atoi(argv[4]) : 300);
    // The label belongs to the window, which deletes it, and must exist before show() to appear
    // along with it.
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
        // mkstemp writes the final name into the string in place. The descriptor is closed at once
        // because the child opens the file by name.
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
    // "800 600" is split at the blank into "800" and "600".
    const std::string w = size.substr(0, size.find(' ')), h = size.substr(size.find(' ') + 1);
    const auto ours = [&] { return Spawn({Self(), "--startup", "ours"}, "/dev/null"); };
    // At least nine rounds are run: 5 becomes 9, while 20 stays 20.
    Compare(env, "startup", std::max(rounds, 9),
            {{"ours", ours}, {"bare window", [&] { return Spawn({Self(), "--startup", "bare", w, h}, "/dev/null"); }}});
    Compare(env, "startup_vs_window_with_text", std::max(rounds, 9),
            {{"ours", ours}, {"window with text", [&] { return Spawn({Self(), "--startup", "text", w, h}, "/dev/null"); }}});
}

}  // namespace bench
