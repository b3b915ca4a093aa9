// Grabs the two pages of the main window and the progress window into PNG files, the way they
// are drawn offscreen: parvolo_screenshots [FOLDER], FOLDER being docs/ by default. Offscreen
// windows have no frame, so the tool draws a plain title strip with each window's caption.

#include <QApplication>
#include <QDir>
#include <QPainter>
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
    const QPixmap client = widget.grab();
    const int titleHeight = widget.fontMetrics().height() + 8;
    QImage image(client.width(), client.height() + titleHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, image.width(), titleHeight, widget.palette().color(QPalette::Highlight));
    painter.setPen(widget.palette().color(QPalette::HighlightedText));
    painter.setFont(widget.font());
    const QPixmap icon = widget.windowIcon().pixmap(16, 16);
    int textLeft = 6;
    if (!icon.isNull() && (widget.windowFlags() & Qt::WindowSystemMenuHint)) {
        painter.drawPixmap(4, (titleHeight - 16) / 2, icon);
        textLeft = 24;
    }
    painter.drawText(QRect(textLeft, 0, image.width() - textLeft, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     widget.windowTitle());
    painter.drawPixmap(0, titleHeight, client);
    painter.end();
    const bool saved = image.save(path);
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
