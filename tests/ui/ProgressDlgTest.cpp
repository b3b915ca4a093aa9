// The "Working..." window: what it shows, where, and that each update is on the screen when the
// call returns, with no event loop between.

#include <QFontInfo>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "gui/qt/Accessibility.h"
#include "gui/qt/X11Session.h"
#include "Harness.h"
#include "ParvoloApp.h"
#include "ProgressDlg.h"

namespace {

// What assistive technology is told of the progress window's bar and status line, on a clock of
// the test's own, with accessibility active as when a screen reader runs.
class Notifications {
public:
    struct Told {
        QObject* object;
        QAccessible::Event type;
        QString name;  // a name change: the name read when it was told
        QAccessible::Role role;  // the role read when it was told
    };

    Notifications()
    {
        s_now = 0;
        s_told.clear();
        ChangeNotifier::SetClockForTesting([] { return s_now; });
        ChangeNotifier::SetListenerForTesting(&Record);
    }
    ~Notifications()
    {
        ChangeNotifier::SetListenerForTesting(nullptr);
        ChangeNotifier::SetClockForTesting(nullptr);
    }

    static void Advance(qint64 milliseconds) { s_now += milliseconds; }

    // What OBJECT was told, in order.
    static QList<Told> Of(QObject* object)
    {
        QList<Told> told;
        for (const Told& t : s_told)
            if (t.object == object)
                told.append(t);
        return told;
    }
    static QStringList Names(QObject* object)
    {
        QStringList names;
        for (const Told& t : Of(object))
            if (t.type == QAccessible::NameChanged)
                names.append(t.name);
        return names;
    }

private:
    static void Record(QAccessibleEvent* event)
    {
        Told told{event->object(), event->type(), {}, QAccessible::NoRole};
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(event->object());
        if (iface && event->type() == QAccessible::NameChanged)
            told.name = iface->text(QAccessible::Name);
        if (iface)
            told.role = iface->role();
        s_told.append(told);
    }

    static inline qint64 s_now = 0;
    static inline QList<Told> s_told;
};

}  // namespace

namespace {

// Counts the events of TYPE that OBJECT gets, into COUNT, while it lives.
class EventCounter final : public QObject {
public:
    EventCounter(QObject& object, QEvent::Type type, int& count) : m_type(type), m_count(count)
    {
        object.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == m_type)
            ++m_count;
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type m_type;
    int& m_count;
};

}  // namespace

class ProgressDlgTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void comesUpCentredAndOwnedWithoutCloseBox();
    void refusesAltF4();
    void barShowsTruncatedPercent_data();
    void barShowsTruncatedPercent();
    void statusLineShowsText();
    void statusLineDrawsWhatATextLayoutDraws_data();
    void statusLineDrawsWhatATextLayoutDraws();
    void statusLineFollowsItsFontAndWidth();
    void quickUpdatesShowWhatAFullRepaintShows();
    void barShowsWhatAFullRepaintShowsWhenExposedAgain();
    void statusLineChangesShowWhatAFullRepaintShows_data();
    void statusLineChangesShowWhatAFullRepaintShows();
    void goesWithItsObject();
    void screenReaderIsToldTheStatusAtOnceThenAtMostOnceASecond();
    void screenReaderIsToldTheLastStateOfEachPiece();
    void screenReaderIsToldWhatIsHeldWhenTheWindowGoes();
    void screenReaderIsToldOfTheWindowWhenItComesUp();
    void noPingIsListedWhileTheWindowIsUp();

