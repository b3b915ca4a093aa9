// Grabs the two pages of the main window and the progress window into PNG files, the way they
// are drawn offscreen: parvolo_screenshots [FOLDER], FOLDER being docs/ by default.

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QWidget>

#include <cstdio>

#include "CWinApp.h"
#include "ParvoloApp.h"
#include "ProgressDlg.h"
#include "qt/QtBridge.h"

namespace {

bool Save(QWidget& widget, const QDir& folder, const char* name)
{
    const QString path = folder.filePath(QString::fromLatin1(name));
    const bool saved = widget.grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));

    CParvoloApp app;
    AfxWinInit("parvolo");
    app.InitInstance();
    QWidget* sheet = WidgetOf(app.m_pMainWnd);
    auto* tabs = sheet ? sheet->findChild<QTabWidget*>() : nullptr;
    if (!tabs)
        return 1;
    bool saved = Save(*sheet, folder, "separate.png");
    tabs->setCurrentIndex(1);
    saved = Save(*sheet, folder, "unite.png") && saved;
    {
        CProgressDlg progress;
        progress.SetStatusText("Creating File:  2");
        progress.SetPercent(41.2f);
        saved = Save(*WidgetOf(&progress), folder, "progress.png") && saved;
    }
    app.m_pMainWnd->DestroyWindow();
    return saved ? 0 : 1;
}
