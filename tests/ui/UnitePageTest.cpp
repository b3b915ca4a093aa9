// The Unite page as the user drives it: its path field, and the unite operation from a click on
// "Start" to the united file on disk.

#include <QDir>

#include "Files.h"
#include "Harness.h"
#include "ParvoloApp.h"
#include "resource.h"
#include "TempDir.h"

// Runs the program on its second tab and checks how pieces on disk become one file again. Each
// test starts with a new folder and a new program, with the page just selected by init(). Tests
// that need a set of pieces write it with WritePieces(), which also returns the joined bytes to
// compare with the result. As Browse and Start open modal windows, a ModalResponder is made before
// each such click and its records are read afterwards.
class UnitePageTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstSelectionShowsNoneSelected();
    void tabSwitchResetsPath();
    void browseFillsPathAndCancelEmptiesIt_data();
    void browseFillsPathAndCancelEmptiesIt();
    void missingSelectionEndsWithOneBoxAndNoFile_data();
    void missingSelectionEndsWithOneBoxAndNoFile();
    void unitesFromAnyPiece_data();
    void unitesFromAnyPiece();

private:
    CWnd& Page() { return *PageOf(m_program->MainWindow(), 1); }
    QLineEdit* PathField() { return ControlWidget<QLineEdit>(Page(), IDC_PATH); }
    QString Path(const std::string& name) const { return QString::fromStdString(*m_dir / name); }
    QStringList FilesInFolder() const
    {
        return QDir(QString::fromStdString(m_dir->path().string())).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }
    // Writes source.bin.0000 ... as pieces of PIECE_BYTES, and returns the bytes they join to.
    std::vector<char> WritePieces(const QList<int>& pieceBytes);

    // Must outlive m_program, hence the order of these two members and the order in cleanup().
    std::optional<CurrentTempDir> m_dir;
    std::optional<TestProgram<>> m_program;
};

void UnitePageTest::init()
{
    m_dir.emplace();
    m_program.emplace();
    QVERIFY(Activate(m_program->MainWidget()));
    // The program opens on the Separate page, so this is the first selection of the Unite page,
    // the state that firstSelectionShowsNoneSelected() looks at.
    TabsOf(m_program->MainWindow())->setCurrentIndex(1);
}

void UnitePageTest::cleanup()
{
    m_program.reset();
    m_dir.reset();
}

// Numbers the pieces from 0 in list order: {730112, 0} gives source.bin.0000 with 730112 bytes and
// an empty source.bin.0001, and returns the 730112 bytes.
std::vector<char> UnitePageTest::WritePieces(const QList<int>& pieceBytes)
{
    std::vector<char> whole;
    for (qsizetype i = 0; i < pieceBytes.size(); ++i) {
        // The second argument differs for each piece, so that pieces of equal size are not all
        // made by the same call. Sizes alone could not reveal two such pieces joined in the wrong
        // order.
        const std::vector<char> piece = PatternBytes(static_cast<std::size_t>(pieceBytes[i]), static_cast<std::uint32_t>(i + 7));
        WriteFile(*m_dir / QStringLiteral("source.bin.%1").arg(i, 4, 10, QLatin1Char('0')).toStdString(), piece);
        whole.insert(whole.end(), piece.begin(), piece.end());
    }
    return whole;
}

void UnitePageTest::firstSelectionShowsNoneSelected()
{
    QCOMPARE(PathField()->text(), QStringLiteral("None Selected"));
}

void UnitePageTest::tabSwitchResetsPath()
{
    PathField()->setText(Path("source.bin.0001"));
    QTabWidget* tabs = TabsOf(m_program->MainWindow());
    // Leaves the page and comes back, since the reset happens on selecting it.
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(1);
    QCOMPARE(PathField()->text(), QStringLiteral("None Selected"));
}

void UnitePageTest::browseFillsPathAndCancelEmptiesIt_data()
{
    QTest::addColumn<QString>("choice");  // empty: the user cancels
    QTest::newRow("a piece") << "source.bin.0002";
    QTest::newRow("cancel") << "";
}

void UnitePageTest::browseFillsPathAndCancelEmptiesIt()
{
    QFETCH(QString, choice);
    WriteFile(*m_dir / "source.bin.0002", std::string("piece"));
    const QString full = choice.isEmpty() ? QString() : Path(choice.toStdString());
    // Shows that a cancel empties the field rather than keeping the earlier path.
    PathField()->setText(QStringLiteral("an earlier path"));

    ModalResponder responder(full);
    Click(ControlWidget(Page(), IDC_BROWSE));

    QCOMPARE(responder.fileDialogs, 1);
    QCOMPARE(responder.fileDialogTitle, QStringLiteral("Select Any Piece Of A File To Unite"));
    QCOMPARE(PathField()->text(), full);
}

