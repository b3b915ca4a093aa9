#include "gui/qt/DisplayEnvironment.h"

#include <QByteArray>
#include <QtGlobal>

void PrepareDisplayEnvironment()
{
    // NOTE: With shared-memory images the X11 backend waits for the server after each paint
    // before it paints the same place again: a round trip for every move of a progress bar. The
    // program's windows are small, so plain image transfers are cheaper (measured by the
    // benchmark, bench/run.sh).
    if (qEnvironmentVariableIsEmpty("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}
