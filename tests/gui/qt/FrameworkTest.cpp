// The window classes under the program's windows, through windows of the tests' own: message maps
// and the framework's exception guard, and the radio button helpers.

#include "base/CException.h"
#include "files/CFileException.h"
#include "gui/CPropertySheet.h"
#include "gui/WindowSystem.h"
#include "Harness.h"
#include "resource.h"

namespace {

// A page on the Unite template whose handlers throw what a test asks for.
class ThrowingPage : public CPropertyPage {
public:
    ThrowingPage() : CPropertyPage(IDD_UNITE) {}

    enum class Throw { nothing, fileError, memoryException, badAlloc };
    // Read at each browse click and kept until a test sets it again, so a test that wants normal
    // clicks afterwards must put it back to nothing.
    Throw next = Throw::nothing;
    int browseClicks = 0;

protected:
    void OnBrowse()
    {
        // Counted before the switch, so that a click whose handler throws still counts. The
        // exception test relies on this: it finds browseClicks at 1 although its only browse click
        // threw.
        ++browseClicks;
        switch (next) {
        case Throw::nothing:
            return;
        case Throw::fileError:
            // The same four arguments as in the "file error" data row, which takes its expected
            // text from an exception built alike. Change both together.
            throw CFileException(CFileException::diskFull, ENOSPC, "/tmp/probe.bin.0003", CFileException::Action::write);
        case Throw::memoryException:
            throw CMemoryException();
        case Throw::badAlloc:
            throw std::bad_alloc();
        }
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ThrowingPage, CPropertyPage)
    ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
END_MESSAGE_MAP()

// Its own table comes first; what it does not bind, the base's table does.
class CountingPage final : public ThrowingPage {
public:
    int startClicks = 0;

protected:
    void OnStart() { ++startClicks; }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CountingPage, ThrowingPage)
    ON_BN_CLICKED(IDC_START, OnStart)
END_MESSAGE_MAP()

class RadioPage final : public CPropertyPage {
public:
    RadioPage() : CPropertyPage(IDD_SEPARATE) {}
};

class ProbeSheet final : public CPropertySheet {
public:
    // The order of the AddPage calls fixes the tab numbers: counting is tab 0 and radios is tab 1,
    // which the radio button test selects by number. Both pages are members handed over by
    // address, so they last as long as the sheet object does.
    ProbeSheet()
    {
        Construct("Probe");
        AddPage(&counting);
        AddPage(&radios);
        Create(nullptr, WS_CAPTION | WS_SYSMENU, 0);
    }

    CountingPage counting;
    RadioPage radios;
};

}  // namespace

// Qt Test calls init and cleanup around each test function, and around each data row of one, so
// click counters and radio buttons start afresh every time.
class FrameworkTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void notificationsReachHandlersThroughChainedMaps();
    void exceptionsLeavingHandlersAreReported_data();
    void exceptionsLeavingHandlersAreReported();
    void checkRadioButtonSelectsOneAndClearsTheRest_data();
    void checkRadioButtonSelectsOneAndClearsTheRest();

private:
    std::optional<TestProgram<CWinApp>> m_program;
    std::unique_ptr<ProbeSheet> m_sheet;
};

void FrameworkTest::init()
{
    // The application object comes first, since its constructor calls AfxWinInit before a window
    // is made. With notStarted, InitInstance is not run, and the probe sheet takes the place of
    // the main window below.
    m_program.emplace(Begin::notStarted);
    m_sheet = std::make_unique<ProbeSheet>();
    m_program->app.m_pMainWnd = m_sheet.get();
    QVERIFY(Activate(WidgetOf(m_sheet.get())));
}

// The sheet goes before the program: the TestProgram destructor calls DestroyWindow on whatever
// m_pMainWnd still points to.
void FrameworkTest::cleanup()
{
    m_sheet.reset();  // its window goes, and the application forgets it
    m_program.reset();
}

void FrameworkTest::notificationsReachHandlersThroughChainedMaps()
{
    // IDC_START is bound in CountingPage's own table, IDC_BROWSE only in that of ThrowingPage, so
    // the second click has to pass along the chain to arrive.
    Click(ControlWidget(m_sheet->counting, IDC_START));
    Click(ControlWidget(m_sheet->counting, IDC_BROWSE));
    Click(ControlWidget(m_sheet->counting, IDC_EXIT));  // bound by no table: nothing happens

    QCOMPARE(m_sheet->counting.startClicks, 1);
    QCOMPARE(m_sheet->counting.browseClicks, 1);
    QVERIFY(m_sheet->m_hWnd);
}

