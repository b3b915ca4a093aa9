#include "Program.h"

#include <signal.h>
#include <sys/wait.h>

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gui/CWinApp.h"
#include "gui/CWnd.h"
#include "Measure.h"
#include "Messages.h"
#include "ParvoloApp.h"
#include "Processes.h"
#include "Runs.h"
#include "X11Driver.h"

namespace bench {

namespace {

namespace fs = std::filesystem;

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

}  // namespace

void CompareProgram(const Environment& env, const std::string& program, const std::string& dir,
                    const std::string& source, int rounds, const std::string& commit)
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
    if (child < 0 || !x.WaitForWindow(msg::kProgramCaption, 30)) {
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
    const std::string output = (fs::path(dir) / "loop-output").string();
    const auto loop = [&] { return RunLoop({"separate", source, bytes, "--commit", commit}, output); };

    std::vector<double> a, b, floor, with;
    for (int round = 0; round < rounds; ++round) {
        // The loop and the peer take turns at coming right after ours; each run starts with no
        // pieces, as in Compare.
        Sample l, p;
        if (round % 2) {
            RemovePieces(source);
            l = Measure(env, loop);
        }
        RemovePieces(source);
        const Sample s = Measure(env, ours, true);
        if (!s.ok || !dismiss()) {
            std::printf("error %s: no done box came, or it did not go\n", label.c_str());
            end();
            return;
        }
        RemovePieces(source);
        p = Measure(env, peer);
        if (round % 2 == 0) {
            RemovePieces(source);
            l = Measure(env, loop);
        }
        if (!p.ok || !l.ok) {
            std::printf("error %s: a run of split or of the floor failed\n", label.c_str());
            end();
            return;
        }
        a.push_back(s.seconds);
        with.push_back(s.seconds + s.xserver);
        b.push_back(p.seconds);
        floor.push_back(l.seconds);
    }
    end();
    PrintRatio("ratio", label, RatiosOfRounds(a, b));
    PrintRatio("ratio", label + "_over_floor", RatiosOfRounds(a, floor));
    double server = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        server += (with[i] - a[i]) / static_cast<double>(a.size());
    std::printf("xserver_cpu_ms %s %.1f\n", label.c_str(), server * 1000);
    PrintRatio("ratio_with_xserver", label, RatiosOfRounds(with, b));
    std::fprintf(stderr, "  %s: ours %.3f s, floor %.3f s, split %.3f s (medians of %d)\n", label.c_str(), Median(a),
                 Median(floor), Median(b), rounds);
    std::fflush(stdout);
}

}  // namespace bench
