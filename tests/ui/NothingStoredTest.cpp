// The program stores nothing: a whole separate and unite, each file chosen through the file
// dialog (Qt's own, as on a desktop without a platform theme), and a dialog cancelled, leave no
// file in the user's home and no file beside the source but the ones the user asked for.

#include <QDir>
#include <QDirIterator>

#include <cstdlib>

#include "Files.h"
#include "Harness.h"
#include "ParvoloApp.h"
#include "resource.h"
#include "TempDir.h"

namespace {

// Every file and folder under FOLDER, relative to it, sorted.
QStringList Everything(const std::string& folder)
{
    QStringList found;
    const QString root = QString::fromStdString(folder);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    found.sort();
    return found;
}

TempDir* g_home = nullptr;  // the user's home for this run, set before the application exists

}  // namespace

class NothingStoredTest : public QObject {
    Q_OBJECT

private slots:
    void separateAndUniteThroughTheDialogStoreNothing();
};

void NothingStoredTest::separateAndUniteThroughTheDialogStoreNothing()
{
    TempDir work;
    const std::string source = work / "source.bin";
    const std::vector<char> bytes = PatternBytes(3000000);
    WriteFile(source, bytes);

    std::optional<TestProgram<>> program;
    program.emplace();
    QVERIFY(Activate(program->MainWidget()));
    CWnd& separate = *PageOf(program->MainWindow(), 0);
    {
        ModalResponder cancel;
        Click(ControlWidget(separate, IDC_BROWSE));
        QCOMPARE(cancel.fileDialogs, 1);
    }
    {
        ModalResponder choose(QString::fromStdString(source));
        Click(ControlWidget(separate, IDC_BROWSE));
        QCOMPARE(ControlWidget<QLineEdit>(separate, IDC_PATH)->text(), QString::fromStdString(source));
        Click(ControlWidget(separate, IDC_START));
        QCOMPARE(choose.boxes.size(), 1);
        QCOMPARE(choose.boxes[0].text, QStringLiteral("3 Files Created Successfully !"));
    }
    QVERIFY(QFile::remove(QString::fromStdString(source)));
    TabsOf(program->MainWindow())->setCurrentIndex(1);
    CWnd& unite = *PageOf(program->MainWindow(), 1);
    {
        ModalResponder choose(QString::fromStdString(source + ".0002"));
        Click(ControlWidget(unite, IDC_BROWSE));
        Click(ControlWidget(unite, IDC_START));
        QCOMPARE(choose.boxes.size(), 1);
        QCOMPARE(choose.boxes[0].text, QStringLiteral("3 Files United Successfully !"));
    }
    program.reset();
    QCoreApplication::processEvents();

    QVERIFY(ReadFile(source) == bytes);
    QCOMPARE(Everything(work.path().string()),
             (QStringList{"source.bin", "source.bin.0000", "source.bin.0001", "source.bin.0002"}));
    QCOMPARE(Everything(g_home->path().string()), QStringList());
}

int main(int argc, char* argv[])
{
    // NOTE: The home has to be in place before Qt reads it, so before the application exists.
    TempDir home;
    g_home = &home;
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        unsetenv(variable);
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    NothingStoredTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "NothingStoredTest.moc"
