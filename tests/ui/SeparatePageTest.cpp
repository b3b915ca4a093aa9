// The Separate page as the user drives it: its fields, its focus rules, and the separate
// operation from a click on "Start" to the files on disk.

#include <QDir>

#include <filesystem>

#include "Files.h"
#include "Harness.h"
#include "ParvoloApp.h"
#include "resource.h"
#include "TempDir.h"

namespace fs = std::filesystem;

// Drives a newly started program with simulated clicks and keys, then compares the page's
// controls, the message boxes seen and the files on disk with what is expected. Each test gets its
// own folder and program from init(), and the helpers reach the controls by id through m_program,
// so they work only between init() and cleanup(). Browse and Start open modal windows, so a
// ModalResponder must exist before the click; what it recorded is compared once the click has
// returned. Functions ending in _data supply the rows for the test of the same name.
class SeparatePageTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsWithPresetAndNoSelection();
    void tabSwitchResetsPathAndSizeButKeepsCustomText();
    void browseFillsPathAndCancelEmptiesIt_data();
    void browseFillsPathAndCancelEmptiesIt();
    void focusIntoCustomFieldSelectsCustom_data();
    void focusIntoCustomFieldSelectsCustom();
    void customChoicePutsCaretInFieldWithTextSelected();
    void sizeChoicesExcludeEachOther();
    void inputErrorsEndWithOneBoxAndNoFile_data();
    void inputErrorsEndWithOneBoxAndNoFile();
    void separatesIntoPieces_data();
    void separatesIntoPieces();
    void fileErrorIsReportedAndProgramGoesOn();

private:
    CWnd& Page() { return *PageOf(m_program->MainWindow(), 0); }
    QLineEdit* Field(int id) { return ControlWidget<QLineEdit>(Page(), id); }
    QRadioButton* Radio(int id) { return ControlWidget<QRadioButton>(Page(), id); }
    QString Path(const char* name) const { return QString::fromStdString(*m_dir / name); }
    // Folders are listed as well as files, so a stray folder would also show up in a comparison.
    // entryList() sorts by name by default, which lets two listings be compared directly.
    QStringList FilesInFolder() const { return QDir(QString::fromStdString(m_dir->path().string())).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }
    void ChooseSize(int id, const QString& customText);

    // Declared before m_program so that, even without cleanup(), the program is destroyed first
    // and its folder after it.
    std::optional<CurrentTempDir> m_dir;
    std::optional<TestProgram<>> m_program;
};

void SeparatePageTest::init()
{
    // The folder must come before the program: some tests type a bare name such as source.bin into
    // the path field, and it has to be found in this folder.
    m_dir.emplace();
    m_program.emplace();
    // A widget reports hasFocus() only in the active window, so the focus tests depend on this
    // activation.
    QVERIFY(Activate(m_program->MainWidget()));
}

void SeparatePageTest::cleanup()
{
    // The reverse of init(): the program goes while its folder still exists.
    m_program.reset();
    m_dir.reset();
}

// Sets the text without a click into the field, because focus there selects the custom size by
// itself. The radio click comes last and so decides the choice, whatever text the field holds.
void SeparatePageTest::ChooseSize(int id, const QString& customText)
{
    Field(IDC_CUSTOM_BYTES)->setText(customText);
    Click(Radio(id));
}

void SeparatePageTest::startsWithPresetAndNoSelection()
{
    // Looks through the ids from IDC_SIZE_720K to IDC_SIZE_CUSTOM and gives the checked one, so
    // the size buttons must keep their ids within that range.
    QCOMPARE(Page().GetCheckedRadioButton(IDC_SIZE_720K, IDC_SIZE_CUSTOM), IDC_SIZE_1440K);
    QCOMPARE(Field(IDC_PATH)->text(), QStringLiteral("None Selected"));
    QCOMPARE(Field(IDC_CUSTOM_BYTES)->text(), QString());
}

