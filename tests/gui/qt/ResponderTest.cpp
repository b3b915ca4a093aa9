// The window tests' modal responder: it chooses a file the way a user does, whatever has the
// focus in the file dialog, and a modal window it cannot close ends in a failure that names the
// window instead of a test that waits for ever.

#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QVBoxLayout>

#include <fstream>
#include <optional>

#include "Harness.h"

class ResponderTest : public QObject {
    Q_OBJECT

private slots:
    void choosesAFileWhateverHasTheFocus_data();
    void choosesAFileWhateverHasTheFocus();
    void reportsAModalWindowItCannotAnswer();
    void reportsAFileDialogThatStaysUp();
};

void ResponderTest::choosesAFileWhateverHasTheFocus_data()
{
    QTest::addColumn<bool>("nameFieldFocused");
    QTest::newRow("name field focused, text typed") << true;
    QTest::newRow("as the dialog comes up") << false;
}

void ResponderTest::choosesAFileWhateverHasTheFocus()
{
    QFETCH(bool, nameFieldFocused);
    TempDir dir;
    const QString chosen = QString::fromStdString(dir / "chosen.bin");
    std::ofstream(chosen.toStdString()) << "data";

    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::ExistingFile);
    std::optional<ModalResponder> responder;
    QTimer::singleShot(0, [&] {
        if (nameFieldFocused) {
            // What a user may have done before: the name field has the focus and some text.
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setFocus();
            name->setText(QStringLiteral("something else"));
        }
        responder.emplace(chosen);
    });
    QElapsedTimer took;
    took.start();
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.selectedFiles(), QStringList{chosen});
    QCOMPARE(responder->fileDialogs, 1);
    QVERIFY2(took.elapsed() < ModalResponder::kPatienceMs, "answered, not given up on");
}

void ResponderTest::reportsAModalWindowItCannotAnswer()
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("A Question Of Its Own"));
    auto* field = new QLineEdit(QStringLiteral("typed"), &dialog);
    field->setObjectName(QStringLiteral("answerField"));
    (new QVBoxLayout(&dialog))->addWidget(field);

    QStringList reports;
    ModalResponder responder({}, [&](const QString& report) { reports << report; }, 200);
    QElapsedTimer took;
    took.start();
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY2(took.elapsed() < 5000, "the responder gave up within its patience");
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports[0].contains(QStringLiteral("QDialog \"A Question Of Its Own\"")), qPrintable(reports[0]));
    QVERIFY2(reports[0].contains(QStringLiteral("answerField=\"typed\"")), qPrintable(reports[0]));
}

void ResponderTest::reportsAFileDialogThatStaysUp()
{
    // A missing file in a dialog that wants an existing one: Qt says so in a box of its own and
    // keeps the dialog up.
    TempDir dir;
    const QString missing = QString::fromStdString(dir / "missing.bin");
    QFileDialog dialog(nullptr, QStringLiteral("Select A Missing File"));
    dialog.setFileMode(QFileDialog::ExistingFile);

    QStringList reports;
    ModalResponder responder(missing, [&](const QString& report) { reports << report; }, 300);
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(responder.boxes.size(), 1);  // Qt's own "not found" box, confirmed
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports[0].contains(QStringLiteral("QFileDialog \"Select A Missing File\"")), qPrintable(reports[0]));
    QVERIFY2(reports[0].contains(QStringLiteral("and was answered")), qPrintable(reports[0]));
}

PARVOLO_UI_TEST_MAIN(ResponderTest)

#include "ResponderTest.moc"