private:
    // The window as the screen shows it now, without painting anything anew.
    static QImage OnScreen(QWidget& window)
    {
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The window as a paint of it and all its controls anew draws it.
    static QImage Painted(QWidget& window) { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // What a text layout of TEXT in STATUS's font, colours and size draws.
    static QImage LaidOut(const QWidget& status, const QString& text);

    std::optional<TestProgram<>> m_program;
};

void ProgressDlgTest::init()
{
    m_program.emplace();
    QVERIFY(Activate(m_program->MainWidget()));
}

void ProgressDlgTest::cleanup()
{
    m_program.reset();
}

void ProgressDlgTest::comesUpCentredAndOwnedWithoutCloseBox()
{
    // The window centres on the screen, not on the main window, wherever that is.
    QWidget* sheet = m_program->MainWidget();
    sheet->move(0, 0);

    CProgressDlg progress;
    QWidget* window = WidgetOf(&progress);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->windowHandle()->isExposed());
    QCOMPARE(window->windowTitle(), QStringLiteral("Working..."));
    QCOMPARE(window->parentWidget(), sheet);
    QVERIFY(!(window->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint)));
    const QPoint screenCentre = window->screen()->availableGeometry().center();
    QVERIFY2((window->frameGeometry().center() - screenCentre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("centre %1,%2").arg(window->frameGeometry().center().x()).arg(window->frameGeometry().center().y())));
    QCOMPARE(AccessibleStatus(*window), QStringLiteral("Creating File: 1"));
    QCOMPARE(AccessiblePosition(*window), 0);
}

// Alt+F4 on the progress window is a close request, which a window without a system menu refuses:
// the run that holds the window goes on with it.
void ProgressDlgTest::refusesAltF4()
{
    CProgressDlg progress;
    QWidget* window = WidgetOf(&progress);
    QVERIFY(window);
    QTest::keyClick(window, Qt::Key_F4, Qt::AltModifier);
    QCoreApplication::processEvents();
    QCOMPARE(WidgetOf(&progress), window);
    QVERIFY(window->isVisible());
}

void ProgressDlgTest::barShowsTruncatedPercent_data()
{
    QTest::addColumn<float>("percent");
    QTest::addColumn<int>("position");
    QTest::newRow("0") << 0.0f << 0;
    QTest::newRow("100") << 100.0f << 100;
    QTest::newRow("12.7") << 12.7f << 12;
    QTest::newRow("99.99") << 99.99f << 99;
}

void ProgressDlgTest::barShowsTruncatedPercent()
{
    QFETCH(float, percent);
    QFETCH(int, position);

    CProgressDlg progress;
    QWidget* window = WidgetOf(&progress);
    QWidget* bar = WidgetOf(progress.GetDlgItem(1012));
    const QImage before = OnScreen(*window);
    progress.SetPercent(50.0f);
    progress.SetPercent(percent);
    QCOMPARE(AccessiblePosition(*window), position);

    // The screen shows the position at once: the part of the bar up to it is filled, the rest is
    // as the empty bar was.
    const QImage now = OnScreen(*window);
    const QRect inside = bar->geometry().adjusted(3, 3, -3, -3);
    const int filledTo = inside.left() + inside.width() * position / 100;
    const QColor highlight = bar->palette().color(QPalette::Highlight);
    const int middle = inside.center().y();
    bool filledSeen = false;
    for (int x = inside.left(); x <= inside.right(); ++x) {
        const QColor pixel = now.pixelColor(x, middle);
        if (x >= filledTo + bar->height())  // past the last block
            QCOMPARE(pixel, before.pixelColor(x, middle));
        filledSeen = filledSeen || pixel == highlight;
    }
    QCOMPARE(filledSeen, position > 0);
}

// The bar's and the status line's changes go to the screen by a shorter path than a paint event;
// after any run of them the screen holds exactly what a full repaint of the window draws.
void ProgressDlgTest::quickUpdatesShowWhatAFullRepaintShows()
{
    CProgressDlg progress;
    QWidget* window = WidgetOf(&progress);
    int piece = 0;
    for (const float percent : {3.4f, 6.8f, 10.2f, 47.0f, 99.4f, 0.0f, 12.0f, 100.0f, 61.0f}) {
        if (percent < 5.0f)
            progress.SetStatusText(CString(QByteArray("Creating File:  ").append(QByteArray::number(++piece * 919))));
        progress.SetPercent(percent);
        QCOMPARE(OnScreen(*window), Painted(*window));
    }
}

