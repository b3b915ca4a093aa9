// A whole separate and a whole unite done with the keyboard alone: every key goes to the widget
// that has the focus, as a user's keys do (Tab, Space, typing, Ctrl+Tab, Enter on the boxes).

#include <QAccessible>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QUrl>

#include <filesystem>

#include "ArrowOrder.h"
#include "Files.h"
#include "Harness.h"
#include "ParvoloApp.h"
#include "resource.h"
#include "TempDir.h"

namespace {

// Answers each message box with a key on its focused widget, Enter unless told another, and
// records what it said. A box that the key leaves up for a second is answered with Escape, and
// recorded as such, so that the run goes on to its checks.
class KeyOnBoxes {
public:
    explicit KeyOnBoxes(Qt::Key key = Qt::Key_Return, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
        : m_key(key), m_modifiers(modifiers)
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
        QWidget* focus = QApplication::focusWidget();
        QWidget* target = focus && focus->window() == box ? focus : box;
        if (box != m_box) {
            m_box = box;
            m_since.start();
            seen << box->windowTitle() + QStringLiteral(": ") + box->text();
        }
        if (!m_since.hasExpired(1000)) {
            QTest::keyClick(target, m_key, m_modifiers);
            return;
        }
        seen << QStringLiteral("(left up by the key)");
        QTest::keyClick(target, Qt::Key_Escape);
    }

    Qt::Key m_key;
    Qt::KeyboardModifiers m_modifiers;
    QPointer<QMessageBox> m_box;
    QElapsedTimer m_since;
    QTimer m_timer;
};

// What a screen reader says of the focused widget: its role and name.
QString Focused()
{
    QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<QTabBar*>(focus))
        return QStringLiteral("tabs");
    QAccessibleInterface* accessible = focus ? QAccessible::queryAccessibleInterface(focus) : nullptr;
    if (!accessible)
        return QStringLiteral("(nothing)");
    const QAccessible::Role kind = accessible->role();
    const char* role = kind == QAccessible::EditableText ? "field"
                       : kind == QAccessible::RadioButton ? "radio"
                                                          : "button";
    return (QString::fromLatin1(role) + QLatin1Char(' ') + accessible->text(QAccessible::Name)).trimmed();
}

// Presses KEY on the focused widget.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus, "something has the focus");
    QTest::keyClick(focus, key, modifiers);
}

// Presses KEY until the focused widget is TARGET, at most ten times; the stops on the way are
// recorded in PASSED.
bool StepTo(const QString& target, Qt::Key key, Qt::KeyboardModifiers modifiers, QStringList* passed)
{
    for (int i = 0; i < 10 && Focused() != target; ++i) {
        Press(key, modifiers);
        if (passed)
            *passed << Focused();
    }
    return Focused() == target;
}

// Tab, or Shift+Tab, until the focused widget is TARGET.
bool TabTo(const QString& target, QStringList* passed = nullptr)
{
    return StepTo(target, Qt::Key_Tab, Qt::NoModifier, passed);
}

bool BackTabTo(const QString& target, QStringList* passed = nullptr)
{
    return StepTo(target, Qt::Key_Backtab, Qt::ShiftModifier, passed);
}

// Presses Space on the focused "Start", which runs its operation with its boxes, and waits until
// the main window has the keyboard again.
#define START_FROM_KEYBOARD()                                                                 \
    do {                                                                                      \
        QVERIFY(TabTo(QStringLiteral("button Start")));                                       \
        Press(Qt::Key_Space);                                                                 \
        QTRY_VERIFY(!QApplication::activeModalWidget() && QApplication::focusWidget() &&      \
                    QApplication::focusWidget()->window() == m_program->MainWidget());    \
    } while (false)

