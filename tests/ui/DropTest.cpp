// Files dropped from a file manager on either page: the first local file's path goes into that
// page's path field, wherever on the page it is dropped; addresses of no local file are refused.
// Text dropped on a field goes into it.

#include <QDropEvent>
#include <QMimeData>
#include <QSysInfo>
#include <QUrl>

#include "Harness.h"
#include "ParvoloApp.h"
#include "ProgressDlg.h"
#include "resource.h"

// Plays drags by hand: each test builds the mime data and drag events itself and sends them to a
// widget, so no mouse or file manager is involved. Qt Test runs init() and cleanup() around each
// data row, which gives every row a program of its own. DropTargetAt() picks the widget that
// receives the events. The tests then read the events' accepted flags and the fields of the page,
// since a refusal has to show in both.
class DropTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dropPutsFirstLocalPathInPathField_data();
    void dropPutsFirstLocalPathInPathField();
    void droppedTextGoesIntoField_data();
    void droppedTextGoesIntoField();
    void windowWithoutDropHandlerRefusesFiles();

private:
    std::optional<TestProgram<>> m_program;
};

void DropTest::init()
{
    m_program.emplace();
    // The window has to be active, because hasFocus() in droppedTextGoesIntoField() can be true
    // only in an active window.
    QVERIFY(Activate(m_program->MainWidget()));
}

void DropTest::cleanup()
{
    // Ending the program after each row keeps a path dropped by one row from being the "unchanged"
    // text that the next row compares with.
    m_program.reset();
}

namespace {

// The widget a drag over CONTROL goes to: the nearest one, CONTROL or above it, that takes drops.
QWidget* DropTargetAt(QWidget* control)
{
    QWidget* target = control;
    // A control that takes no drops passes the drag on to its parent. The walk ends at the window
    // even if that takes none either, so the result is null only for a null CONTROL.
    while (target && !target->acceptDrops() && !target->isWindow())
        target = target->parentWidget();
    return target;
}

}  // namespace

