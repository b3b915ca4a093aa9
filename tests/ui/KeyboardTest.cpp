// A whole separate and a whole unite done with the keyboard alone: every key goes to the widget
// that has the focus, as a user's keys do (Tab, Space, typing, Ctrl+Tab, Enter on the boxes).

#include <QAccessible>
#include <QDir>

#include "Files.h"
#include "Harness.h"
#include "ParvoloApp.h"
#include "TempDir.h"
#include "resource.h"

namespace {

// Answers each message box with Enter on its focused widget, and records what it said.
class EnterOnBoxes {
public:
    EnterOnBoxes()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start(5);
    }

    QStringList seen;  // "caption: text" of every box, in order

private:
    void Answer()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        seen << box->windowTitle() + QStringLiteral(": ") + box->text();
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == box ? focus : box, Qt::Key_Return);
    }

    QTimer m_timer;
};

// What a screen reader says of the focused widget: its role and name.
QString Focused()
{
    QWidget* focus = QApplication::focusWidget();
    QAccessibleInterface* accessible = focus ? QAccessible::queryAccessibleInterface(focus) : nullptr;
    if (!accessible)
        return QStringLiteral("(nothing)");
    const char* role = accessible->role() == QAccessible::EditableText ? "field" : accessible->role() == QAccessible::PageTab ? "tab" : accessible->role() == QAccessible::PageTabList ? "tabs" : "button";
    return QString::fromLatin1(role) + QLatin1Char(' ') + accessible->text(QAccessible::Name);
}

// Presses KEY on the focused widget.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus, "something has the focus");
    QTest::keyClick(focus, key, modifiers);
}

// Tabs forward until the focused widget is TARGET, at most ten times; the Tab stops in between
// are recorded in PASSED.
bool TabTo(const QString& target, QStringList* passed = nullptr)
{
    for (int i = 0; i < 10 && Focused() != target; ++i) {
        Press(Qt::Key_Tab);
        if (passed)
            *passed << Focused();
    }
    return Focused() == target;
}

// Presses Space on the focused "Start", which runs its operation with its boxes, and waits until
// the main window has the keyboard again.
#define START_FROM_KEYBOARD()                                                                 \
    do {                                                                                      \
        QVERIFY(TabTo(QStringLiteral("button Start")));                                       \
        Press(Qt::Key_Space);                                                                 \
        QTRY_VERIFY(!QApplication::activeModalWidget() && QApplication::focusWidget() &&      \
                    QApplication::focusWidget()->window() == WidgetOf(m_app->m_pMainWnd));    \
    } while (false)

// Types TEXT into the focused field in place of what it holds.
void Type(const QString& text)
{
    Press(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), text);
}

}  // namespace

class KeyboardTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void separateThenUniteWithKeysAlone();

private:
    std::unique_ptr<TempDir> m_dir;
    std::unique_ptr<CParvoloApp> m_app;
};

void KeyboardTest::init()
{
    m_dir = std::make_unique<TempDir>();
    m_app = StartProgram();
    QVERIFY(Activate(WidgetOf(m_app->m_pMainWnd)));
}

void KeyboardTest::cleanup()
{
    EndProgram(m_app);
    m_dir.reset();
}

void KeyboardTest::separateThenUniteWithKeysAlone()
{
    const std::string source = *m_dir / "source.bin";
    const std::vector<char> bytes = PatternBytes(250001);
    WriteFile(source, bytes);
    EnterOnBoxes boxes;

    // The Separate page: the focus starts on its first Tab stop, and Tab walks the template's order.
    QCOMPARE(Focused(), QStringLiteral("button Select A File To Separate"));
    QStringList passed;
    QVERIFY(TabTo(QStringLiteral("field Select A File To Separate"), &passed));
    QCOMPARE(passed, (QStringList{"button Start", "field Custom (bytes)", "button Exit", "field Select A File To Separate"}));
    CWnd& separate = *PageOf(*m_app->m_pMainWnd, 0);
    QCOMPARE(separate.GetCheckedRadioButton(IDC_SIZE_720K, IDC_SIZE_CUSTOM), IDC_SIZE_CUSTOM);  // tabbed through it

    // "Start" on a name that is no file: the error box, answered with Enter.
    Type(QString::fromStdString(*m_dir / "missing.bin"));
    START_FROM_KEYBOARD();
    QCOMPARE(boxes.seen, QStringList{"Error: File Not Found.  Please Select Another."});

    // The real run: the path, a custom size of 100000 bytes, Start, Enter on the done box.
    QVERIFY(TabTo(QStringLiteral("field Select A File To Separate")));
    Type(QString::fromStdString(source));
    QVERIFY(TabTo(QStringLiteral("field Custom (bytes)")));
    Type(QStringLiteral("100000"));
    QCOMPARE(separate.GetCheckedRadioButton(IDC_SIZE_720K, IDC_SIZE_CUSTOM), IDC_SIZE_CUSTOM);
    START_FROM_KEYBOARD();
    QCOMPARE(boxes.seen.size(), 2);
    QCOMPARE(boxes.seen.last(), QStringLiteral("Separation Sucessfull !: 3 Files Created Successfully !"));
    QTRY_VERIFY(!VisibleProgressWindow());
    for (const char* piece : {".0000", ".0001", ".0002"})
        QVERIFY2(QFile::exists(QString::fromStdString(source + piece)), piece);
    QCOMPARE(ReadFile(source + ".0002").size(), std::size_t{50001});

    // The Unite page by Ctrl+Tab; the united file is written anew from the pieces.
    QVERIFY(QFile::remove(QString::fromStdString(source)));
    Press(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(TabsOf(*m_app->m_pMainWnd)->currentIndex(), 1);
    QVERIFY(TabTo(QStringLiteral("field Select Any Piece Of A File To Unite")));
    Type(QString::fromStdString(source + ".0001"));
    START_FROM_KEYBOARD();
    QCOMPARE(boxes.seen.size(), 3);
    QCOMPARE(boxes.seen.last(), QStringLiteral("Uniting Successfull !: 3 Files United Successfully !"));
    QTRY_VERIFY(!VisibleProgressWindow());
    QVERIFY(ReadFile(source) == bytes);

    // "Exit" from the keyboard ends the program: the main window goes.
    QVERIFY(TabTo(QStringLiteral("button Exit")));
    Press(Qt::Key_Space);
    QVERIFY(!m_app->m_pMainWnd);
}

PARVOLO_UI_TEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
