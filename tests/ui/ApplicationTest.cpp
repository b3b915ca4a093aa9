// The program from start to end: the main window as it comes up, page switching from the
// keyboard, and every way out ending the event loop with status 0 and the main window object
// already deleted.

#include <QBuffer>
#include <QImageReader>
#include <QPushButton>
#include <QScreen>

#include <cstdlib>
#include <new>

#include "gui/DialogTemplate.h"
#include "Harness.h"
#include "ParvoloApp.h"
#include "resource.h"

// NOTE: This test program replaces the global allocation functions, so that it can see exactly
// when the main window object is deleted.
namespace {
const void* g_watched = nullptr;
bool g_watchedDeleted = false;
}  // namespace

void* operator new(std::size_t bytes)
{
    if (void* memory = std::malloc(bytes ? bytes : 1))
        return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept
{
    if (memory && memory == g_watched)
        g_watchedDeleted = true;
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    operator delete(memory);
}

namespace {

// Records, when the event loop has returned, whether the main window object was gone by then.
class WatchedApp final : public CParvoloApp {
public:
    int ExitInstance() override
    {
        deletedWhenLoopEnded = g_watchedDeleted;
        return CParvoloApp::ExitInstance();
    }
    bool deletedWhenLoopEnded = false;
};

// An application whose start goes wrong in one of the ways START names.
enum class Start { declined, noMainWindow, windowNeverCreated };

class FailingStartApp final : public CWinApp {
public:
    explicit FailingStartApp(Start start) : m_start(start) {}
    BOOL InitInstance() override
    {
        if (m_start == Start::windowNeverCreated)
            m_pMainWnd = &m_neverCreated;
        return m_start != Start::declined;
    }

private:
    Start m_start;
    CWnd m_neverCreated;
};

}  // namespace

class ApplicationTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mainWindowComesUpCentredWithPagesOnly();
    void startsMinimisedWhenAskedTo();
    void keysSwitchPages_data();
    void keysSwitchPages();
    void everyWayOutEndsWithStatusZero_data();
    void everyWayOutEndsWithStatusZero();
    void failedStartEndsAtOnce_data();
    void failedStartEndsAtOnce();

private:
    QWidget* Sheet() const { return m_program->MainWidget(); }
    std::optional<TestProgram<WatchedApp>> m_program;
};

void ApplicationTest::init()
{
    m_program.emplace(Begin::notStarted);
}

void ApplicationTest::cleanup()
{
    m_program.reset();
    g_watched = nullptr;
}

void ApplicationTest::mainWindowComesUpCentredWithPagesOnly()
{
    QVERIFY(m_program->app.InitInstance());
    QWidget* sheet = Sheet();
    QVERIFY(sheet && sheet->isVisible() && sheet->isWindow());
    QCOMPARE(sheet->windowTitle(), QStringLiteral("Parvolo Version 4.0"));

    QTabWidget* tabs = TabsOf(m_program->MainWindow());
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Separate"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Unite"));
    QCOMPARE(tabs->currentIndex(), 0);

    // No buttons of the sheet's own: every push button belongs to a page, and the window ends
    // just below the pages.
    const QStringList pageButtons{QStringLiteral("Select A File To Separate"), QStringLiteral("Start"),
                                  QStringLiteral("Exit")};
    for (QAbstractButton* button : sheet->findChildren<QPushButton*>())
        QVERIFY2(pageButtons.contains(button->text()), qPrintable(button->text()));
    QVERIFY(sheet->height() - tabs->geometry().bottom() < 12);

    // Fixed size, a close box, no minimise or maximise box.
    QCOMPARE(sheet->minimumSize(), sheet->maximumSize());
    QVERIFY(sheet->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(sheet->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    const QPoint offCentre = sheet->frameGeometry().center() - sheet->screen()->availableGeometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));

    const QList<QSize> iconSizes = sheet->windowIcon().availableSizes();
    QVERIFY(iconSizes.contains(QSize(16, 16)));
    QVERIFY(iconSizes.contains(QSize(32, 32)));
    // Each picture is the icon file's, pixel for pixel, as Qt's reader of icon files reads it.
    for (const IconResource& resource : ProgramResources().icons) {
        QByteArray bytes(reinterpret_cast<const char*>(resource.ico.data()), static_cast<qsizetype>(resource.ico.size()));
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, "ico");
        for (int i = 0; i < reader.imageCount() && reader.jumpToImage(i); ++i) {
            const QImage expected = reader.read().convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(sheet->windowIcon().pixmap(expected.size()).toImage().convertToFormat(QImage::Format_ARGB32), expected);
        }
    }
}