void DropTest::dropPutsFirstLocalPathInPathField_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("control");  // where the drop lands: 0 for the page's empty space
    QTest::addColumn<QStringList>("urls");
    // The empty string doubles as the mark for a refusal, so a row cannot ask for an accepted drop
    // that leaves the field empty.
    QTest::addColumn<QString>("expected");  // the path field afterwards; empty: unchanged, refused

    const int separate = 0;
    const int unite = 1;
    // The same file as an address and as a plain path. The rows that share the pair differ in
    // where the drop lands or in what comes with the file.
    const QString file = QStringLiteral("file:///home/user/data/archive.tar");
    const QString path = QStringLiteral("/home/user/data/archive.tar");
    QTest::newRow("separate: on the page") << separate << 0 << QStringList{file} << path;
    QTest::newRow("separate: on the path field") << separate << IDC_PATH << QStringList{file} << path;
    QTest::newRow("separate: on the custom size field") << separate << IDC_CUSTOM_BYTES << QStringList{file} << path;
    QTest::newRow("separate: on Start") << separate << IDC_START << QStringList{file} << path;
    QTest::newRow("separate: several files, the first")
        << separate << IDC_PATH << QStringList{file, QStringLiteral("file:///tmp/second")} << path;
    // The web address stands first in the list, so a handler that looked at the first entry alone
    // would fail here.
    QTest::newRow("separate: an address before a file")
        << separate << 0 << QStringList{QStringLiteral("https://example.org/piece.0000"), file} << path;
    // %20 is a space and %C3%BC the two UTF-8 bytes of U+00FC, so the field must show decoded text
    // and not the address as sent.
    QTest::newRow("separate: spaces and accents, decoded")
        << separate << IDC_PATH << QStringList{QStringLiteral("file:///tmp/my%20files/%C3%BCber.bin")}
        << QStringLiteral("/tmp/my files/\u00fcber.bin");
    QTest::newRow("separate: addresses only, refused")
        << separate << IDC_PATH << QStringList{QStringLiteral("https://example.org/a"), QStringLiteral("sftp://host/b")}
        << QString();
    QTest::newRow("unite: on the page") << unite << 0 << QStringList{QStringLiteral("file:///srv/x.0003")}
                                        << QStringLiteral("/srv/x.0003");
    QTest::newRow("unite: on the path field, several files")
        << unite << IDC_PATH << QStringList{QStringLiteral("file:///srv/x.0001"), QStringLiteral("file:///srv/x.0002")}
        << QStringLiteral("/srv/x.0001");
    QTest::newRow("unite: on Exit") << unite << IDC_EXIT << QStringList{QStringLiteral("file:///srv/x.0000")}
                                    << QStringLiteral("/srv/x.0000");
    QTest::newRow("unite: an address only, refused")
        << unite << 0 << QStringList{QStringLiteral("https://example.org/x.0000")} << QString();
    // Addresses that name no file exactly: no other file is named in their place.
    QTest::newRow("separate: a NUL in the name, refused")
        << separate << IDC_PATH << QStringList{QStringLiteral("file:///d/a%00b")} << QString();
    // A name that cannot be used is passed over and the search goes on; it does not make the whole
    // drop fail.
    QTest::newRow("separate: a NUL in the first name, the next one")
        << separate << 0 << QStringList{QStringLiteral("file:///d/a%00b"), QStringLiteral("file:///d/c")}
        << QStringLiteral("/d/c");
    // A bare "?" ends the path of an address, which leaves the path "/d/a" and the query "x".
    // Taking the path alone would name a different file.
    QTest::newRow("separate: a query, refused")
        << separate << IDC_PATH << QStringList{QStringLiteral("file:///d/a?x")} << QString();
    QTest::newRow("separate: a fragment, refused")
        << separate << IDC_PATH << QStringList{QStringLiteral("file:///d/a#x")} << QString();
    // The counterpart of the two rows above: %3F and %23 are decoded to "?" and "#" inside the
    // name and start no query or fragment.
    QTest::newRow("separate: an encoded question mark is part of the name")
        << separate << IDC_PATH << QStringList{QStringLiteral("file:///d/a%3Fx%23y")} << QStringLiteral("/d/a?x#y");
    QTest::newRow("separate: localhost is this machine")
        << separate << IDC_PATH << QStringList{QStringLiteral("file://localhost/d/src.bin")} << QStringLiteral("/d/src.bin");
    QTest::newRow("unite: LOCALHOST is this machine")
        << unite << 0 << QStringList{QStringLiteral("file://LOCALHOST/d/src.bin.0000")}
        << QStringLiteral("/d/src.bin.0000");
    // The name is asked for at run time, so the row holds on whatever machine the test runs.
    QTest::newRow("separate: this machine by its own name")
        << separate << IDC_PATH << QStringList{QStringLiteral("file://%1/d/src.bin").arg(QSysInfo::machineHostName())}
        << QStringLiteral("/d/src.bin");
    QTest::newRow("unite: this machine by its own name in capitals")
        << unite << 0 << QStringList{QStringLiteral("file://%1/d/src.bin.0000").arg(QSysInfo::machineHostName().toUpper())}
        << QStringLiteral("/d/src.bin.0000");
    // Another machine's file is no file of this one: "//server/share/x.0000" would be a name here.
    QTest::newRow("unite: another machine's file, refused")
        << unite << 0 << QStringList{QStringLiteral("file://server/share/x.0000")} << QString();
    QTest::newRow("separate: another machine's file, then a local one")
        << separate << IDC_PATH << QStringList{QStringLiteral("file://server/d/a"), QStringLiteral("file:///d/b")}
        << QStringLiteral("/d/b");
    // An encoded slash belongs to one name, which no folder holds: "a%2Fb" in /d is not the file b in /d/a.
    QTest::newRow("separate: an encoded slash in a name, refused")
        << separate << IDC_PATH << QStringList{QStringLiteral("file:///d/a%2Fb")} << QString();
    QTest::newRow("unite: an encoded slash in small letters, refused")
        << unite << 0 << QStringList{QStringLiteral("file:///d/a%2fb.0000")} << QString();
    // %2F in a folder's name rules out the first address. In the second, %25 decodes to "%", so
    // "e%252Fa" is the name "e%2Fa"; decoding twice would wrongly give "/d/e/a".
    QTest::newRow("separate: an encoded slash in a folder's name, the next file")
        << separate << 0 << QStringList{QStringLiteral("file:///d%2Fe/a"), QStringLiteral("file:///d/e%252Fa")}
        << QStringLiteral("/d/e%2Fa");
}

