// Grabs the two pages of the main window and the progress window into PNG files, the way they
// are drawn offscreen: parvolo_screenshots [FOLDER], FOLDER being docs/ by default. Offscreen
// windows have no frame, so the tool draws a plain title strip with each window's caption.
// At a scale above 1 (QT_SCALE_FACTOR=2, say) the files are named NAME@2x.png and hold the
// windows' device pixels.

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTabWidget>
#include <QWidget>

#include <cstdio>

#include "gui/CWinApp.h"
#include "gui/qt/QtBridge.h"
#include "ParvoloApp.h"
#include "ProgressDlg.h"

namespace {

bool Save(QWidget& widget, const QDir& folder, const char* name)
{
    const qreal ratio = widget.devicePixelRatioF();
    const QString suffix = ratio > 1 ? QStringLiteral("@%1x.png").arg(ratio) : QStringLiteral(".png");
    const QString path = folder.filePath(QString::fromLatin1(name) + suffix);
    const QPixmap client = widget.grab();
    const int titleHeight = widget.fontMetrics().height() + 8;
    // Painted in the windows' own units, onto an image of their device pixels.
    QImage image(client.width(), client.height() + qRound(titleHeight * ratio), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    const int width = widget.width();
    painter.fillRect(0, 0, width, titleHeight, widget.palette().color(QPalette::Highlight));
    painter.setPen(widget.palette().color(QPalette::HighlightedText));
    painter.setFont(widget.font());
    const QPixmap icon = widget.windowIcon().pixmap(16, 16);
    int textLeft = 6;
    if (!icon.isNull() && (widget.windowFlags() & Qt::WindowSystemMenuHint)) {
        painter.drawPixmap(4, (titleHeight - 16) / 2, icon);
        textLeft = 24;
    }
    painter.drawText(QRect(textLeft, 0, width - textLeft, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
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
    bool saved = Save(*sheet, folder, "separate");
    tabs->setCurrentIndex(1);
    saved = Save(*sheet, folder, "unite") && saved;
    {
        CProgressDlg progress;
        progress.SetStatusText("Creating File:  2");
        progress.SetPercent(41.2f);
        saved = Save(*WidgetOf(&progress), folder, "progress") && saved;
    }
    app.m_pMainWnd->DestroyWindow();
    return saved ? 0 : 1;
}
