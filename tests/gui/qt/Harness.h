#pragma once
// What the window tests on Qt share: a main that forces Qt's own dialogs, a responder that
// answers modal windows as they come up, an application object for each test, and ways to reach
// the widgets of windows. (The program's own tests add its application object, ui/Harness.h.)

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>

#include "gui/CWinApp.h"
#include "gui/CWnd.h"
#include "gui/qt/QtBridge.h"
#include "TempDir.h"

// The name the tests give the application: the caption of the framework's own boxes.
inline constexpr char kTestAppName[] = "parvolo-ui-test";

// Like QTEST_MAIN, with Qt's built-in dialogs in place of the platform's.
#define PARVOLO_UI_TEST_MAIN(TestClass)                               \
    int main(int argc, char* argv[])                                  \
    {                                                                 \
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);      \
        QApplication application(argc, argv);                         \
        QGuiApplication::setQuitOnLastWindowClosed(false);            \
        TestClass test;                                               \
        return QTest::qExec(&test, argc, argv);                       \
    }

// A message box as it was when it came up.
struct SeenBox {
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    Qt::WindowModality modality = Qt::NonModal;
    QWidget* owner = nullptr;  // the window it belongs to
    Qt::WindowType windowType = Qt::Widget;  // what it is to the window system
    QWindow* transientParent = nullptr;  // the window that the window system shows it over
    QWindow* progressTransientParent = nullptr;  // and the progress window's
    bool progressVisible = false;  // a "Working..." window was on the screen behind it
    QString progressStatus;  // and its status line read
    int progressPosition = -1;  // and its bar stood at
};

// The "Working..." window on the screen, if any.
inline QWidget* VisibleProgressWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle() == QLatin1String("Working..."))
            return widget;
    return nullptr;
}

// What assistive technology reads from the progress window: its status line and bar.
inline QString AccessibleStatus(QWidget& window)
{
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(&window);
    for (int i = 0; dialog && i < dialog->childCount(); ++i)
        if (dialog->child(i)->role() == QAccessible::StaticText)
            return dialog->child(i)->text(QAccessible::Name);
    return {};
}

inline int AccessiblePosition(QWidget& window)
{
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(&window);
    for (int i = 0; dialog && i < dialog->childCount(); ++i)
        if (QAccessibleValueInterface* value = dialog->child(i)->valueInterface())
            return value->currentValue().toInt();
    return -1;
}

// Answers every modal window with its action while it lives (one responder at a time): message
// boxes are recorded and confirmed; a file dialog gets FILE_CHOICE (cancel when empty), typed into
// its file name field and confirmed with Return, as a user chooses a file.
//
// A modal window that is still up kPatience after it was first answered, or that is of no kind it
// knows, is a hang in the making: the responder reports it (by default as a failure of the
// running test function, naming the window, its title and its fields) and closes it, so that the
// test goes on to its own checks instead of waiting for ever.
class ModalResponder {
public:
    static constexpr int kPatienceMs = 10000;
    using Report = std::function<void(const QString&)>;

    explicit ModalResponder(QString fileChoice = {}, Report report = FailTheTest, int patienceMs = kPatienceMs)
        : m_fileChoice(std::move(fileChoice)), m_report(std::move(report)), m_patienceMs(patienceMs)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start(5);
    }

    QList<SeenBox> boxes;
    int fileDialogs = 0;
    QString fileDialogTitle;

    // Which modal window it is, as a failure message names it: its class, title and fields.
    static QString Describe(QWidget* modal)
    {
        QStringList fields;
        for (auto* edit : modal->findChildren<QLineEdit*>())
            if (edit->isVisible())
                fields << QStringLiteral("%1=\"%2\"%3").arg(edit->objectName(), edit->text(),
                                                          edit->hasFocus() ? QStringLiteral(" (focused)") : QString());
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            fields << QStringLiteral("text=\"%1\"").arg(box->text());
        return QStringLiteral("%1 \"%2\" {%3}")
            .arg(QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle(), fields.join(QStringLiteral(", ")));
    }