void ApplicationTest::startsMinimisedWhenAskedTo()
{
    m_program->app.m_nCmdShow = SW_SHOWMINIMIZED;
    QVERIFY(m_program->app.InitInstance());
    QVERIFY(Sheet()->isMinimized());
}

void ApplicationTest::keysSwitchPages_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Ctrl+Page Down") << int(Qt::Key_PageDown) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+Page Up") << int(Qt::Key_PageUp) << int(Qt::ControlModifier);
}

void ApplicationTest::keysSwitchPages()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QVERIFY(m_program->app.InitInstance());
    QVERIFY(Activate(Sheet()));
    QTabWidget* tabs = TabsOf(m_program->MainWindow());

    // With two pages every key leads to the other page, wherever the focus is.
    for (int expected : {1, 0, 1}) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keyClick(focus, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(tabs->currentIndex(), expected);
    }
    QCOMPARE(ControlWidget<QLineEdit>(*PageOf(m_program->MainWindow(), 1), IDC_PATH)->text(), QStringLiteral("None Selected"));
}

void ApplicationTest::everyWayOutEndsWithStatusZero_data()
{
    QTest::addColumn<int>("page");  // -1: the window system's close request (close box, Alt+F4)
    QTest::newRow("Exit on Separate") << 0;
    QTest::newRow("Exit on Unite") << 1;
    QTest::newRow("close box") << -1;
}

void ApplicationTest::everyWayOutEndsWithStatusZero()
{
    QFETCH(int, page);
    QVERIFY(m_program->app.InitInstance());
    g_watched = m_program->app.m_pMainWnd;
    g_watchedDeleted = false;
    CWnd* sheet = m_program->app.m_pMainWnd;

    QTimer::singleShot(0, [sheet, page] {
        if (page < 0) {
            WidgetOf(sheet)->close();
            return;
        }
        TabsOf(*sheet)->setCurrentIndex(page);
        Click(ControlWidget(*PageOf(*sheet, page), IDC_EXIT));
    });
    ModalResponder responder;
    const int status = m_program->app.Run();

    QCOMPARE(status, 0);
    QVERIFY(m_program->app.deletedWhenLoopEnded);
    QVERIFY(!m_program->app.m_pMainWnd);
    QCOMPARE(responder.boxes.size(), 0);  // no question asked
}

void ApplicationTest::failedStartEndsAtOnce_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<int>("status");
    QTest::newRow("InitInstance returns FALSE") << Start::declined << 0;
    QTest::newRow("no main window") << Start::noMainWindow << 1;
    QTest::newRow("main window never created") << Start::windowNeverCreated << 1;
}

// A start that brings no main window up ends the program at once, without an event loop that
// would wait for ever for a window to go.
void ApplicationTest::failedStartEndsAtOnce()
{
    QFETCH(Start, start);
    QFETCH(int, status);
    m_program.reset();
    FailingStartApp app(start);
    QCOMPARE(AfxWinMain("/opt/failing-start"), status);
    QCOMPARE(QString::fromUtf8(app.m_pszAppName), QStringLiteral("failing-start"));
}

PARVOLO_UI_TEST_MAIN(ApplicationTest)
#include "ApplicationTest.moc"
