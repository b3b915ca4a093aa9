// What assistive technology reads of the program's windows, at the toolkit's accessibility
// interfaces that the screen reader's bridge reads: each thing is said once and in its group, and
// every text query answers.

#include <QAccessibleTextInterface>
#include <QLineEdit>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "Harness.h"
#include "resource.h"

namespace {

// A null object gives null, so a control that is not found fails the caller's check. Qt's own
// cache owns the interface; callers must not delete it.
QAccessibleInterface* Accessible(QObject* object)
{
    return object ? QAccessible::queryAccessibleInterface(object) : nullptr;
}

// A null node gives a readable "(none)", so a comparison reports a mismatch and does not crash.
QString NameOf(QAccessibleInterface* node)
{
    return node ? node->text(QAccessible::Name) : QStringLiteral("(none)");
}

// Names come in child order, which the caller's comparison depends on; a null node gives an empty
// list.
QStringList ChildNames(QAccessibleInterface* node)
{
    QStringList names;
    for (int i = 0; node && i < node->childCount(); ++i)
        names << NameOf(node->child(i));
    return names;
}

// Ends the test program with a message when the scope it guards has not ended within a few
// seconds: a query that never returns fails the test in place of hanging it.
class Watchdog {
public:
    // The thread starts inside the initializer list and uses the other members at once, so they
    // must all be built before it.
    explicit Watchdog(QString what) : m_what(std::move(what).toStdString()), m_thread([this] { Watch(); }) {}
    ~Watchdog()
    {
        {
            // The inner block releases the mutex before the join. Watch must take it again to
            // wake, so holding it through the join would deadlock.
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_one();
        // Joining keeps the members alive until Watch has left them; destroying a thread that is
        // still joinable would end the program.
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    void Watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate covers a scope that ends before the wait begins, when the notification
        // finds nobody waiting, and also spurious wake-ups. The result is false only when the time
        // has run out with m_done still unset.
        if (!m_wake.wait_for(lock, std::chrono::seconds(10), [this] { return m_done; })) {
            std::fprintf(stderr, "FAIL: %s has not returned within 10 s\n", m_what.c_str());
            // The guarded thread is stuck and cannot be unwound, so the process ends at once,
            // without running destructors or exit handlers.
            std::_Exit(1);
        }
    }

    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    // Must stay the last member: members are built in the order they are declared, and the running
    // thread reads all those above.
    std::thread m_thread;
};

constexpr QAccessible::TextBoundaryType kBoundaries[] = {
    QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
    QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary,
};

}  // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data supplies rows. init and cleanup surround every such run, so each row starts with a new
// folder and a new program.
class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sizesAreTheChildrenOfTheirGroup();
    void pathFieldsAreNamedByWhatTheyHold_data();
    void pathFieldsAreNamedByWhatTheyHold();
    void aBoxSaysItsTextOnce();
    void textItemsOfAField_data();
    void textItemsOfAField();
    void everyTextQueryAnswers_data();
    void everyTextQueryAnswers();

private:
    std::unique_ptr<CurrentTempDir> m_dir;
    std::unique_ptr<TestProgram<>> m_program;
};

void AccessibilityTest::init()
{
    m_dir = std::make_unique<CurrentTempDir>();
    m_program = std::make_unique<TestProgram<>>();
    // A failure here makes Qt Test skip the test function itself.
    QVERIFY(Activate(m_program->MainWidget()));
}

void AccessibilityTest::cleanup()
{
    // The program goes before its folder, the reverse of the order in init.
    m_program.reset();
    m_dir.reset();
}