void FrameworkTest::exceptionsLeavingHandlersAreReported_data()
{
    QTest::addColumn<int>("thrown");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("modality");
    QTest::addColumn<QString>("text");

    QTest::newRow("file error") << int(ThrowingPage::Throw::fileError) << int(QMessageBox::Critical)
                                << int(Qt::WindowModal)
                                << QString::fromUtf8(CFileException(CFileException::diskFull, ENOSPC, "/tmp/probe.bin.0003",
                                                                    CFileException::Action::write)
                                                         .GetErrorMessage()
                                                         .str());
    // One text serves both rows below: a std::bad_alloc is expected to look to the user just like
    // a CMemoryException.
    const QString outOfMemory = QString::fromUtf8(CMemoryException().GetErrorMessage().str());
    QTest::newRow("CMemoryException") << int(ThrowingPage::Throw::memoryException) << int(QMessageBox::Warning)
                                      << int(Qt::ApplicationModal) << outOfMemory;
    QTest::newRow("std::bad_alloc") << int(ThrowingPage::Throw::badAlloc) << int(QMessageBox::Warning)
                                    << int(Qt::ApplicationModal) << outOfMemory;
}

void FrameworkTest::exceptionsLeavingHandlersAreReported()
{
    QFETCH(int, thrown);
    QFETCH(int, icon);
    QFETCH(int, modality);
    QFETCH(QString, text);

    m_sheet->counting.next = ThrowingPage::Throw(thrown);
    {
        // It must exist before the click, because the box comes up and is answered while Click is
        // still running. The block ends the responder before the later click, which should bring
        // up no box.
        ModalResponder responder;
        Click(ControlWidget(m_sheet->counting, IDC_BROWSE));
        QCOMPARE(responder.boxes.size(), 1);
        const SeenBox& box = responder.boxes.front();
        QCOMPARE(box.text, text);
        QCOMPARE(box.caption, QString::fromLatin1(kTestAppName));
        QCOMPARE(int(box.icon), icon);
        QCOMPARE(int(box.modality), modality);
        QCOMPARE(box.buttons, 1);
        QCOMPARE(box.owner, WidgetOf(m_sheet.get()));
        // A dialog over its owner, for the window system too: a Wayland compositor gives it a
        // title bar and keeps it over the window it belongs to.
        QCOMPARE(box.windowType, Qt::Dialog);
        QCOMPARE(box.transientParent, WidgetOf(m_sheet.get())->windowHandle());
    }

    // The program goes on: the next click is handled as usual.
    m_sheet->counting.next = ThrowingPage::Throw::nothing;
    Click(ControlWidget(m_sheet->counting, IDC_START));
    QCOMPARE(m_sheet->counting.startClicks, 1);
    QCOMPARE(m_sheet->counting.browseClicks, 1);
}

void FrameworkTest::checkRadioButtonSelectsOneAndClearsTheRest_data()
{
    QTest::addColumn<int>("check");
    QTest::addColumn<int>("checked");  // what GetCheckedRadioButton finds afterwards
    QTest::newRow("one in the range") << IDC_SIZE_ZIP << IDC_SIZE_ZIP;
    QTest::newRow("the first") << IDC_SIZE_720K << IDC_SIZE_720K;
    QTest::newRow("none") << 0 << 0;
}

void FrameworkTest::checkRadioButtonSelectsOneAndClearsTheRest()
{
    QFETCH(int, check);
    QFETCH(int, checked);
    TabsOf(*m_sheet)->setCurrentIndex(1);
    RadioPage& page = m_sheet->radios;
    // Starts from a button that no data row asks for, so each row has an earlier choice to clear.
    // For IDC_SIZE_ZIP, 1440K must go off and ZIP on; for 0, all five must end up off.
    page.CheckRadioButton(IDC_SIZE_720K, IDC_SIZE_CUSTOM, IDC_SIZE_1440K);

    page.CheckRadioButton(IDC_SIZE_720K, IDC_SIZE_CUSTOM, check);

    QCOMPARE(page.GetCheckedRadioButton(IDC_SIZE_720K, IDC_SIZE_CUSTOM), checked);
    for (int id : {IDC_SIZE_720K, IDC_SIZE_1200K, IDC_SIZE_1440K, IDC_SIZE_ZIP, IDC_SIZE_CUSTOM})
        QCOMPARE(ControlWidget<QRadioButton>(page, id)->isChecked(), id == check);
}

PARVOLO_UI_TEST_MAIN(FrameworkTest)
#include "FrameworkTest.moc"