// Types TEXT into the focused field in place of what it holds, one key per character, as an
// input method delivers characters that have no key of their own.
void Type(const QString& text)
{
    Press(Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Drops the local file NAME (bytes, percent-encoded as a file manager sends them) on WIDGET.
void DropFile(QWidget* widget, const std::string& name)
{
    QVERIFY(widget);
    QWidget* target = widget;
    while (target && !target->acceptDrops() && !target->isWindow())
        target = target->parentWidget();
    QVERIFY(target);
    QMimeData mime;
    mime.setUrls({QUrl::fromEncoded(QByteArray("file://") + QByteArray::fromStdString(name).toPercentEncoding("/"))});
    const QPoint at = widget->mapTo(target, widget->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
}

// Presses Enter on the focused "Start" and waits until the main window has the keyboard again.
#define ENTER_ON_START()                                                                      \
    do {                                                                                      \
        QVERIFY(TabTo(QStringLiteral("button Start")));                                       \
        Press(Qt::Key_Return);                                                                \
        QTRY_VERIFY(!QApplication::activeModalWidget() && QApplication::focusWidget() &&      \
                    QApplication::focusWidget()->window() == m_program->MainWidget());    \
    } while (false)

}  // namespace

class KeyboardTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void separateThenUniteWithKeysAlone();
    void pageActivationComesBeforeTheFocus_data();
    void pageActivationComesBeforeTheFocus();
    void pageKeysWorkInAWindowThatIsNotActive();
    void tabReachesTheCheckedSize();
    void arrowsCheckEachSizeOfTheGroup();
    void arrowsOnTheUnitePage();
    void enterPressesTheFocusedButton();
    void customSizeCountsCharacters_data();
    void customSizeCountsCharacters();
    void baseNameCountsCharacters();
    void namesThatAreNoUtf8AreCarriedIntact();
    void altF4ClosesTheActiveWindow();

private:
    CWnd& Page(int index) { return *PageOf(m_program->MainWindow(), index); }
    int CheckedSize() { return Page(0).GetCheckedRadioButton(IDC_SIZE_720K, IDC_SIZE_CUSTOM); }
    void SwitchPage(int how, int index);
    template <std::size_t N>
    void WalkArrows(int page, const ArrowStep (&steps)[N]);

    std::optional<TempDir> m_dir;
    std::optional<TestProgram<>> m_program;
};

void KeyboardTest::init()
{
    m_dir.emplace();
    m_program.emplace();
    QVERIFY(Activate(m_program->MainWidget()));
}

void KeyboardTest::cleanup()
{
    m_program.reset();
    m_dir.reset();
}

void KeyboardTest::separateThenUniteWithKeysAlone()
{
    const std::string source = *m_dir / "source.bin";
    const std::vector<char> bytes = PatternBytes(250001);
    WriteFile(source, bytes);
    KeyOnBoxes boxes;

    // The Separate page: the focus starts on its first Tab stop, and Tab walks the template's order.
    QCOMPARE(Focused(), QStringLiteral("button Select A File To Separate"));
    QStringList passed;
    QVERIFY(TabTo(QStringLiteral("field File To Separate"), &passed));
    QCOMPARE(passed, (QStringList{"button Start", "field Custom (bytes)", "radio Custom (bytes)", "button Exit",
                                  "field File To Separate"}));
    CWnd& separate = *PageOf(m_program->MainWindow(), 0);
    QCOMPARE(separate.GetCheckedRadioButton(IDC_SIZE_720K, IDC_SIZE_CUSTOM), IDC_SIZE_CUSTOM);  // tabbed through it

    // "Start" on a name that is no file: the error box, answered with Enter.
    Type(QString::fromStdString(*m_dir / "missing.bin"));
    START_FROM_KEYBOARD();
    QCOMPARE(boxes.seen, QStringList{"Error: File Not Found.  Please Select Another."});

    // The real run: the path, a custom size of 100000 bytes, Start, Enter on the done box.
    QVERIFY(TabTo(QStringLiteral("field File To Separate")));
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
    QCOMPARE(TabsOf(m_program->MainWindow())->currentIndex(), 1);
    QVERIFY(TabTo(QStringLiteral("field Piece Of A File To Unite")));
    Type(QString::fromStdString(source + ".0001"));
    START_FROM_KEYBOARD();
    QCOMPARE(boxes.seen.size(), 3);
    QCOMPARE(boxes.seen.last(), QStringLiteral("Uniting Successfull !: 3 Files United Successfully !"));
    QTRY_VERIFY(!VisibleProgressWindow());
    QVERIFY(ReadFile(source) == bytes);

    // "Exit" from the keyboard ends the program: the main window goes.
    QVERIFY(TabTo(QStringLiteral("button Exit")));
    Press(Qt::Key_Space);
    QVERIFY(!m_program->app.m_pMainWnd);
}

namespace {

enum SwitchBy { kCtrlTab, kCtrlPageKeys, kClickOnTab };

}  // namespace

void KeyboardTest::SwitchPage(int how, int index)
{
    QTabWidget* tabs = TabsOf(m_program->MainWindow());
    QVERIFY(tabs);
    if (how == kClickOnTab)
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, tabs->tabBar()->tabRect(index).center());
    else if (how == kCtrlTab)
        Press(Qt::Key_Tab, Qt::ControlModifier);
    else
        Press(index > tabs->currentIndex() ? Qt::Key_PageDown : Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(tabs->currentIndex(), index);
    // The focus is on the tab bar or on a control of the page now showing, never in a hidden one.
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus, "a control has the focus after the switch");
    QVERIFY(focus->isVisible());
    QVERIFY(focus == tabs->tabBar() || tabs->currentWidget()->isAncestorOf(focus));
    // A click leaves it on the tabs; a key puts it on the first Tab stop of the page.
    const QString firstStop = index == 0 ? QStringLiteral("button Select A File To Separate") : QStringLiteral("button Start");
    QCOMPARE(Focused(), how == kClickOnTab ? QStringLiteral("tabs") : firstStop);
}