void DropTest::dropPutsFirstLocalPathInPathField()
{
    QFETCH(int, page);
    QFETCH(int, control);
    QFETCH(QStringList, urls);
    QFETCH(QString, expected);

    // The switch comes before PageOf(), since the Unite page is created only when it is first
    // shown.
    TabsOf(m_program->MainWindow())->setCurrentIndex(page);
    CWnd* pageWnd = PageOf(m_program->MainWindow(), page);
    QVERIFY(pageWnd);
    auto* pathField = ControlWidget<QLineEdit>(*pageWnd, IDC_PATH);
    QVERIFY(pathField);
    // Read before any event is sent, so that a refused row is checked against what the field
    // really held and not against a fixed text.
    const QString before = pathField->text();
    QWidget* landing = control ? ControlWidget(*pageWnd, control) : WidgetOf(pageWnd);
    QVERIFY(landing);
    // A text field takes drops itself, as droppedTextGoesIntoField() checks for both fields, so
    // files landing on one reach the field first and not the page.
    QWidget* target = DropTargetAt(landing);
    QVERIFY(target);
    // Event positions are in the receiver's coordinates, so the centre of the widget under the
    // pointer is translated to the target, which may be one of its parents.
    const QPointF at = landing->mapTo(target, landing->rect().center());

    // The events keep only a pointer to the mime data, so it must outlive both of them.
    QMimeData mime;
    QList<QUrl> list;
    for (const QString& url : urls)
        list << QUrl(url);
    mime.setUrls(list);

    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &mime, Qt::LeftButton,
                          Qt::NoModifier);
    // The enter goes first, as in a real drag, where a drop follows only an accepted enter.
    // sendEvent() returns after the event is handled, so the flags can be read at once.
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);

    if (expected.isEmpty()) {
        QVERIFY(!enter.isAccepted());
        QVERIFY(!drop.isAccepted());
        QCOMPARE(pathField->text(), before);
    } else {
        QVERIFY(enter.isAccepted());
        QVERIFY(drop.isAccepted());
        // Copy, move and link were all offered. The answer must be copy, because a source that is
        // told "move" may delete the original file.
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
        QCOMPARE(pathField->text(), expected);
    }
    // The lookup gives null on a page without this field, and the check is then skipped. It
    // matters most for the row that drops a file right on the custom size field.
    if (auto* custom = ControlWidget<QLineEdit>(*pageWnd, IDC_CUSTOM_BYTES))
        QCOMPARE(custom->text(), QString());  // no field but the path field takes anything
}

void DropTest::droppedTextGoesIntoField_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");  // the size choice afterwards
    QTest::newRow("the custom size field: checks Custom") << int(IDC_CUSTOM_BYTES) << QStringLiteral("250000")
                                                          << int(IDC_SIZE_CUSTOM);
    // 1.44M is the choice the Separate page starts with, so this row shows that focus on the path
    // field leaves the sizes alone.
    QTest::newRow("the path field: the size unchanged") << int(IDC_PATH) << QStringLiteral("/d/source.bin")
                                                         << int(IDC_SIZE_1440K);
}

// Text dropped on a field goes into it as into any text field, and the field takes the keyboard:
// dropped on the custom size field, the size shown there is the size that Start uses.
void DropTest::droppedTextGoesIntoField()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(int, size);
    CWnd* page = PageOf(m_program->MainWindow(), 0);
    QVERIFY(page);
    auto* edit = ControlWidget<QLineEdit>(*page, field);
    QVERIFY(edit);
    // Dropped text is inserted into what the field holds. Without clearing, the path field's "None
    // Selected" would be mixed into the result compared below.
    edit->clear();
    // The field must start without the focus, or the check after the drop would prove nothing.
    QVERIFY(!edit->hasFocus());
    QWidget* target = DropTargetAt(edit);
    QCOMPARE(target, edit);
    const QPoint at = edit->rect().center();
    QMimeData mime;
    mime.setText(text);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    // A real drag sends moves between the enter and the drop, and a text field uses them to follow
    // the place where the text will go.
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(edit->text(), text);
    // The focus is what ties the text to the size: Custom becomes checked when the custom size
    // field gets the keyboard, as it does when a user tabs into it.
    QVERIFY(edit->hasFocus());
    QCOMPARE(page->GetCheckedRadioButton(IDC_SIZE_720K, IDC_SIZE_CUSTOM), size);
}

void DropTest::windowWithoutDropHandlerRefusesFiles()
{
    // The progress window's message map has no ON_WM_DROPFILES.
    CProgressDlg progress;
    // Building the object is enough to have a widget to ask; the window is not shown in this test.
    QWidget* window = WidgetOf(&progress);
    QVERIFY(window);
    QVERIFY(!window->acceptDrops());
    QMimeData mime;
    mime.setUrls({QUrl(QStringLiteral("file:///tmp/a"))});
    // The event is tried as well as the acceptDrops() flag, so that both the setting and the
    // outcome of a file drag are covered.
    QDragEnterEvent enter(window->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QVERIFY(!enter.isAccepted());
}

PARVOLO_UI_TEST_MAIN(DropTest)
#include "DropTest.moc"