// On X11 the bar's changes go to the window past its backing store. Whatever the toolkit sends
// the window afterwards, as when the X server asks for the window's pixels again (another window
// passed over it), shows the bar as a full repaint draws it; so after each run of changes the
// window is covered and uncovered, and the screen compared once the toolkit has answered.
void ProgressDlgTest::barShowsWhatAFullRepaintShowsWhenExposedAgain()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("the X server's requests to paint a window again are X11's");
    CProgressDlg progress;
    QWidget* window = WidgetOf(&progress);
    QWindow* handle = window->windowHandle();
    QVERIFY(handle);
    int exposures = 0;
    EventCounter counter(*handle, QEvent::Expose, exposures);
    // Changes that grow, shrink and restart the bar; the second run after the toolkit has painted.
    const QList<QList<float>> runs = {{3.4f, 6.8f, 10.2f, 47.0f, 99.4f, 0.0f, 12.0f, 100.0f, 61.0f},
                                      {20.0f, 80.0f, 5.0f, 55.0f}};
    for (const QList<float>& run : runs) {
        for (const float percent : run)
            progress.SetPercent(percent);
        const int before = exposures;
        {
            QWidget cover(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
            cover.setGeometry(window->geometry());
            cover.show();
            QVERIFY(QTest::qWaitForWindowExposed(&cover));
        }
        QTRY_VERIFY2_WITH_TIMEOUT(exposures > before, "the progress window exposed again once uncovered", 5000);
        QVERIFY(RoundTripToX11());  // what the toolkit sent is on the screen
        QCOMPARE(OnScreen(*window), Painted(*window));
    }
}

void ProgressDlgTest::statusLineDrawsWhatATextLayoutDraws_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("first piece") << "Creating File:  1";
    QTest::newRow("template") << "Creating File: 1";
    QTest::newRow("five digits") << "Reading File:  10000";
    QTest::newRow("not ASCII") << QString::fromUtf8("Fichier cr\u00e9\u00e9 : 3");
}

// The status line draws its frequent plain texts by a shorter path than a text layout, with the
// same pixels.
void ProgressDlgTest::statusLineDrawsWhatATextLayoutDraws()
{
    QFETCH(QString, text);
    CProgressDlg progress;
    progress.SetStatusText(CString(text.toUtf8().constData()));
    QWidget* status = WidgetOf(progress.GetDlgItem(1021));
    QCOMPARE(status->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), LaidOut(*status, text));
}

// The status line keeps its line of glyphs between changes; a new font or width takes a new one.
void ProgressDlgTest::statusLineFollowsItsFontAndWidth()
{
    CProgressDlg progress;
    const QString text = "Creating File:  12";
    progress.SetStatusText(CString(text.toUtf8().constData()));
    QWidget* status = WidgetOf(progress.GetDlgItem(1021));

    QFont larger = status->font();
    larger.setPixelSize(QFontInfo(larger).pixelSize() + 3);
    status->setFont(larger);
    QCOMPARE(status->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), LaidOut(*status, text));

    status->resize(status->width() / 2, status->height() * 3);  // the text wraps now
    QCOMPARE(status->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), LaidOut(*status, text));
}

QImage ProgressDlgTest::LaidOut(const QWidget& status, const QString& text)
{
    const qreal ratio = status.devicePixelRatioF();
    QImage image(status.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(status.palette().color(QPalette::Window));
    QPainter painter(&image);
    painter.setFont(status.font());
    painter.setPen(status.palette().color(QPalette::WindowText));
    painter.drawText(status.rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    return image;
}

void ProgressDlgTest::statusLineChangesShowWhatAFullRepaintShows_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("one more digit") << "Creating File:  9" << "Creating File:  10";
    QTest::newRow("fewer digits") << "Creating File:  10000" << "Creating File:  7";
    QTest::newRow("first glyph differs") << "Creating File:  7" << "Reading File:  7";
    QTest::newRow("from not ASCII") << QString::fromUtf8("Fichier cr\u00e9\u00e9 : 3") << "Creating File:  3";
    QTest::newRow("to not ASCII") << "Creating File:  3" << QString::fromUtf8("Fichier cr\u00e9\u00e9 : 3");
}

// A new status line repaints only where it differs from the one before; the screen then holds
// what a full repaint draws.
void ProgressDlgTest::statusLineChangesShowWhatAFullRepaintShows()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    CProgressDlg progress;
    QWidget* window = WidgetOf(&progress);
    progress.SetStatusText(CString(before.toUtf8().constData()));
    const QImage first = OnScreen(*window);
    progress.SetStatusText(CString(after.toUtf8().constData()));
    const QImage quick = OnScreen(*window);
    QVERIFY(quick != first);
    QCOMPARE(quick, Painted(*window));
}