void SeparatePageTest::tabSwitchResetsPathAndSizeButKeepsCustomText()
{
    // All three values differ from those of a new page, otherwise a reset could not be told from a
    // field that was left alone.
    Click(Radio(IDC_SIZE_720K));
    Field(IDC_PATH)->setText(Path("chosen"));
    Field(IDC_CUSTOM_BYTES)->setText(QStringLiteral("250000"));

    QTabWidget* tabs = TabsOf(m_program->MainWindow());
    // The page has to be left and entered again: setting the index a tab widget already has
    // changes nothing.
    tabs->setCurrentIndex(1);
    tabs->setCurrentIndex(0);

    QCOMPARE(Page().GetCheckedRadioButton(IDC_SIZE_720K, IDC_SIZE_CUSTOM), IDC_SIZE_1440K);
    QVERIFY(!Radio(IDC_SIZE_720K)->isChecked());
    QCOMPARE(Field(IDC_PATH)->text(), QStringLiteral("None Selected"));
    QCOMPARE(Field(IDC_CUSTOM_BYTES)->text(), QStringLiteral("250000"));
}

void SeparatePageTest::browseFillsPathAndCancelEmptiesIt_data()
{
    QTest::addColumn<QString>("choice");  // empty: the user cancels
    QTest::addColumn<bool>("fileExists");

    QTest::newRow("existing file") << "source.bin" << true;
    QTest::newRow("typed missing name") << "not-there.bin" << false;
    QTest::newRow("cancel") << "" << false;
}

// The responder picks the full path, or cancels when it is given an empty one. The missing name is
// never written to disk, so that row shows that the page takes a name from the dialog without the
// file being there.
void SeparatePageTest::browseFillsPathAndCancelEmptiesIt()
{
    QFETCH(QString, choice);
    QFETCH(bool, fileExists);
    if (fileExists)
        WriteFile(*m_dir / choice.toStdString(), std::string("data"));
    // A null QString compares equal to an empty one, so the cancel row matches a field whose text
    // is empty.
    const QString full = choice.isEmpty() ? QString() : Path(choice.toUtf8().constData());
    // With an earlier path in the field, a cancel that merely left the field alone would fail the
    // last comparison.
    Field(IDC_PATH)->setText(QStringLiteral("an earlier path"));

    ModalResponder responder(full);
    Click(ControlWidget(Page(), IDC_BROWSE));

    QCOMPARE(responder.fileDialogs, 1);
    QCOMPARE(responder.fileDialogTitle, QStringLiteral("Select A File To Separate"));
    QCOMPARE(Field(IDC_PATH)->text(), full);
}

void SeparatePageTest::focusIntoCustomFieldSelectsCustom_data()
{
    QTest::addColumn<bool>("byTab");
    QTest::newRow("click into the field") << false;
    QTest::newRow("Tab from Start") << true;
}

// Starts from the 1.44M preset and touches no radio button, so the change to the custom size can
// come only from the focus entering the field.
void SeparatePageTest::focusIntoCustomFieldSelectsCustom()
{
    QFETCH(bool, byTab);
    QLineEdit* field = Field(IDC_CUSTOM_BYTES);
    if (byTab) {
        // "Start" comes right before the custom size field in the Tab order.
        QWidget* start = ControlWidget(Page(), IDC_START);
        start->setFocus(Qt::TabFocusReason);
        QTest::keyClick(start, Qt::Key_Tab);
    } else {
        Click(field);
    }
    QVERIFY(field->hasFocus());
    QCOMPARE(Page().GetCheckedRadioButton(IDC_SIZE_720K, IDC_SIZE_CUSTOM), IDC_SIZE_CUSTOM);
    QVERIFY(!Radio(IDC_SIZE_1440K)->isChecked());
}

void SeparatePageTest::customChoicePutsCaretInFieldWithTextSelected()
{
    QLineEdit* field = Field(IDC_CUSTOM_BYTES);
    // The text must be there before the click, since an empty field would have nothing to select.
    field->setText(QStringLiteral("1457664"));
    Click(Radio(IDC_SIZE_CUSTOM));

    QVERIFY(field->hasFocus());
    QCOMPARE(field->selectedText(), QStringLiteral("1457664"));
    QCOMPARE(Page().GetCheckedRadioButton(IDC_SIZE_720K, IDC_SIZE_CUSTOM), IDC_SIZE_CUSTOM);
}

