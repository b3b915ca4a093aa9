// The program's entry point. The program reads no command line: Qt sees the program's path only.

#include <QApplication>

#include "CWinApp.h"

int main(int argc, char* argv[])
{
    char fallbackName[] = "parvolo";
    char* programPath = argc > 0 && argv[0] ? argv[0] : fallbackName;
    // NOTE: With shared-memory images the X11 backend waits for the server after each paint
    // before it paints the same place again: a round trip for every move of a progress bar. The
    // program's windows are small, so plain image transfers are cheaper (half the cost, measured).
    if (qEnvironmentVariableIsEmpty("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    int qtArgc = 1;
    char* qtArgv[] = {programPath, nullptr};
    QApplication application(qtArgc, qtArgv);
    // The program ends when its main window is destroyed, not when its last window closes.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    return AfxWinMain(programPath);
}