private:
    static void FailTheTest(const QString& message) { QTest::qFail(qPrintable(message), __FILE__, __LINE__); }

    void Answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != m_current) {
            m_current = modal;
            m_upSince.start();
        }
        if (!modal)
            return;
        if (m_upSince.elapsed() > m_patienceMs) {
            GiveUp(modal);
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (m_answered.contains(box))
                return;
            m_answered.append(box);
            SeenBox seen;
            seen.text = box->text();
            seen.caption = box->windowTitle();
            seen.icon = box->icon();
            seen.buttons = static_cast<int>(box->buttons().size());
            seen.modality = box->windowModality();
            seen.owner = box->parentWidget() ? box->parentWidget()->window() : nullptr;
            if (QWindow* handle = box->windowHandle()) {
                seen.windowType = handle->type();
                seen.transientParent = handle->transientParent();
            }
            if (QWidget* progress = VisibleProgressWindow()) {
                seen.progressVisible = true;
                seen.progressTransientParent = progress->windowHandle() ? progress->windowHandle()->transientParent() : nullptr;
                seen.progressStatus = AccessibleStatus(*progress);
                seen.progressPosition = AccessiblePosition(*progress);
            }
            boxes.append(seen);
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            if (m_answered.contains(dialog))
                return;
            m_answered.append(dialog);
            ++fileDialogs;
            fileDialogTitle = dialog->windowTitle();
            if (m_fileChoice.isEmpty()) {
                dialog->reject();
                return;
            }
            // QFileDialog::selectFile leaves the name field alone while that field has the focus,
            // which it may or may not have yet when the dialog has just come up.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name) {
                GiveUp(dialog);
                return;
            }
            name->setFocus();
            name->setText(m_fileChoice);
            // Queued: Return may bring up a box of the dialog's own, whose loop must find this
            // responder's timer free to answer it.
            QMetaObject::invokeMethod(name, [name] { QTest::keyClick(name, Qt::Key_Return); }, Qt::QueuedConnection);
        }
        // Any other modal window is left for the test to answer, within the patience.
    }

    void GiveUp(QWidget* modal)
    {
        m_report(QStringLiteral("ModalResponder: a modal window was still up %1 ms after it came up%2: %3")
                     .arg(m_upSince.elapsed())
                     .arg(m_answered.contains(modal) ? QStringLiteral(" and was answered") : QString())
                     .arg(Describe(modal)));
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->close();
        m_current = nullptr;
    }

    QString m_fileChoice;
    Report m_report;
    int m_patienceMs;
    QTimer m_timer;
    QPointer<QWidget> m_current;
    QElapsedTimer m_upSince;
    QList<QPointer<QWidget>> m_answered;
};

// The widget of control ID in WND's window.
template <class Widget = QWidget>
Widget* ControlWidget(const CWnd& wnd, int id)
{
    CWnd* control = wnd.GetDlgItem(id);
    return control ? qobject_cast<Widget*>(WidgetOf(control)) : nullptr;
}

inline QTabWidget* TabsOf(const CWnd& sheet)
{
    QWidget* widget = WidgetOf(&sheet);
    return widget ? widget->findChild<QTabWidget*>() : nullptr;
}

// The page window on tab INDEX of the main window, as a window object.
inline CWnd* PageOf(const CWnd& sheet, int index)
{
    QTabWidget* tabs = TabsOf(sheet);
    QWidget* area = tabs ? tabs->widget(index) : nullptr;
    // The page's window object is the one whose widget is the tab's area.
    const WindowRecord* record = area ? RecordOf(sheet.GetSafeHwnd()) : nullptr;
    if (!record)
        return nullptr;
    for (CWnd* child : record->children)
        if (WidgetOf(child) == area)
            return child;
    return nullptr;
}

inline void Click(QWidget* widget)
{
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// Brings WINDOW up as the active window, as a user's window would be.
inline bool Activate(QWidget* window)
{
    if (!window)
        return false;
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Runs, when it goes, the deletions of windows that Qt still has pending.
struct PendingDeletions {
    ~PendingDeletions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// How a TestProgram begins: as the program starts for a user (InitInstance creates and shows the
// main window; the test checks that it came up, with Activate), or with the application object
// alone, for the test to go on from there.
enum class Begin { started, notStarted };

// One test's program: its application object of class APP, named kTestAppName, for as long as
// this object lives. When it goes it ends what is left, the main window, the application object
// and the deletions of windows that Qt still has pending, so that the next test starts clean.
template <class App>
class TestProgram : private PendingDeletions {
public:
    explicit TestProgram(Begin begin = Begin::started)
    {
        AfxWinInit(kTestAppName);
        if (begin == Begin::started)
            app.InitInstance();
    }
    ~TestProgram()
    {
        if (app.m_pMainWnd)
            app.m_pMainWnd->DestroyWindow();
    }
    TestProgram(const TestProgram&) = delete;
    TestProgram& operator=(const TestProgram&) = delete;

    CWnd& MainWindow() const { return *app.m_pMainWnd; }
    QWidget* MainWidget() const { return WidgetOf(app.m_pMainWnd); }

    App app;
};

// A temporary folder of the test's own that is the current folder while this object lives:
// relative names, "None Selected" among them, are looked up in it.
class CurrentTempDir : public TempDir {
public:
    CurrentTempDir() : m_previous(QDir::currentPath()) { QDir::setCurrent(QString::fromStdString(path().string())); }
    ~CurrentTempDir() { QDir::setCurrent(m_previous); }

private:
    QString m_previous;
};