void SeparatePageTest::sizeChoicesExcludeEachOther()
{
    // 720K stands at both ends: it is clicked once from the preset and once after the custom size,
    // and stays the checked one for the Tab stop comparisons below.
    const int choices[] = {IDC_SIZE_720K, IDC_SIZE_1200K, IDC_SIZE_1440K, IDC_SIZE_ZIP, IDC_SIZE_CUSTOM, IDC_SIZE_720K};
    for (int chosen : choices) {
        Click(Radio(chosen));
        for (int id : choices)
            QCOMPARE(Radio(id)->isChecked(), id == chosen);
    }
    // The checked radio button is the group's one Tab stop (the last one checked here: "720K");
    // the page's push buttons and fields are Tab stops too.
    for (int id : choices)
        QCOMPARE(bool(Radio(id)->focusPolicy() & Qt::TabFocus), id == IDC_SIZE_720K);
    QVERIFY(Field(IDC_CUSTOM_BYTES)->focusPolicy() & Qt::TabFocus);
}

// The rows also fix the order of the checks. A missing file is reported even when the custom size
// is invalid, and an invalid size is reported even when the source has only 10 bytes: first the
// file, then the size, then the comparison of the two.
void SeparatePageTest::inputErrorsEndWithOneBoxAndNoFile_data()
{
    QTest::addColumn<QString>("path");  // relative to the test's folder
    QTest::addColumn<int>("sourceBytes");  // -1: no source file
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("customText");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");

    const QString notFound = QStringLiteral("File Not Found.  Please Select Another.");
    const QString invalid = QStringLiteral("Invalid Characters Entered For Custom Size.");
    const QString range = QStringLiteral("Size Out of Range.  Must between 100000 and 999999999.");
    const QString noNeed = QStringLiteral("File Size is Less than Disk Size.  There is no need to Separate file.");
    const int stop = QMessageBox::Critical;
    const int none = QMessageBox::NoIcon;

    QTest::newRow("None Selected left in the field") << "" << -1 << IDC_SIZE_1440K << "" << notFound << "Error" << stop;
    QTest::newRow("missing file") << "missing.bin" << -1 << IDC_SIZE_1440K << "" << notFound << "Error" << stop;
    QTest::newRow("missing file, invalid custom size") << "missing.bin" << -1 << IDC_SIZE_CUSTOM << "12a456" << notFound << "Error" << stop;
    QTest::newRow("letter in six characters") << "source.bin" << 300000 << IDC_SIZE_CUSTOM << "12a456" << invalid << "Error" << stop;
    QTest::newRow("blank before the digits") << "source.bin" << 300000 << IDC_SIZE_CUSTOM << " 123456" << invalid << "Error" << stop;
    // Digits alone are not enough: 12345 and the empty field count as out of range, not as invalid
    // characters. 099999 has six digits but a value one below the limit of 100000.
    QTest::newRow("five digits") << "source.bin" << 300000 << IDC_SIZE_CUSTOM << "12345" << range << "Error" << stop;
    QTest::newRow("empty custom field") << "source.bin" << 300000 << IDC_SIZE_CUSTOM << "" << range << "Error" << stop;
    QTest::newRow("below 100000") << "source.bin" << 300000 << IDC_SIZE_CUSTOM << "099999" << range << "Error" << stop;
    QTest::newRow("invalid custom size, short source") << "source.bin" << 10 << IDC_SIZE_CUSTOM << "12a456" << invalid << "Error" << stop;
    // One byte less than the 1457664 of a 1.44M piece. A source of exactly one size is separated,
    // as the 720K row of separatesIntoPieces_data() shows.
    QTest::newRow("source shorter than the size") << "source.bin" << 1457663 << IDC_SIZE_1440K << "" << noNeed << "Parvolo Version 4.0" << none;
    QTest::newRow("empty source") << "source.bin" << 0 << IDC_SIZE_720K << "" << noNeed << "Parvolo Version 4.0" << none;
}