// Checks the tree in both directions: down from the page to the group and its children, and up
// from each radio button to its parent. A button linked in one direction only would fail.
void AccessibilityTest::sizesAreTheChildrenOfTheirGroup()
{
    CWnd& page = *PageOf(m_program->MainWindow(), 0);
    QAccessibleInterface* pageNode = Accessible(WidgetOf(&page));
    QVERIFY(pageNode);
    QAccessibleInterface* group = nullptr;
    for (int i = 0; i < pageNode->childCount(); ++i)
        if (pageNode->child(i)->role() == QAccessible::Grouping)
            group = pageNode->child(i);
    QVERIFY(group);
    QCOMPARE(NameOf(group), QStringLiteral("File Size To Create:"));
    const QStringList sizes{"720K", "1.2M", "1.44M", "100M Zip", "Custom (bytes)"};
    QCOMPARE(ChildNames(group), sizes);
    // In the same order as the names above, because the loop uses one index for the identifier,
    // the child position and the expected check.
    const int ids[] = {IDC_SIZE_720K, IDC_SIZE_1200K, IDC_SIZE_1440K, IDC_SIZE_ZIP, IDC_SIZE_CUSTOM};
    for (int i = 0; i < 5; ++i) {
        QAccessibleInterface* radio = Accessible(ControlWidget(page, ids[i]));
        QVERIFY(radio);
        QCOMPARE(radio->role(), QAccessible::RadioButton);
        QCOMPARE(NameOf(radio->parent()), QStringLiteral("File Size To Create:"));
        QCOMPARE(group->indexOfChild(radio), i);
        QVERIFY(radio->state().checkable);
        // The state is a one-bit field; the cast gives QCOMPARE the same type on both sides. Index
        // 2 is the size chosen when the program starts.
        QCOMPARE(bool(radio->state().checked), i == 2);  // "1.44M"
    }
    // The page holds the sizes only through the group.
    for (int i = 0; i < pageNode->childCount(); ++i)
        QVERIFY2(pageNode->child(i)->role() != QAccessible::RadioButton, qPrintable(NameOf(pageNode->child(i))));
    // -1 is the answer for a node that is not a direct child.
    QCOMPARE(pageNode->indexOfChild(Accessible(ControlWidget(page, IDC_SIZE_1440K))), -1);

    // A press through the interface checks the size, as a click does.
    QAccessibleInterface* zip = Accessible(ControlWidget(page, IDC_SIZE_ZIP));
    zip->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The page's own view of the choice is compared as well as the accessible state, so a press
    // that changed only one of them would fail.
    QCOMPARE(page.GetCheckedRadioButton(IDC_SIZE_720K, IDC_SIZE_CUSTOM), IDC_SIZE_ZIP);
    QVERIFY(zip->state().checked);
}

void AccessibilityTest::pathFieldsAreNamedByWhatTheyHold_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("button");
    QTest::newRow("Separate") << 0 << "File To Separate" << "Select A File To Separate";
    QTest::newRow("Unite") << 1 << "Piece Of A File To Unite" << "Select Any Piece Of A File To Unite";
}

void AccessibilityTest::pathFieldsAreNamedByWhatTheyHold()
{
    QFETCH(int, page);
    QFETCH(QString, name);
    QFETCH(QString, button);
    // The page number selects the tab here and the page window below, so the field is queried
    // while its page is showing.
    TabsOf(m_program->MainWindow())->setCurrentIndex(page);
    CWnd& pageWnd = *PageOf(m_program->MainWindow(), page);
    QAccessibleInterface* field = Accessible(ControlWidget(pageWnd, IDC_PATH));
    QVERIFY(field);
    QCOMPARE(NameOf(field), name);
    QCOMPARE(NameOf(Accessible(ControlWidget(pageWnd, IDC_BROWSE))), button);
    // What it shows is its value, as before.
    QCOMPARE(field->textInterface()->text(0, field->textInterface()->characterCount()), QStringLiteral("None Selected"));
    QCOMPARE(ControlWidget<QLineEdit>(pageWnd, IDC_PATH)->text(), QStringLiteral("None Selected"));
}

// MessageBox does not return until the box is closed, so a timer running in its event loop reads
// the box and then presses OK. The findings are kept in locals and compared after the return.
void AccessibilityTest::aBoxSaysItsTextOnce()
{
    QString description, label, name;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        // The timer may fire before the box is up; that tick does nothing and the next one tries
        // again.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        QAccessibleInterface* node = Accessible(box);
        name = NameOf(node);
        description = node->text(QAccessible::Description);
        // The names of all static texts are joined, so a message held by two labels would come out
        // doubled and fail the comparison below.
        for (int i = 0; i < node->childCount(); ++i)
            if (node->child(i)->role() == QAccessible::StaticText && !NameOf(node->child(i)).isEmpty())
                label += NameOf(node->child(i));
        box->button(QMessageBox::Ok)->click();
    });
    answer.start(5);
    m_program->MainWindow().MessageBox("3 Files Created Successfully !", "Separation Sucessfull !");
    QCOMPARE(name, QStringLiteral("Separation Sucessfull !"));
    QCOMPARE(label, QStringLiteral("3 Files Created Successfully !"));
    // The description must be empty, or the message would be read a second time after the label.
    QCOMPARE(description, QString());
}

void AccessibilityTest::textItemsOfAField_data()
{
    QTest::addColumn<int>("boundary");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // The text is "None Selected" (13 characters).
    QTest::newRow("word at its start") << int(QAccessible::WordBoundary) << 0 << "None" << "" << " ";
    QTest::newRow("word in the middle") << int(QAccessible::WordBoundary) << 7 << "Selected" << " " << "";
    // Offset 13 lies behind the last character, yet still belongs to the last word, 5 to 13.
    QTest::newRow("word at the end") << int(QAccessible::WordBoundary) << 13 << "Selected" << " " << "";
    QTest::newRow("character") << int(QAccessible::CharBoundary) << 5 << "S" << " " << "e";
    // No character stands at 13, so the item there is empty and the one before it is "d", at 12.
    QTest::newRow("character at the end") << int(QAccessible::CharBoundary) << 13 << "" << "d" << "";
    QTest::newRow("sentence at the end") << int(QAccessible::SentenceBoundary) << 13 << "None Selected" << "" << "";
    QTest::newRow("line") << int(QAccessible::LineBoundary) << 4 << "None Selected" << "" << "";
}

