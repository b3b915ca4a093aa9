#include "gui/qt/TopLevel.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QList>
#include <QPair>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <utility>
#include <vector>

#include "gui/internal/Guard.h"
#include "gui/qt/Accessibility.h"
#include "gui/qt/X11Session.h"
#include "gui/WindowSystem.h"

namespace {

struct FrameFlag {
    DWORD style;
    Qt::WindowFlags flags;
};

constexpr FrameFlag kFrameFlags[] = {
    {WS_CAPTION, Qt::WindowTitleHint},
    {WS_SYSMENU, Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint},
    {WS_MINIMIZEBOX, Qt::WindowMinimizeButtonHint},
    {WS_MAXIMIZEBOX, Qt::WindowMaximizeButtonHint},
};

Qt::WindowFlags FlagsFor(QWidget* owner, DWORD style)
{
    // An owned window stays in front of its owner and has no task-bar entry of its own.
    Qt::WindowFlags flags = (owner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint;
    if ((style & WS_CAPTION) != WS_CAPTION)
        return flags | Qt::FramelessWindowHint;
    for (const FrameFlag& row : kFrameFlags)
        if ((style & row.style) == row.style)
            flags |= row.flags;
    return flags;
}

}  // namespace

TopLevelWidget::TopLevelWidget(QWidget* owner, DWORD style) : QWidget(owner, FlagsFor(owner, style))
{
    InstallAccessibility();
    InstallCloseKey();
}

void TopLevelWidget::closeEvent(QCloseEvent* event)
{
    // The framework destroys windows itself, later deleting the widget (WindowRecord::Destroy).
    event->ignore();
    if (record && (record->style & WS_SYSMENU)) {
        CWnd* wnd = record->wnd;
        RunGuarded([wnd] { wnd->SendMessage(WM_CLOSE); });
    }
}

namespace {

class CloseKey final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F4 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier)
            return false;
        // A key held down asks once: its repeats would close the owner next, behind its box.
        if (!key->isAutoRepeat()) {
            QWidget* window = static_cast<QWidget*>(watched)->window();
            if (window->isVisible())
                window->close();  // what the window manager's request does: refused without a system menu
        }
        return true;
    }
};

}  // namespace

void InstallCloseKey()
{
    static QPointer<CloseKey> filter;
    if (!filter) {
        filter = new CloseKey(QCoreApplication::instance());  // goes with the application
        QCoreApplication::instance()->installEventFilter(filter);
    }
}

void FixSizeAndCenter(QWidget& widget, QSize size)
{
    widget.setFixedSize(size);
    const QScreen* screen = widget.parentWidget() ? widget.parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The whole window is centred, frame and all, as far as the window system has told its frame.
    widget.winId();
    const QSize whole = widget.frameGeometry().size();
    const QRect area = screen->availableGeometry();
    widget.move(area.x() + (area.width() - whole.width()) / 2, area.y() + (area.height() - whole.height()) / 2);
}

namespace {

// Runs its task once, when its window is hidden or goes, whichever comes first.
class HideWatch final : public QObject {
public:
    HideWatch(QWidget& window, std::function<void()> task) : QObject(&window), m_window(&window), m_task(std::move(task))
    {
        window.installEventFilter(this);
    }
    ~HideWatch() override { Run(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Hide)
            Run();
        return QObject::eventFilter(watched, event);
    }

private:
    void Run()
    {
        if (const std::function<void()> task = std::exchange(m_task, nullptr))
            task();
    }

    QWidget* m_window;
    std::function<void()> m_task;
};

}  // namespace

void WhenHiddenOrGone(QWidget& window, std::function<void()> task)
{
    new HideWatch(window, std::move(task));
}

namespace {

constexpr char kGoingProperty[] = "_parvolo_going";

}  // namespace

void MarkGoing(QWidget& window)
{
    window.setProperty(kGoingProperty, true);
}

bool IsGoing(const QWidget& window)
{
    return window.property(kGoingProperty).toBool();
}

ProtocolsQuestion AskForPingHold(QWidget& window)
{
    window.winId();
    std::vector<QWindow*> chain;
    for (QWindow* handle = window.windowHandle(); handle; handle = handle->transientParent())
        chain.push_back(handle);
    return ProtocolsQuestion(chain);
}

void HoldPingsWhileShown(QWidget& window, ProtocolsQuestion question)
{
    // NOTE: Only the program writes its windows' protocols, so the lists read here are what to
    // write back: the server is asked once, for all the windows at the same time.
    std::vector<QWindow*> chain;
    for (QWindow* handle = window.windowHandle(); handle; handle = handle->transientParent())
        chain.push_back(handle);
    const std::vector<HeldPing> lists = HoldPing(std::move(question));
    QList<QPair<QPointer<QWindow>, HeldPing>> held;
    for (std::size_t i = 0; i < chain.size() && i < lists.size(); ++i)
        if (lists[i].window != 0 && chain[i]->winId() == lists[i].window)
            held.append({QPointer<QWindow>(chain[i]), lists[i]});
    // NOTE: A window that goes takes its protocols with it; listing the ping again on it would
    // cost a request to the X server for nothing.
    WhenHiddenOrGone(window, [held, own = QPointer<QWindow>(window.windowHandle()), shown = QPointer<QWidget>(&window)] {
        for (const auto& [handle, list] : held)
            if (handle && !(handle == own && (!shown || IsGoing(*shown))))
                ReleasePing(*handle, list);
    });
}

void ShowNow(QWidget& window)
{
    window.show();
    QWindow* handle = window.windowHandle();
    // NOTE: Without a window manager's answer the wait would never end; the timer wakes the wait
    // now and then and the deadline ends it.
    QTimer wakeUp;
    wakeUp.start(10);
    const QDeadlineTimer deadline(2000);
    while (handle && !handle->isExposed() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    window.repaint();
}