void SeparatePageTest::inputErrorsEndWithOneBoxAndNoFile()
{
    QFETCH(QString, path);
    QFETCH(int, sourceBytes);
    QFETCH(int, choice);
    QFETCH(QString, customText);
    QFETCH(QString, text);
    QFETCH(QString, caption);
    QFETCH(int, icon);

    // Zero still writes a file, an empty one; only -1 leaves the source out.
    if (sourceBytes >= 0)
        WriteFile(*m_dir / path.toStdString(), PatternBytes(static_cast<std::size_t>(sourceBytes)));
    if (!path.isEmpty())
        Field(IDC_PATH)->setText(path);
    ChooseSize(choice, customText);
    // Listed after the source is written, so that only what the click on Start adds or removes
    // makes a difference.
    const QStringList before = FilesInFolder();

    ModalResponder responder;
    Click(ControlWidget(Page(), IDC_START));

    // QCOMPARE leaves the test when it fails, so front() is not reached with an empty list.
    QCOMPARE(responder.boxes.size(), 1);
    const SeenBox& box = responder.boxes.front();
    QCOMPARE(box.text, text);
    QCOMPARE(box.caption, caption);
    QCOMPARE(static_cast<int>(box.icon), icon);
    QCOMPARE(box.buttons, 1);
    QCOMPARE(box.owner, m_program->MainWidget());
    QCOMPARE(box.windowType, Qt::Dialog);
    QCOMPARE(box.transientParent, m_program->MainWidget()->windowHandle());
    QVERIFY(!box.progressVisible);
    QCOMPARE(FilesInFolder(), before);
}

void SeparatePageTest::separatesIntoPieces_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("customText");
    QTest::addColumn<int>("sourceBytes");
    QTest::addColumn<QList<int>>("pieceBytes");
    QTest::addColumn<int>("barAtEnd");  // where the last piece left the bar

    // Two full pieces take 2915328 of the 3000000 bytes, which leaves 84672 for the third. The bar
    // need not end at 100 here, unlike in the unite test.
    QTest::newRow("1.44M, 3000000 bytes") << IDC_SIZE_1440K << "" << 3000000 << QList<int>{1457664, 1457664, 84672} << 99;
    QTest::newRow("custom 100000, 250000 bytes") << IDC_SIZE_CUSTOM << "100000" << 250000 << QList<int>{100000, 100000, 50000} << 50;
    // The number of pieces is the whole quotient plus one: 730112 / 730112 + 1 = 2, so a source
    // that divides evenly ends with an empty piece.
    QTest::newRow("720K, exactly one size") << IDC_SIZE_720K << "" << 730112 << QList<int>{730112, 0} << 95;
}