void ProgressDlgTest::statusLineShowsText()
{
    CProgressDlg progress;
    QWidget* window = WidgetOf(&progress);
    QWidget* status = WidgetOf(progress.GetDlgItem(1021));
    const QImage before = OnScreen(*window).copy(status->geometry());

    progress.SetStatusText("Reading File:  12");

    QCOMPARE(AccessibleStatus(*window), QStringLiteral("Reading File:  12"));
    QVERIFY(OnScreen(*window).copy(status->geometry()) != before);
}

void ProgressDlgTest::goesWithItsObject()
{
    QPointer<QWidget> first;
    {
        CProgressDlg progress;
        progress.SetPercent(80.0f);
        first = WidgetOf(&progress);
    }
    QVERIFY(!first || !first->isVisible());

    // A second run has a window of its own, starting again from an empty bar.
    CProgressDlg second;
    QVERIFY(WidgetOf(&second) != first);
    QCOMPARE(AccessiblePosition(*WidgetOf(&second)), 0);
    QTRY_VERIFY(!first);
}

// A screen reader can use a few notifications a second, not thousands: the first change is told
// at once, the next ones at most every tenth of a second; what it reads on demand is always the
// state of the moment.
void ProgressDlgTest::screenReaderIsToldTheStatusAtOnceThenAtMostOnceASecond()
{
    Notifications notifications;
    CProgressDlg progress;
    QWidget* window = WidgetOf(&progress);
    QWidget* bar = WidgetOf(progress.GetDlgItem(1012));
    QWidget* status = WidgetOf(progress.GetDlgItem(1021));

    progress.SetStatusText("Creating File:  1");
    progress.SetPercent(3.4f);
    QCOMPARE(Notifications::Names(status), QStringList{"Creating File:  1"});

    // A second of pieces at a thousand changes a second; what is read on demand is always the
    // change just made.
    QString text = "Creating File:  1";
    for (int millisecond = 1; millisecond <= 1000; ++millisecond) {
        Notifications::Advance(1);
        if (millisecond % 30 == 0) {
            text = QStringLiteral("Creating File:  %1").arg(millisecond / 30 + 1);
            progress.SetStatusText(CString(text.toUtf8().constData()));
        }
        const float percent = static_cast<float>(millisecond % 30) * 3.4f;
        progress.SetPercent(percent);
        QCOMPARE(AccessiblePosition(*window), static_cast<int>(percent));
        QCOMPARE(AccessibleStatus(*window), text);
    }
    // The status line's texts, which a screen reader speaks, at most once a second; the bar's
    // value, which would be spoken as numbers jumping back and forth, never.
    QVERIFY2(Notifications::Names(status).size() <= 2, qPrintable(Notifications::Names(status).join(", ")));
    QCOMPARE(Notifications::Of(bar).size(), 0);
}