// What word-by-word and character review read of the path field.
void AccessibilityTest::textItemsOfAField()
{
    QFETCH(int, boundary);
    QFETCH(int, offset);
    QFETCH(QString, at);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QAccessibleTextInterface* query =
        Accessible(ControlWidget(*PageOf(m_program->MainWindow(), 0), IDC_PATH))->textInterface();
    QVERIFY(query);
    const auto kind = static_cast<QAccessible::TextBoundaryType>(boundary);
    int start = 0, end = 0;
    // Lives to the end of the function, so one time limit covers all three queries. A failed
    // comparison returns early and also ends it.
    const Watchdog watchdog(QStringLiteral("a query of 'None Selected'"));
    QCOMPARE(query->textAtOffset(offset, kind, &start, &end), at);
    QCOMPARE(query->textBeforeOffset(offset, kind, &start, &end), before);
    QCOMPARE(query->textAfterOffset(offset, kind, &start, &end), after);
}

void AccessibilityTest::everyTextQueryAnswers_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    const QString texts[] = {QString(), QStringLiteral("None Selected"), QStringLiteral("/d/a b.bin"),
                             QStringLiteral("word "), QStringLiteral(" "), QStringLiteral("a.b. c? d!"),
                             QStringLiteral("123456"), QString::fromUtf8("na\xc3\xafve \xe2\x82\xac.bin")};
    // Each text is tried in three fields, the custom size field included, whether or not it is a
    // number.
    for (const QString& text : texts) {
        QTest::addRow("Separate path '%s'", qPrintable(text)) << 0 << int(IDC_PATH) << text;
        QTest::addRow("custom size '%s'", qPrintable(text)) << 0 << int(IDC_CUSTOM_BYTES) << text;
        QTest::addRow("Unite path '%s'", qPrintable(text)) << 1 << int(IDC_PATH) << text;
    }
}

// Every query a screen reader makes of a field's text, at every offset, the end of the text
// included, and one past it: the character, word, sentence, paragraph and line at, before and
// after it, the selections and the caret.
void AccessibilityTest::everyTextQueryAnswers()
{
    QFETCH(int, page);
    QFETCH(int, field);
    QFETCH(QString, text);
    TabsOf(m_program->MainWindow())->setCurrentIndex(page);
    auto* edit = ControlWidget<QLineEdit>(*PageOf(m_program->MainWindow(), page), field);
    QVERIFY(edit);
    edit->setText(text);
    QAccessibleTextInterface* query = Accessible(edit)->textInterface();
    QVERIFY(query);
    const int length = query->characterCount();
    // The loop bounds below rest on this count, so the field must hold the whole text.
    QCOMPARE(length, int(text.size()));
    // Starts at -1, so offsets on both sides of the text are tried; an empty text still gets -1, 0
    // and 1.
    for (int offset = -1; offset <= length + 1; ++offset) {
        for (QAccessible::TextBoundaryType boundary : kBoundaries) {
            // -2 is no valid answer, so a query that leaves start untouched fails the check below.
            int start = -2, end = -2;
            // Made anew for each boundary, so the limit applies to these three queries alone and
            // the message names the offset and boundary that hung.
            const Watchdog watchdog(QStringLiteral("a query at offset %1, boundary %2 of '%3'").arg(offset).arg(boundary).arg(text));
            const QString at = query->textAtOffset(offset, boundary, &start, &end);
            // A start of -1 is accepted as "no item here"; otherwise the range must be ordered and
            // lie within the text.
            QVERIFY(start >= -1 && end >= start && end <= length);
            if (start >= 0)
                QCOMPARE(at, text.mid(start, end - start));
            // Here only the reported end is checked; the returned text is covered by
            // textItemsOfAField.
            query->textBeforeOffset(offset, boundary, &start, &end);
            QVERIFY(end <= length);
            query->textAfterOffset(offset, boundary, &start, &end);
            QVERIFY(end <= length);
        }
        const Watchdog watchdog(QStringLiteral("the caret and selections at %1 of '%2'").arg(offset).arg(text));
        query->setCursorPosition(offset);
        // Offsets outside the text are passed on purpose; the caret must still land between 0 and
        // the length.
        QVERIFY(query->cursorPosition() >= 0 && query->cursorPosition() <= length);
        // From here on the results are not compared: what is tested is that each call returns,
        // whatever the offset.
        query->characterRect(offset);
        query->offsetAtPoint(QPoint(offset, 1));
        query->setSelection(0, 0, offset);
        int start = -2, end = -2;
        query->selection(0, &start, &end);
        query->addSelection(offset, length);
        query->selectionCount();
        query->removeSelection(0);
        query->attributes(offset, &start, &end);
    }
}

PARVOLO_UI_TEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
