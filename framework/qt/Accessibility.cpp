#include "Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMessageBox>

#include "TopLevel.h"

namespace {

// A window of the layer: the main window is a frame, an owned window (the progress window) a
// dialog. Qt names both by their captions.
class WindowAccessible final : public QAccessibleWidget {
public:
    explicit WindowAccessible(TopLevelWidget* window)
        : QAccessibleWidget(window, window->parentWidget() ? QAccessible::Dialog : QAccessible::Window)
    {
    }
};

// A message box: an alert named by its caption, whose description is its text, so that a screen
// reader speaks both when the box comes up. Its children (the text, the icon, OK) stay as they are.
class MessageBoxAccessible final : public QAccessibleWidget {
public:
    explicit MessageBoxAccessible(QMessageBox* box) : QAccessibleWidget(box, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text kind) const override
    {
        const auto* box = static_cast<const QMessageBox*>(widget());
        switch (kind) {
        case QAccessible::Name:
            return box->windowTitle();
        case QAccessible::Description:
            return box->text();
        default:
            return QAccessibleWidget::text(kind);
        }
    }
};

QAccessibleInterface* WindowAccessibleFactory(const QString&, QObject* object)
{
    if (auto* window = dynamic_cast<TopLevelWidget*>(object))
        return new WindowAccessible(window);
    if (auto* box = qobject_cast<QMessageBox*>(object))
        return new MessageBoxAccessible(box);
    return nullptr;
}

}  // namespace

namespace {

qint64 (*g_testClock)() = nullptr;
void (*g_testListener)(QAccessibleEvent*) = nullptr;

qint64 Now()
{
    if (g_testClock)
        return g_testClock();
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

}  // namespace

ChangeNotifier::ChangeNotifier(std::function<void()> send) : m_send(std::move(send))
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { SendWhenDue(); });
}

void ChangeNotifier::Changed()
{
    m_held = true;
    SendWhenDue();
}

void ChangeNotifier::Flush()
{
    m_timer.stop();
    if (m_held)
        Send();
}

bool ChangeNotifier::Listening()
{
    return g_testListener || QAccessible::isActive();
}

void ChangeNotifier::Tell(QAccessibleEvent& event)
{
    if (g_testListener)
        g_testListener(&event);
    else
        QAccessible::updateAccessibility(&event);
}

void ChangeNotifier::SetListenerForTesting(void (*listener)(QAccessibleEvent*))
{
    g_testListener = listener;
}

void ChangeNotifier::SetClockForTesting(qint64 (*now)())
{
    g_testClock = now;
}

void ChangeNotifier::Send()
{
    m_held = false;
    m_sentBefore = true;
    m_lastSent = Now();
    m_send();
}

void ChangeNotifier::SendWhenDue()
{
    if (!m_held)
        return;
    const qint64 waited = Now() - m_lastSent;
    if (!m_sentBefore || waited >= kInterval) {
        m_timer.stop();
        Send();
    } else if (!m_timer.isActive()) {
        m_timer.start(static_cast<int>(kInterval - waited));
    }
}

void InstallWindowAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(WindowAccessibleFactory);
        return true;
    }();
    (void)installed;
}