// When the changes stop, the last of them is told once its tenth of a second is over: the state
// that a piece ended with is never lost.
void ProgressDlgTest::screenReaderIsToldTheLastStateOfEachPiece()
{
    Notifications notifications;
    CProgressDlg progress;
    QWidget* bar = WidgetOf(progress.GetDlgItem(1012));
    QWidget* status = WidgetOf(progress.GetDlgItem(1021));

    progress.SetPercent(0.0f);
    progress.SetStatusText("Creating File:  1");
    for (int k = 1; k <= 29; ++k)
        progress.SetPercent(static_cast<float>(k) * 3.43f);
    progress.SetStatusText("Creating File:  2");
    QCOMPARE(Notifications::Names(status), QStringList{"Creating File:  1"});

    // The event loop runs (a message box's, say) after the interval: the status line's last text
    // is told.
    Notifications::Advance(ChangeNotifier::kInterval);
    QTest::qWait(2 * ChangeNotifier::kInterval);
    QCOMPARE(Notifications::Names(status), QStringList{"Creating File:  1"});
    Notifications::Advance(ChangeNotifier::kTextInterval - ChangeNotifier::kInterval);
    QTRY_COMPARE(Notifications::Names(status), (QStringList{"Creating File:  1", "Creating File:  2"}));

    // A change long after the last one is told at once, and nothing twice.
    Notifications::Advance(5 * ChangeNotifier::kTextInterval);
    progress.SetStatusText("Creating File:  3");
    QCOMPARE(Notifications::Names(status), (QStringList{"Creating File:  1", "Creating File:  2", "Creating File:  3"}));
    progress.SetPercent(100.0f);
    QTest::qWait(2 * ChangeNotifier::kInterval);
    QCOMPARE(Notifications::Names(status), (QStringList{"Creating File:  1", "Creating File:  2", "Creating File:  3"}));
    QCOMPARE(Notifications::Of(bar).size(), 0);
}

void ProgressDlgTest::screenReaderIsToldWhatIsHeldWhenTheWindowGoes()
{
    Notifications notifications;
    // The controls' addresses, to find what they were told: they are gone when it is read.
    QObject* bar = nullptr;
    QObject* status = nullptr;
    {
        CProgressDlg progress;
        bar = WidgetOf(progress.GetDlgItem(1012));
        status = WidgetOf(progress.GetDlgItem(1021));
        progress.SetStatusText("Creating File:  1");
        progress.SetPercent(10.0f);
        progress.SetStatusText("Creating File:  2");
        progress.SetPercent(20.0f);
        QCOMPARE(Notifications::Names(status), QStringList{"Creating File:  1"});
    }
    QCOMPARE(Notifications::Names(status), (QStringList{"Creating File:  1", "Creating File:  2"}));
    QCOMPARE(Notifications::Of(bar).size(), 0);
}

// The window comes up while no event loop runs, so the toolkit hears of its activation only after
// the run; assistive technology is told at once that it is the active window, and the status line
// is in it.
void ProgressDlgTest::screenReaderIsToldOfTheWindowWhenItComesUp()
{
    Notifications notifications;
    CProgressDlg progress;
    QWidget* window = WidgetOf(&progress);
    if (window->isActiveWindow())
        QSKIP("the window system made the window active at once (offscreen); the X11 run checks this");
    const QList<Notifications::Told> told = Notifications::Of(window);
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().type, QAccessible::StateChanged);
    // Qt's AT-SPI bridge tells of an activation only for a frame: so the dialog is one while it is
    // told, and a dialog again after.
    QCOMPARE(told.first().role, QAccessible::Window);
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(window);
    QCOMPARE(dialog->role(), QAccessible::Dialog);
    QCOMPARE(dialog->text(QAccessible::Name), QStringLiteral("Working..."));
    QVERIFY(dialog->state().active);
    QCOMPARE(AccessibleStatus(*window), QStringLiteral("Creating File: 1"));

    // The next activation the toolkit hears of tells the truth again.
    QVERIFY(Activate(window));
    QVERIFY(Activate(m_program->MainWidget()));
    QTRY_VERIFY(!dialog->state().active);
}

// No ping can be answered while a run lasts, so no window lists the window manager's ping then;
// the main window lists it again when the run's window goes.
void ProgressDlgTest::noPingIsListedWhileTheWindowIsUp()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("the window manager's ping is X11's");
    QWindow* main = m_program->MainWidget()->windowHandle();
    QVERIFY(main && ListsPingProtocol(*main));
    {
        CProgressDlg progress;
        QWindow* window = WidgetOf(&progress)->windowHandle();
        QVERIFY(window);
        QVERIFY(!ListsPingProtocol(*window));
        QVERIFY(!ListsPingProtocol(*main));
    }
    QVERIFY(ListsPingProtocol(*main));
    CProgressDlg second;
    QVERIFY(!ListsPingProtocol(*main));  // again for the next run
}

PARVOLO_UI_TEST_MAIN(ProgressDlgTest)
#include "ProgressDlgTest.moc"
