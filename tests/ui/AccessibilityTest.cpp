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

QAccessibleInterface* Accessible(QObject* object)
{
    return object ? QAccessible::queryAccessibleInterface(object) : nullptr;
}

QString NameOf(QAccessibleInterface* node)
{
    return node ? node->text(QAccessible::Name) : QStringLiteral("(none)");
}

QStringList ChildNames(QAccessibleInterface* node)
{
    QStringList names;
    for (int i = 0; node && i < node->childCount(); ++i)
        names << NameOf(node->child(i));
    return names;
}

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sizesAreTheChildrenOfTheirGroup();
    void pathFieldsAreNamedByWhatTheyHold_data();
    void pathFieldsAreNamedByWhatTheyHold();
    void aBoxSaysItsTextOnce();

private:
    std::unique_ptr<CurrentTempDir> m_dir;
    std::unique_ptr<TestProgram<>> m_program;
};

void AccessibilityTest::init()
{
    m_dir = std::make_unique<CurrentTempDir>();
    m_program = std::make_unique<TestProgram<>>();
    QVERIFY(Activate(m_program->MainWidget()));
}

void AccessibilityTest::cleanup()
{
    m_program.reset();
    m_dir.reset();
}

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
    const int ids[] = {IDC_SIZE_720K, IDC_SIZE_1200K, IDC_SIZE_1440K, IDC_SIZE_ZIP, IDC_SIZE_CUSTOM};
    for (int i = 0; i < 5; ++i) {
        QAccessibleInterface* radio = Accessible(ControlWidget(page, ids[i]));
        QVERIFY(radio);
        QCOMPARE(radio->role(), QAccessible::RadioButton);
        QCOMPARE(NameOf(radio->parent()), QStringLiteral("File Size To Create:"));
        QCOMPARE(group->indexOfChild(radio), i);
        QVERIFY(radio->state().checkable);
        QCOMPARE(bool(radio->state().checked), i == 2);  // "1.44M"
    }
    // The page holds the sizes only through the group.
    for (int i = 0; i < pageNode->childCount(); ++i)
        QVERIFY2(pageNode->child(i)->role() != QAccessible::RadioButton, qPrintable(NameOf(pageNode->child(i))));
    QCOMPARE(pageNode->indexOfChild(Accessible(ControlWidget(page, IDC_SIZE_1440K))), -1);

    // A press through the interface checks the size, as a click does.
    QAccessibleInterface* zip = Accessible(ControlWidget(page, IDC_SIZE_ZIP));
    zip->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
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

void AccessibilityTest::aBoxSaysItsTextOnce()
{
    QString description, label, name;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        QAccessibleInterface* node = Accessible(box);
        name = NameOf(node);
        description = node->text(QAccessible::Description);
        for (int i = 0; i < node->childCount(); ++i)
            if (node->child(i)->role() == QAccessible::StaticText && !NameOf(node->child(i)).isEmpty())
                label += NameOf(node->child(i));
        box->button(QMessageBox::Ok)->click();
    });
    answer.start(5);
    m_program->MainWindow().MessageBox("3 Files Created Successfully !", "Separation Sucessfull !");
    QCOMPARE(name, QStringLiteral("Separation Sucessfull !"));
    QCOMPARE(label, QStringLiteral("3 Files Created Successfully !"));
    QCOMPARE(description, QString());
}

PARVOLO_UI_TEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