void KeyboardTest::pageActivationComesBeforeTheFocus_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("Ctrl+Tab") << int(kCtrlTab);
    QTest::newRow("Ctrl+Page Down, Ctrl+Page Up") << int(kCtrlPageKeys);
    QTest::newRow("a click on the tab") << int(kClickOnTab);
}

void KeyboardTest::pageActivationComesBeforeTheFocus()
{
    QFETCH(int, how);
    auto* custom = ControlWidget<QLineEdit>(Page(0), IDC_CUSTOM_BYTES);
    QVERIFY(TabTo(QStringLiteral("field Custom (bytes)")));
    Type(QStringLiteral("200000"));
    QCOMPARE(CheckedSize(), IDC_SIZE_CUSTOM);

    SwitchPage(how, 1);  // the first switch onto "Unite" creates its page
    SwitchPage(how, 0);

    // The activation chose "1.44M"; the caret is not in the custom size field, which would say
    // "Custom (bytes)".
    QCOMPARE(CheckedSize(), IDC_SIZE_1440K);
    QVERIFY(!custom->hasFocus());
    QCOMPARE(custom->text(), QStringLiteral("200000"));
    QCOMPARE(ControlWidget<QLineEdit>(Page(0), IDC_PATH)->text(), QStringLiteral("None Selected"));
}

// On a display without a window manager no window is ever active; the page keys work all the same
// and take the focus with them.
void KeyboardTest::pageKeysWorkInAWindowThatIsNotActive()
{
    QWidget* sheet = m_program->MainWidget();
    QTabWidget* tabs = TabsOf(m_program->MainWindow());
    QVERIFY(sheet && tabs);
    QWidget* focus = sheet->focusWidget();
    QVERIFY(focus);
    QWidget other;
    other.show();
    QVERIFY(Activate(&other));
    QVERIFY(!sheet->isActiveWindow());

    QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(tabs->currentIndex(), 1);
    focus = sheet->focusWidget();
    QVERIFY(focus && tabs->currentWidget()->isAncestorOf(focus));
    auto* start = qobject_cast<QAbstractButton*>(focus);
    QVERIFY(start);
    QCOMPARE(start->text(), QStringLiteral("Start"));

    QTest::keyClick(focus, Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(ControlWidget<QLineEdit>(Page(0), IDC_PATH)->text(), QStringLiteral("None Selected"));
}

void KeyboardTest::tabReachesTheCheckedSize()
{
    // Backwards from the first control: the tabs, the path field, "Exit", then the checked size.
    QStringList passed;
    QVERIFY(BackTabTo(QStringLiteral("radio 1.44M"), &passed));
    QCOMPARE(passed, (QStringList{"tabs", "field File To Separate", "button Exit", "radio 1.44M"}));
    for (int id : {IDC_SIZE_720K, IDC_SIZE_1200K, IDC_SIZE_ZIP, IDC_SIZE_CUSTOM})
        QVERIFY(!(ControlWidget(Page(0), id)->focusPolicy() & Qt::TabFocus));

    // Space on another size checks it, and it becomes the Tab stop of the group in its place.
    QWidget* zip = ControlWidget(Page(0), IDC_SIZE_ZIP);
    zip->setFocus(Qt::MouseFocusReason);
    Press(Qt::Key_Space);
    QCOMPARE(CheckedSize(), IDC_SIZE_ZIP);
    QVERIFY(TabTo(QStringLiteral("button Exit")));
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(Focused(), QStringLiteral("radio 100M Zip"));
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(Focused(), QStringLiteral("field Custom (bytes)"));
}

void KeyboardTest::arrowsCheckEachSizeOfTheGroup()
{
    const std::string source = *m_dir / "source.bin";
    const std::vector<char> bytes = PatternBytes(1500000);
    WriteFile(source, bytes);
    QVERIFY(BackTabTo(QStringLiteral("radio 1.44M")));
    auto* custom = ControlWidget<QLineEdit>(Page(0), IDC_CUSTOM_BYTES);
    custom->setText(QStringLiteral("123456"));

    // The arrow order that both window backends share (ArrowOrder.h), with real keys.
    WalkArrows(0, kSeparateArrows);
    QCOMPARE(custom->selectedText(), QStringLiteral("123456"));

    // "720K" from the keyboard alone, and a run with it.
    QVERIFY(TabTo(QStringLiteral("radio Custom (bytes)")));
    for (int i = 0; i < 4; ++i)
        Press(Qt::Key_Up);
    QCOMPARE(Focused(), QStringLiteral("radio 720K"));
    QVERIFY(TabTo(QStringLiteral("field File To Separate")));
    Type(QString::fromStdString(source));
    KeyOnBoxes boxes;
    ENTER_ON_START();
    QCOMPARE(boxes.seen, QStringList{"Separation Sucessfull !: 3 Files Created Successfully !"});
    QCOMPARE(ReadFile(source + ".0000").size(), std::size_t{730112});
    QCOMPARE(ReadFile(source + ".0002").size(), std::size_t{1500000 - 2 * 730112});
}

template <std::size_t N>
void KeyboardTest::WalkArrows(int page, const ArrowStep (&steps)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        const ArrowStep& step = steps[i];
        switch (step.key) {
        case ArrowTestKey::up: Press(Qt::Key_Up); break;
        case ArrowTestKey::down: Press(Qt::Key_Down); break;
        case ArrowTestKey::left: Press(Qt::Key_Left); break;
        case ArrowTestKey::right: Press(Qt::Key_Right); break;
        case ArrowTestKey::tab: Press(Qt::Key_Tab); break;
        case ArrowTestKey::backTab: Press(Qt::Key_Backtab, Qt::ShiftModifier); break;
        }
        const QByteArray where = "step " + QByteArray::number(static_cast<int>(i)) + ", focus on " + Focused().toUtf8();
        QVERIFY2(QApplication::focusWidget() == ControlWidget(Page(page), step.focused), where.constData());
        if (step.checked)
            QVERIFY2(CheckedSize() == step.checked, where.constData());
    }
}

