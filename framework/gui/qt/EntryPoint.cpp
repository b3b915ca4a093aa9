// The program's entry point. The program reads no command line: Qt sees the program's path only.

#include <cstdio>
#include <cstring>
#include <string>

#include <QApplication>

#include "files/NativeFiles.h"
#include "gui/CWinApp.h"
#include "gui/qt/DisplayEnvironment.h"

int main(int argc, char* argv[])
{
    // A file system's limits reach the program as file errors, never as a signal that kills it.
    files::PrepareProcess();
    char fallbackName[] = "parvolo";
    char* programPath = argc > 0 && argv[0] ? argv[0] : fallbackName;
    PrepareDisplayEnvironment();
    if (const std::string missing = ChooseWindowSystem(); !missing.empty()) {
        const char* slash = std::strrchr(programPath, '/');
        std::fprintf(stderr, "%s: %s.\n", slash ? slash + 1 : programPath, missing.c_str());
        return 1;
    }
    int qtArgc = 1;
    char* qtArgv[] = {programPath, nullptr};
    QApplication application(qtArgc, qtArgv);
    // The program ends when its main window is destroyed, not when its last window closes.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    return AfxWinMain(programPath);
}