void UnitePageTest::missingSelectionEndsWithOneBoxAndNoFile_data()
{
    QTest::addColumn<QString>("path");  // null: the field is left as the page shows it
    // QString() is null while "" is empty but not null. The test tells the two apart with
    // isNull(); isEmpty() would make the first two rows the same.
    QTest::newRow("None Selected left in the field") << QString();
    QTest::newRow("empty field, as after a cancel") << "";
    // The last part has the letter O in place of a zero, so it names no piece although
    // source.bin.0001 exists.
    QTest::newRow("wrongly typed piece") << "source.bin.0O01";
}

void UnitePageTest::missingSelectionEndsWithOneBoxAndNoFile()
{
    QFETCH(QString, path);
    // A valid set lies in the folder, so the error must come from the selection itself and not
    // from a lack of pieces.
    WritePieces({100, 100});
    if (!path.isNull())
        PathField()->setText(path);
    const QStringList before = FilesInFolder();

    ModalResponder responder;
    Click(ControlWidget(Page(), IDC_START));

    QCOMPARE(responder.boxes.size(), 1);
    const SeenBox& box = responder.boxes.front();
    QCOMPARE(box.text, QStringLiteral("File Not Found.  Please Select Another."));
    QCOMPARE(box.caption, QStringLiteral("Error"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.owner, m_program->MainWidget());
    QVERIFY(!box.progressVisible);
    QCOMPARE(FilesInFolder(), before);
}

void UnitePageTest::unitesFromAnyPiece_data()
{
    QTest::addColumn<QList<int>>("pieceBytes");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("barAtEnd");

    // The pieces that separating 3000000 bytes at 1.44M gives. The rows select each of them in
    // turn and expect the same united file.
    const QList<int> set{1457664, 1457664, 84672};
    QTest::newRow("first piece") << set << 0 << 100;
    QTest::newRow("middle piece") << set << 1 << 100;
    QTest::newRow("last piece") << set << 2 << 100;
    // Here the selected piece is the empty one, which must still lead to the whole set and count
    // as one of the 2 files.
    QTest::newRow("empty last piece") << QList<int>{730112, 0} << 1 << 100;
}

void UnitePageTest::unitesFromAnyPiece()
{
    QFETCH(QList<int>, pieceBytes);
    QFETCH(int, selected);
    QFETCH(int, barAtEnd);

    const std::vector<char> whole = WritePieces(pieceBytes);
    // More than 5000000 bytes against at most 3000000 united ones: if the old file were
    // overwritten without being cut, its tail would remain and the last comparison would fail.
    WriteFile(*m_dir / "source.bin", std::string("an older, longer file of the same name ") + std::string(5000000, 'x'));
    {
        // Confined to this block so that it is gone before the responder for Start is made.
        ModalResponder browse(Path(QStringLiteral("source.bin.%1").arg(selected, 4, 10, QLatin1Char('0')).toStdString()));
        Click(ControlWidget(Page(), IDC_BROWSE));
    }

    ModalResponder responder;
    Click(ControlWidget(Page(), IDC_START));

    QCOMPARE(responder.boxes.size(), 1);
    const SeenBox& done = responder.boxes.front();
    QCOMPARE(done.text, QStringLiteral("%1 Files United Successfully !").arg(pieceBytes.size()));
    QCOMPARE(done.caption, QStringLiteral("Uniting Successfull !"));
    QCOMPARE(done.icon, QMessageBox::Warning);
    // The box and the progress window over the main window, for the window system too.
    QCOMPARE(done.windowType, Qt::Dialog);
    QCOMPARE(done.transientParent, m_program->MainWidget()->windowHandle());
    QVERIFY(done.progressVisible);
    QCOMPARE(done.progressTransientParent, m_program->MainWidget()->windowHandle());
    // The status counts from 1, so the last of three pieces, source.bin.0002, is shown as 3.
    QCOMPARE(done.progressStatus, QStringLiteral("Reading File:  %1").arg(pieceBytes.size()));
    QCOMPARE(done.progressPosition, barAtEnd);
    // The window may close only after the click has returned, so this waits with events running
    // instead of checking once.
    QTRY_VERIFY(!VisibleProgressWindow());
    QVERIFY(ReadFile(*m_dir / "source.bin") == whole);
}

PARVOLO_UI_TEST_MAIN(UnitePageTest)
#include "UnitePageTest.moc"
