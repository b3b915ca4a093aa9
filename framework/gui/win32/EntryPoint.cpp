// The program's entry point on Windows. The program reads no command line.

#include <string>

#include "base/win32/Unicode.h"
#include "files/NativeFiles.h"
#include "gui/CWinApp.h"
#include "gui/WindowSystem.h"

namespace {

// The full path of the program file, in UTF-8.
std::string ProgramPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return "parvolo";
        if (length < path.size()) {
            path.resize(length);
            return Utf8FromWide(path);
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int cmdShow)
{
    // NOTE: An operation runs without the event loop (the progress window paints itself), so
    // after a few seconds the system counts the windows as not responding. Its window manager
    // would then put a frozen copy titled "(Not Responding)" over each and hide the real progress.
    // Asked before the first window exists, it leaves the windows of this process as they are.
    ::DisableProcessWindowsGhosting();

    // Failed opens and file errors reach the program as such: Windows shows none of its own boxes
    // for a drive without a disk or a file that cannot be opened (the process's error mode).
    files::PrepareProcess();

    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_PROGRESS_CLASS | ICC_TAB_CLASSES | ICC_STANDARD_CLASSES;
    ::InitCommonControlsEx(&controls);

    if (CWinApp* app = AfxGetApp())
        app->m_nCmdShow = cmdShow;
    return AfxWinMain(ProgramPath().c_str());
}