void KeyboardTest::arrowsOnTheUnitePage()
{
    Press(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(Focused(), QStringLiteral("button Start"));
    WalkArrows(1, kUniteArrows);
}

void KeyboardTest::enterPressesTheFocusedButton()
{
    ModalResponder responder;  // confirms boxes, cancels the file dialog
    auto isDefault = [this](int id) { return ControlWidget<QPushButton>(Page(0), id)->isDefault(); };

    // The focused push button is the default button while it has the focus, and only then.
    QCOMPARE(Focused(), QStringLiteral("button Select A File To Separate"));
    QVERIFY(isDefault(IDC_BROWSE));
    QVERIFY(!isDefault(IDC_START) && !isDefault(IDC_EXIT));
    Press(Qt::Key_Return);
    QCOMPARE(responder.fileDialogs, 1);
    QCOMPARE(ControlWidget<QLineEdit>(Page(0), IDC_PATH)->text(), QString());  // cancelled
    QTRY_COMPARE(Focused(), QStringLiteral("button Select A File To Separate"));  // back where it was

    QVERIFY(TabTo(QStringLiteral("button Start")));
    QVERIFY(isDefault(IDC_START) && !isDefault(IDC_BROWSE));
    Press(Qt::Key_Return);
    QCOMPARE(responder.boxes.size(), 1);
    QCOMPARE(responder.boxes[0].text, QStringLiteral("File Not Found.  Please Select Another."));
    QTRY_COMPARE(Focused(), QStringLiteral("button Start"));

    // In a field Enter presses nothing: the pages have no default button of their own.
    QVERIFY(TabTo(QStringLiteral("field File To Separate")));
    QVERIFY(!isDefault(IDC_START) && !isDefault(IDC_BROWSE) && !isDefault(IDC_EXIT));
    Press(Qt::Key_Return);
    QTest::qWait(20);
    QCOMPARE(responder.boxes.size(), 1);
    QCOMPARE(responder.fileDialogs, 1);

    QVERIFY(TabTo(QStringLiteral("button Exit")));
    Press(Qt::Key_Enter);
    QVERIFY(!m_program->app.m_pMainWnd);
}

void KeyboardTest::customSizeCountsCharacters_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("said");
    const QString outOfRange = QStringLiteral("Error: Size Out of Range.  Must between 100000 and 999999999.");
    const QString invalid = QStringLiteral("Error: Invalid Characters Entered For Custom Size.");
    QTest::newRow("two wide digits: six bytes, two characters") << QStringLiteral("\uff11\uff12") << outOfRange;
    QTest::newRow("three wide digits: nine bytes") << QStringLiteral("\uff11\uff12\uff13") << outOfRange;
    QTest::newRow("six wide digits") << QStringLiteral("\uff11\uff12\uff13\uff14\uff15\uff16") << invalid;
    QTest::newRow("five digits and an accent") << QStringLiteral("12345\u00e9") << invalid;
    QTest::newRow("four digits and an accent") << QStringLiteral("1234\u00e9") << outOfRange;
}