void SeparatePageTest::separatesIntoPieces()
{
    QFETCH(int, choice);
    QFETCH(QString, customText);
    QFETCH(int, sourceBytes);
    QFETCH(QList<int>, pieceBytes);
    QFETCH(int, barAtEnd);

    const std::vector<char> source = PatternBytes(static_cast<std::size_t>(sourceBytes));
    WriteFile(*m_dir / "source.bin", source);
    {
        // This responder lives only for the Browse click. It must be gone before the next one is
        // made, so that the boxes counted below are those of Start alone.
        ModalResponder browse(Path("source.bin"));
        Click(ControlWidget(Page(), IDC_BROWSE));
    }
    ChooseSize(choice, customText);

    ModalResponder responder;
    Click(ControlWidget(Page(), IDC_START));

    QCOMPARE(responder.boxes.size(), 1);
    const SeenBox& done = responder.boxes.front();
    QCOMPARE(done.text, QStringLiteral("%1 Files Created Successfully !").arg(pieceBytes.size()));
    QCOMPARE(done.caption, QStringLiteral("Separation Sucessfull !"));
    QCOMPARE(done.icon, QMessageBox::Warning);
    // The box and the progress window over the main window, for the window system too.
    QCOMPARE(done.windowType, Qt::Dialog);
    QCOMPARE(done.transientParent, m_program->MainWidget()->windowHandle());
    QVERIFY(done.progressVisible);
    QCOMPARE(done.progressTransientParent, m_program->MainWidget()->windowHandle());
    QCOMPARE(done.progressStatus, QStringLiteral("Creating File:  %1").arg(pieceBytes.size()));
    QCOMPARE(done.progressPosition, barAtEnd);
    // The progress window was still up while the box was shown. QTRY_VERIFY keeps events running
    // until it has gone, or fails after its timeout.
    QTRY_VERIFY(!VisibleProgressWindow());

    std::vector<char> joined;
    for (qsizetype i = 0; i < pieceBytes.size(); ++i) {
        // The number is padded to four digits and starts at 0: source.bin.0000, source.bin.0001
        // and so on. The status text counts from 1.
        const std::vector<char> piece = ReadFile(*m_dir / QStringLiteral("source.bin.%1").arg(i, 4, 10, QLatin1Char('0')).toStdString());
        QCOMPARE(static_cast<int>(piece.size()), pieceBytes[i]);
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    QVERIFY(joined == source);
    // The one extra entry is the source itself: three pieces make four files, with nothing removed
    // or left over.
    QCOMPARE(FilesInFolder().size(), pieceBytes.size() + 1);
    // The operation changed none of the page's fields.
    QCOMPARE(Field(IDC_PATH)->text(), Path("source.bin"));
    QCOMPARE(Page().GetCheckedRadioButton(IDC_SIZE_720K, IDC_SIZE_CUSTOM), choice);
}

void SeparatePageTest::fileErrorIsReportedAndProgramGoesOn()
{
    // Piece 0001 cannot be made: a folder has its name. The run is refused before it writes.
    WriteFile(*m_dir / "source.bin", PatternBytes(250000));
    // 250000 bytes at 100000 need pieces 0000 to 0002. Blocking the middle one matters: a run that
    // began writing at once would leave 0000 behind, which is checked for below.
    fs::create_directory(m_dir->path() / "source.bin.0001");
    Field(IDC_PATH)->setText(Path("source.bin"));
    ChooseSize(IDC_SIZE_CUSTOM, QStringLiteral("100000"));

    // Held by pointer so that it can be released in mid-test, before the second responder takes
    // over.
    auto responder = std::make_unique<ModalResponder>();
    Click(ControlWidget(Page(), IDC_START));

    QCOMPARE(responder->boxes.size(), 1);
    // A copy, not a reference as in the other tests, because the responder that owns the boxes is
    // destroyed on the next line.
    const SeenBox report = responder->boxes.front();
    responder.reset();
    QCOMPARE(report.caption, QString::fromLatin1(kTestAppName));
    QCOMPARE(report.icon, QMessageBox::Critical);
    QCOMPARE(report.buttons, 1);
    QCOMPARE(report.owner, m_program->MainWidget());
    QVERIFY2(report.text.contains(Path("source.bin.0001")), qPrintable(report.text));
    QVERIFY(!report.progressVisible);

    // No piece was made; the page is as it was and takes the next click.
    QVERIFY(!fs::exists(m_dir->path() / "source.bin.0000"));
    QVERIFY(m_program->app.m_pMainWnd);
    QVERIFY(m_program->MainWidget()->isVisible());
    QCOMPARE(Field(IDC_PATH)->text(), Path("source.bin"));
    QCOMPARE(Page().GetCheckedRadioButton(IDC_SIZE_720K, IDC_SIZE_CUSTOM), IDC_SIZE_CUSTOM);
    QTRY_VERIFY(!VisibleProgressWindow());

    // With the folder out of the way, the same path and size must now work without being entered
    // again, which proves that the failed run left the page usable.
    fs::remove(m_dir->path() / "source.bin.0001");
    ModalResponder again;
    Click(ControlWidget(Page(), IDC_START));
    QCOMPARE(again.boxes.size(), 1);
    QCOMPARE(again.boxes.front().text, QStringLiteral("3 Files Created Successfully !"));
}

PARVOLO_UI_TEST_MAIN(SeparatePageTest)
#include "SeparatePageTest.moc"
