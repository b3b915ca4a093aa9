/*
 * Limits how often a change is told: the first goes out at once, and later ones within the
 * interval merge into one send when it ends. Changed and the timer both go through SendWhenDue,
 * while Flush sends a held change without waiting.
 */
#include "gui/qt/Accessibility.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <utility>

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

ChangeNotifier::ChangeNotifier(std::function<void()> send, qint64 interval)
    : m_send(std::move(send)), m_interval(interval)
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
    // Cleared before the callback, so that a change made inside m_send is held anew and not lost.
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
    if (!m_sentBefore || waited >= m_interval) {
        m_timer.stop();
        Send();
    } else if (!m_timer.isActive()) {
        // With an interval of 100 and a change 30 after the last send, the timer runs for 70.
        // Further changes leave it running, so they cannot put the send off.
        m_timer.start(static_cast<int>(m_interval - waited));
    }
}