void KeyboardTest::customSizeCountsCharacters()
{
    QFETCH(QString, typed);
    QFETCH(QString, said);
    const std::string source = *m_dir / "source.bin";
    WriteFile(source, PatternBytes(300000));
    QVERIFY(TabTo(QStringLiteral("field File To Separate")));
    Type(QString::fromStdString(source));
    QVERIFY(TabTo(QStringLiteral("field Custom (bytes)")));
    Type(typed);
    KeyOnBoxes boxes;
    ENTER_ON_START();
    QCOMPARE(boxes.seen, QStringList{said});
    QVERIFY(!QFile::exists(QString::fromStdString(source + ".0000")));
}

void KeyboardTest::baseNameCountsCharacters()
{
    // The chosen name's last five characters go, whatever they are: here "." and four characters
    // of three bytes each.
    const std::string base = *m_dir / "data";
    const std::vector<char> first = PatternBytes(1000, 1), second = PatternBytes(10, 2);
    WriteFile(base + ".0000", first);
    WriteFile(base + ".0001", second);
    const QString chosen = QString::fromStdString(base) + QStringLiteral(".\u20ac\u20ac\u20ac1");
    WriteFile(chosen.toStdString(), std::string("any"));

    SwitchPage(kCtrlTab, 1);
    QVERIFY(TabTo(QStringLiteral("field Piece Of A File To Unite")));
    Type(chosen);
    KeyOnBoxes boxes;
    ENTER_ON_START();
    QCOMPARE(boxes.seen, QStringList{"Uniting Successfull !: 2 Files United Successfully !"});
    std::vector<char> both = first;
    both.insert(both.end(), second.begin(), second.end());
    QVERIFY(ReadFile(base) == both);
}

void KeyboardTest::namesThatAreNoUtf8AreCarriedIntact()
{
    // A name in Latin-1, as older systems and archives write them: "café.bin" with é as one byte.
    const std::string source = *m_dir / "caf\xe9.bin";
    const std::vector<char> bytes = PatternBytes(3000000);
    WriteFile(source, bytes);
    KeyOnBoxes boxes;

    DropFile(ControlWidget(Page(0), IDC_PATH), source);
    ENTER_ON_START();
    QCOMPARE(boxes.seen, QStringList{"Separation Sucessfull !: 3 Files Created Successfully !"});
    for (const char* piece : {".0000", ".0001", ".0002"})
        QVERIFY2(std::filesystem::exists(source + piece), piece);

    std::filesystem::remove(source);
    SwitchPage(kCtrlTab, 1);
    DropFile(ControlWidget(Page(1), IDC_PATH), source + ".0001");
    ENTER_ON_START();
    QCOMPARE(boxes.seen.last(), QStringLiteral("Uniting Successfull !: 3 Files United Successfully !"));
    QVERIFY(ReadFile(source) == bytes);
}

// Alt+F4 is the active window's close request, as the close box is: it answers a box, and on the
// main window it ends the program. (Where a window manager takes the key, the request is its.)
void KeyboardTest::altF4ClosesTheActiveWindow()
{
    KeyOnBoxes boxes(Qt::Key_F4, Qt::AltModifier);
    QVERIFY(TabTo(QStringLiteral("field File To Separate")));
    Type(QString::fromStdString(*m_dir / "missing.bin"));
    START_FROM_KEYBOARD();
    QCOMPARE(boxes.seen, QStringList{"Error: File Not Found.  Please Select Another."});
    // The repeats of the key held down since the box asked nothing more of the main window.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier, QString(), true);
    QApplication::sendEvent(QApplication::focusWidget(), &repeat);
    QVERIFY(m_program->app.m_pMainWnd);
    Press(Qt::Key_F4, Qt::AltModifier);
    QVERIFY(!m_program->app.m_pMainWnd);
}

PARVOLO_UI_TEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
