#pragma once
// Inside the framework only: its exception guard. Everything that the framework calls of the
// program from the toolkit's event dispatch runs inside it, so that no exception crosses that
// dispatch.
//
// A CException is reported in one box owned by the main window, with the stop icon, a single OK
// button, the application's name as caption and the exception's own message as text. Running out
// of memory (CMemoryException or std::bad_alloc) is reported with the exclamation icon in a box
// that blocks every window of the program. A CStopException shows nothing: it ends the program
// with the signal that asked it to stop. Anything else thrown is reported like a CException.
// After the box the program goes on.

#include <utility>

void ReportCurrentException() noexcept;

template <class Function>
void RunGuarded(Function&& function) noexcept
{
    try {
        std::forward<Function>(function)();
    } catch (...) {
        ReportCurrentException();
    }
}
