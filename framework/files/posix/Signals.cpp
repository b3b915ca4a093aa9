// Stop requests on POSIX (NativeFiles.h): while an operation writes, SIGTERM, SIGHUP and SIGINT are
// only noted, and the process ends by the same signal once the operation has failed cleanly.

#include "files/NativeFiles.h"

#include <signal.h>
#include <unistd.h>

#include <iterator>

namespace files {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT};

volatile sig_atomic_t g_stopRequested = 0;
int g_noting = 0;
struct sigaction g_previous[std::size(kStopSignals)];

extern "C" void NoteStop(int signal) { g_stopRequested = signal; }

}  // namespace

void NoteStopRequests(bool on)
{
    if (on ? g_noting++ != 0 : --g_noting != 0)
        return;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
        if (on) {
            // A signal that the program was started to ignore (nohup: SIGHUP) stays ignored: it
            // is no request to stop.
            if (::sigaction(kStopSignals[i], nullptr, &g_previous[i]) == 0 && g_previous[i].sa_handler == SIG_IGN)
                continue;
            struct sigaction action {};
            action.sa_handler = NoteStop;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            ::sigaction(kStopSignals[i], &action, &g_previous[i]);
        } else {
            ::sigaction(kStopSignals[i], &g_previous[i], nullptr);
        }
    }
    // A request that came after the last file call ends the program now, as it asked.
    if (!on && g_stopRequested != 0)
        EndForStop(g_stopRequested);
    g_stopRequested = 0;
}

int NativeFiles::TakeStopRequest()
{
    const int signal = g_stopRequested;
    g_stopRequested = 0;
    return signal;
}

void EndForStop(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t only {};
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

}  // namespace files
