// The windows at the scale the test runs at (QT_SCALE_FACTOR, 1 and 2 in the suite): the same
// layout in the windows' own units as at scale 1, every text within its control, and the icon
// drawn from a picture of the window's device pixels rather than an enlarged smaller one. And at a
// larger desktop font (PARVOLO_TEST_DESKTOP_FONT, in points, as a platform theme gives it from the
// desktop's settings): every window's font grows with it, and its layout in dialog units.

#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <cmath>

#include "gui/CWinApp.h"
#include "gui/qt/DialogLayout.h"
#include "Harness.h"
#include "ParvoloApp.h"
#include "ProgressDlg.h"
#include "resource.h"

class ScaleTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layoutIsThatOfScaleOne();
    void layoutGrowsWithTheDesktopFont();
    void textsFitTheirControls_data();
    void textsFitTheirControls();
    void iconHasAPictureForDevicePixels();

private:
    std::optional<TestProgram<>> m_program;
};

void ScaleTest::init()
{
    // The desktop's font, as the platform theme sets it before any window is made.
    if (const int points = qEnvironmentVariableIntValue("PARVOLO_TEST_DESKTOP_FONT")) {
        QFont desktop = QGuiApplication::font();
        desktop.setPointSize(points);
        QGuiApplication::setFont(desktop);
    }
    m_program.emplace();
    QVERIFY(Activate(m_program->MainWidget()));
}

void ScaleTest::cleanup()
{
    m_program.reset();
}

void ScaleTest::layoutIsThatOfScaleOne()
{
    if (DesktopFontGrowth() > 1.0)
        QSKIP("the desktop's font is larger than the usual: layoutGrowsWithTheDesktopFont");
    qInfo() << "device pixel ratio" << m_program->MainWidget()->devicePixelRatioF();
    // The pages are 217 by 127 dialog units: 326 by 206 of the font's base units (6 by 13).
    QTabWidget* tabs = TabsOf(m_program->MainWindow());
    QCOMPARE(tabs->widget(0)->size(), QSize(326, 206));
    CWnd& page = *PageOf(m_program->MainWindow(), 0);
    QCOMPARE(ControlWidget(page, IDC_BROWSE)->geometry(), QRect(11, 11, 177, 23));
    QCOMPARE(ControlWidget(page, IDC_CUSTOM_BYTES)->geometry(), QRect(143, 125, 105, 20));
    CProgressDlg progress;
    QCOMPARE(WidgetOf(&progress)->size(), QSize(198, 34));
}

void ScaleTest::layoutGrowsWithTheDesktopFont()
{
    const double points = QGuiApplication::font().pointSizeF();
    qInfo() << "desktop font" << points << "points";
    // The templates' 8 points, grown as the desktop's font is larger than the usual.
    const double grown = std::max(1.0, points / kUsualDesktopPoints);
    const int pixels = static_cast<int>(std::lround(8 * grown * QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72.0));
    CProgressDlg progress;
    QTabWidget* tabs = TabsOf(m_program->MainWindow());
    for (QWidget* window : {m_program->MainWidget(), tabs->widget(0), tabs->widget(1), WidgetOf(&progress)})
        QCOMPARE(window->font().pixelSize(), pixels);
    // The pages are 217 by 127 dialog units, the progress window 132 by 21, in the font's units.
    const DialogUnits units = DialogUnits::Of(tabs->widget(0)->font());
    QCOMPARE(tabs->widget(0)->size(), QSize(units.ToX(217), units.ToY(127)));
    QCOMPARE(WidgetOf(&progress)->size(), QSize(units.ToX(132), units.ToY(21)));
    if (grown > 1.0) {
        QVERIFY2(units.baseY > 13, qPrintable(QStringLiteral("base height %1").arg(units.baseY)));
        QVERIFY(tabs->widget(0)->width() > 326);
    }
}

void ScaleTest::textsFitTheirControls_data()
{
    QTest::addColumn<int>("page");  // -1: the progress window
    QTest::newRow("Separate") << 0;
    QTest::newRow("Unite") << 1;
    QTest::newRow("Working...") << -1;
}

void ScaleTest::textsFitTheirControls()
{
    QFETCH(int, page);
    TabsOf(m_program->MainWindow())->setCurrentIndex(std::max(page, 0));
    std::unique_ptr<CProgressDlg> progress;
    QWidget* window = nullptr;
    if (page < 0) {
        progress = std::make_unique<CProgressDlg>();
        progress->SetStatusText("Creating File:  9999");
        window = WidgetOf(progress.get());
    } else {
        window = WidgetOf(PageOf(m_program->MainWindow(), page));
    }
    QVERIFY(window);

    // What a text needs, measured with the font and at the scale the control draws with.
    int checked = 0;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        if (!accessible || control->isWindow())
            continue;
        const QString text = qobject_cast<QAbstractButton*>(control) ? static_cast<QAbstractButton*>(control)->text()
                             : accessible->role() == QAccessible::StaticText ? accessible->text(QAccessible::Name)
                                                                             : QString();
        if (text.isEmpty())
            continue;
        int needed = control->fontMetrics().horizontalAdvance(text);
        if (qobject_cast<QRadioButton*>(control))
            needed += control->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, control) +
                      control->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, control);
        if (qobject_cast<QPushButton*>(control))
            needed += 2;  // the button's frame
        QVERIFY2(needed <= control->width(), qPrintable(QStringLiteral("%1 needs %2, has %3").arg(text).arg(needed).arg(control->width())));
        QVERIFY2(control->fontMetrics().height() <= control->height(), qPrintable(text));
        ++checked;
    }
    QVERIFY(checked >= (page == 0 ? 8 : page == 1 ? 3 : 1));
}

void ScaleTest::iconHasAPictureForDevicePixels()
{
    QWidget* sheet = m_program->MainWidget();
    const qreal ratio = sheet->devicePixelRatioF();
    const QIcon icon = sheet->windowIcon();
    const QSize device(qRound(16 * ratio), qRound(16 * ratio));
    // The caption's 16-unit icon at this scale, and the picture the icon holds of that size.
    QVERIFY2(icon.availableSizes().contains(device), qPrintable(QStringLiteral("no %1-pixel picture").arg(device.width())));
    const QPixmap shown = icon.pixmap(QSize(16, 16), ratio);
    QCOMPARE(shown.size(), device);
    QImage shownPixels = shown.toImage().convertToFormat(QImage::Format_ARGB32);
    shownPixels.setDevicePixelRatio(1);
    QCOMPARE(shownPixels, icon.pixmap(device, 1.0).toImage().convertToFormat(QImage::Format_ARGB32));
}

PARVOLO_UI_TEST_MAIN(ScaleTest)
#include "ScaleTest.moc"
